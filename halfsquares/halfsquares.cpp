// halfsquares: for each digit count read, every digit string of that length
// whose value is the square of the sum of its two halves, as 3025 is
// (30 + 25) squared.
//
// The answers are stored, not computed: a query prints one row of the table.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

// Bytes per read and per write; tests build the program with tiny blocks so
// that numbers and lines are split across them.
#ifndef HALFSQUARES_BLOCK_SIZE
#define HALFSQUARES_BLOCK_SIZE 65536
#endif

// The command line, standard output and the messages, as all four programs
// have them.
#define CONSOLE_PROGRAM "halfsquares"
#include "../common/console.hpp"

namespace {

constexpr std::size_t block_size = HALFSQUARES_BLOCK_SIZE;
static_assert(block_size > 0);

struct input {
    char buf[block_size];
    std::size_t pos;
    std::size_t len;
    std::uint64_t before; // bytes read before buf[0], for telling where a token stands
    bool ended;           // the end of input has been seen
    bool stuck;           // a read found no number; nothing is consumed after it
    int error;            // errno of a failed read, 0 when none
};

// Room for one answer slot beyond the block: a row is copied whole before
// the buffer is flushed.
constexpr std::size_t slot_size = 100;

using output = basic_output<block_size, slot_size>;

// Refills the input buffer and returns its first byte, or -1 at the end of
// input or on a read error. Pending output goes out before the read may
// wait, so that an answer is seen before the next question is asked.
[[gnu::noinline]] int refill(input *in, output *out)
{
    if (in->ended || in->error != 0 || !flush(out))
        return -1;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, in->buf, block_size);
        if (n > 0) {
            in->before += in->len;
            in->pos = 0;
            in->len = static_cast<std::size_t>(n);
            return static_cast<unsigned char>(in->buf[0]);
        }
        if (n == 0) {
            in->ended = true;
            return -1;
        }
        if (would_block(errno))
            in->error = wait_ready(STDIN_FILENO, POLLIN);
        else if (errno != EINTR)
            in->error = errno;
        if (in->error != 0)
            return -1;
    }
}

// The next byte of input, or -1 when there is none.
int peek(input *in, output *out)
{
    if (in->pos < in->len)
        return static_cast<unsigned char>(in->buf[in->pos]);
    return refill(in, out);
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Reads one optionally signed decimal integer, saturated to 32 bits. When
// the input holds no number here, it fails, and every later read fails too:
// what stands in the way is never consumed.
bool read_int(input *in, output *out, std::int32_t *value)
{
    if (in->stuck)
        return false;
    int c = peek(in, out);
    while (is_space(c)) {
        in->pos++;
        c = peek(in, out);
    }
    int sign = 0;
    if (c == '+' || c == '-') {
        sign = c;
        in->pos++;
        c = peek(in, out);
    }
    if (!is_digit(c)) {
        in->stuck = true;
        // The end of input after whitespace is no token; after a sign it is.
        // The answers go out first, since naming the token may wait for its
        // end; after a failed write nothing is told.
        if (in->error == 0 && (c >= 0 || sign != 0) && flush(out))
            tell_unread({in->buf, in->len, in->before, in->ended}, in->pos, sign);
        return false;
    }
    const bool negative = sign == '-';
    constexpr std::int64_t cap = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    do {
        // The digits are scanned in the buffer directly; a number split
        // between two blocks goes on in the next one.
        const char *p = in->buf + in->pos;
        const char *end = in->buf + in->len;
        for (; p < end && is_digit(*p); p++)
            if (magnitude < cap)
                magnitude = magnitude * 10 + (*p - '0');
        in->pos = static_cast<std::size_t>(p - in->buf);
    } while (in->pos == in->len && is_digit(refill(in, out)));
    if (magnitude > cap)
        magnitude = cap;
    if (negative)
        *value = static_cast<std::int32_t>(-magnitude);
    else
        *value = static_cast<std::int32_t>(magnitude < cap ? magnitude : cap - 1);
    return true;
}

// Row n answers the digit count n. Even rows list every such string with
// leading zeros, one per line, in ascending order; odd counts have no row
// of their own and hold "0", except 7, which is empty.
constexpr char square_table[9][100] = {
    "0",
    "0",
    "00\n01\n81",
    "0",
    "0000\n0001\n2025\n3025\n9801",
    "0",
    "000000\n000001\n088209\n494209\n998001",
    "",
    "00000000\n00000001\n04941729\n07441984\n24502500\n25502500\n52881984\n60481729\n99980001",
};

// Each answer as it is printed, the row and its line feed, built from the
// table at compile time with its length, so that printing measures nothing.
struct answer_text {
    char text[slot_size];
    std::size_t len;
};

constexpr std::array<answer_text, 9> make_answers()
{
    std::array<answer_text, 9> a{};
    for (std::size_t n = 0; n < a.size(); n++) {
        std::size_t len = std::char_traits<char>::length(square_table[n]);
        for (std::size_t k = 0; k < len; k++)
            a[n].text[k] = square_table[n][k];
        a[n].text[len] = '\n'; // a row of 99 characters still fits
        a[n].len = len + 1;
    }
    return a;
}

constexpr std::array<answer_text, 9> answers = make_answers();

// Appends answer n. The whole slot is copied, a fixed size that compiles to a
// few wide moves, and the known length says how much of it counts.
void put_row(output *out, std::size_t n)
{
    const answer_text &a = answers[n];
    std::memcpy(out->buf + out->len, a.text, sizeof a.text);
    out->len += a.len;
    if (out->len >= block_size)
        flush(out);
}

constexpr char help[] =
    "usage: halfsquares < input\n"
    "Reads digit counts until the end of input and writes, for each count from\n"
    "0 to 8, its row of stored answers: for 2, 4, 6 and 8, every digit string of\n"
    "that length equal to the square of the sum of its halves, one per line.\n";

void answer(input *in, output *out)
{
    // A number outside the table prints nothing; anything that is not a
    // number ends the queries as the end of input does.
    while (out->error == 0) {
        // The common query, one digit and a whitespace byte, is taken straight
        // from the buffer: consuming the whitespace byte changes nothing, as
        // the next read would skip it. Anything else (signs, longer numbers,
        // a number cut by the end of the block) goes to read_int.
        const char *p = in->buf + in->pos;
        const char *end = in->buf + in->len;
        while (end - p >= 2 && out->error == 0) {
            auto digit = static_cast<unsigned char>(static_cast<unsigned char>(p[0]) - '0');
            if (digit <= 9 && is_space(static_cast<unsigned char>(p[1]))) {
                p += 2;
                if (digit <= 8)
                    put_row(out, digit);
            } else if (is_space(static_cast<unsigned char>(p[0]))) {
                p++;
            } else {
                break;
            }
        }
        in->pos = static_cast<std::size_t>(p - in->buf);
        std::int32_t n = 0;
        if (out->error != 0 || !read_int(in, out, &n))
            break;
        if (n >= 0 && n <= 8)
            put_row(out, static_cast<std::size_t>(n));
    }
}

} // namespace

int main(int argc, char **argv)
{
    input in{};
    output out{};
    if (int status = command_line(argc, argv, help, nullptr, &out); status >= 0)
        return status;
    answer(&in, &out);
    return finish(&out, in.error);
}
