// divspan: for each range of whole numbers, the first value with the most
// divisors, found by trial division.
//
// Input: a case count, then that many pairs of bounds. Output: one line per
// case, "Between LO and HI, V has a maximum of D divisors.".

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace
{

constexpr std::size_t block_size = 1 << 16;
constexpr std::uint32_t domain_max = 2147483647;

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

void put_num(output *out, std::int64_t v)
{
    char digits[24];
    char *p = digits + sizeof digits;
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0)
        *--p = '-';
    put(out, p, static_cast<std::size_t>(digits + sizeof digits - p));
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

std::uint32_t isqrt(std::uint32_t n)
{
    auto s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (s * s > n)
        s--;
    while ((s + 1) * (s + 1) <= n)
        s++;
    return static_cast<std::uint32_t>(s);
}

} // namespace

// The number of positive divisors of n (1 for n = 0). Every divisor i up to
// the square root pairs with n / i above it, so the small ones are counted
// twice, and the root of a perfect square, its own partner, once.
std::int32_t find_div(std::int32_t n)
{
    auto v = static_cast<std::uint32_t>(n);
    std::uint32_t s = isqrt(v);
    std::int32_t count = 1;
    for (std::uint32_t i = 2; i <= s; i++)
        if (v % i == 0)
            count++;
    return 2 * count - (s * s == v ? 1 : 0);
}

// The first value in lo..hi with the most divisors; that count goes to
// *max_out. An empty range, or one reaching outside 0..2^31-1, scans
// nothing and gives value 0 with count 0.
std::uint32_t find(std::uint32_t lo, std::uint32_t hi, std::int32_t *max_out)
{
    std::uint32_t best = 0;
    std::int32_t best_count = 0;
    if (lo <= hi && hi <= domain_max) {
        for (std::uint32_t v = lo; v <= hi; v++) {
            std::int32_t d = find_div(static_cast<std::int32_t>(v));
            if (d > best_count) {
                best = v;
                best_count = d;
            }
        }
    }
    *max_out = best_count;
    return best;
}

int main()
{
    input in{};
    output out{};
    std::int32_t cases = 0;
    std::int32_t lo = 0;
    std::int32_t hi = 0;

    read_int(&in, &out, &cases);
    for (; cases > 0 && in.error == 0 && out.error == 0; cases--) {
        read_int(&in, &out, &lo);
        read_int(&in, &out, &hi);
        if (in.error != 0)
            break;
        auto ulo = static_cast<std::uint32_t>(lo);
        auto uhi = static_cast<std::uint32_t>(hi);
        std::int32_t count = 0;
        std::uint32_t best = find(ulo, uhi, &count);
        put_str(&out, "Between ");
        put_num(&out, ulo);
        put_str(&out, " and ");
        put_num(&out, uhi);
        put_str(&out, ", ");
        put_num(&out, best);
        put_str(&out, " has a maximum of ");
        put_num(&out, count);
        put_str(&out, " divisors.\n");
    }
    flush(&out);
    if (out.error != 0) {
        std::fprintf(stderr, "divspan: write error: %s\n", std::strerror(out.error));
        return 1;
    }
    if (in.error != 0) {
        std::fprintf(stderr, "divspan: read error: %s\n", std::strerror(in.error));
        return 1;
    }
    return 0;
}
