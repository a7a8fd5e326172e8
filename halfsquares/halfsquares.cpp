// halfsquares: for each digit count read, every digit string of that length
// whose value is the square of the sum of its two halves, as 3025 is
// (30 + 25) squared.
//
// The answers are stored, not computed: a query prints one row of the table.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr std::size_t block_size = 1 << 16;

struct input {
    char buf[block_size];
    std::size_t pos;
    std::size_t len;
    bool ended; // the end of input has been seen
    bool stuck; // a read found no number; nothing is consumed after it
    int error;  // errno of a failed read, 0 when none
};

struct output {
    char buf[block_size];
    std::size_t len;
    int error; // errno of a failed write, 0 when none
};

bool flush(output *out)
{
    std::size_t done = 0;
    while (done < out->len && out->error == 0) {
        ssize_t n = write(STDOUT_FILENO, out->buf + done, out->len - done);
        if (n >= 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            out->error = errno;
    }
    out->len = 0;
    return out->error == 0;
}

void put(output *out, const char *s, std::size_t n)
{
    if (out->len + n > block_size)
        flush(out);
    std::memcpy(out->buf + out->len, s, n);
    out->len += n;
}

void put_str(output *out, const char *s)
{
    put(out, s, std::strlen(s));
}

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
            in->pos = 0;
            in->len = static_cast<std::size_t>(n);
            return static_cast<unsigned char>(in->buf[0]);
        }
        if (n == 0) {
            in->ended = true;
            return -1;
        }
        if (errno != EINTR) {
            in->error = errno;
            return -1;
        }
    }
}

// The next byte of input, or -1 when there is none.
int peek(input *in, output *out)
{
    if (in->pos < in->len)
        return static_cast<unsigned char>(in->buf[in->pos]);
    return refill(in, out);
}

bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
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
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in->pos++;
        c = peek(in, out);
    }
    if (!is_digit(c)) {
        in->stuck = true;
        return false;
    }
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

} // namespace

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

int main()
{
    input in{};
    output out{};
    std::int32_t n = 0;

    // A number outside the table prints nothing; anything that is not a
    // number ends the queries as the end of input does.
    while (out.error == 0 && read_int(&in, &out, &n)) {
        if (n < 0 || n > 8)
            continue;
        put_str(&out, square_table[n]);
        put_str(&out, "\n");
    }
    flush(&out);
    if (out.error != 0) {
        std::fprintf(stderr, "halfsquares: write error: %s\n", std::strerror(out.error));
        return 1;
    }
    if (in.error != 0) {
        std::fprintf(stderr, "halfsquares: read error: %s\n", std::strerror(in.error));
        return 1;
    }
    return 0;
}
