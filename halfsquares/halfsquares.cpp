// halfsquares: for each digit count read, every digit string of that length
// whose value is the square of the sum of its two halves, as 3025 is
// (30 + 25) squared.
//
// The answers are stored, not computed: a query prints one row of the table.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

// Bytes per read and per write; tests build the program with tiny blocks so
// that numbers and lines are split across them.
#ifndef HALFSQUARES_BLOCK_SIZE
#define HALFSQUARES_BLOCK_SIZE 65536
#endif

// The command line, standard output and the messages, as all four programs
// have them, and the integer reader.
#define CONSOLE_PROGRAM "halfsquares"
#include "../common/console.hpp"
#include "../common/reader.hpp"

namespace {

constexpr std::size_t block_size = HALFSQUARES_BLOCK_SIZE;

using input = basic_input<block_size>;

// Room for one answer slot beyond the block: a row is copied whole before
// the buffer is flushed.
constexpr std::size_t slot_size = 100;

using output = basic_output<block_size, slot_size>;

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
