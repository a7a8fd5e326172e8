// Reading integer tokens from standard input, for the programs that read
// numbers: a block at a time, each number optionally signed and saturated
// to 32 bits, and the first token that is not a number told once
// (tell_unread) and never consumed.
//
// Include after console.hpp. A program that keeps more state beside its
// input block derives its input from basic_input; the functions take any
// such input and any output.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <poll.h>
#include <unistd.h>

namespace {

template <std::size_t Block> struct basic_input {
    static_assert(Block > 0);
    char buf[Block];
    std::size_t pos;
    std::size_t len;
    std::uint64_t before; // bytes read before buf[0], for telling where a token stands
    bool ended;           // the end of input has been seen
    bool stuck;           // a read found no number; nothing is consumed after it
    int error;            // errno of a failed read, 0 when none
};

// Refills the input buffer and returns its first byte, or -1 at the end of
// input or on a read error. Pending output goes out before the read may
// wait, so that an answer is seen before the next question is asked.
template <typename Input, typename Output> [[gnu::noinline]] int refill(Input *in, Output *out)
{
    if (in->ended || in->error != 0 || !flush(out))
        return -1;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, in->buf, sizeof in->buf);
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
template <typename Input, typename Output> int peek(Input *in, Output *out)
{
    if (in->pos < in->len)
        return static_cast<unsigned char>(in->buf[in->pos]);
    return refill(in, out);
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Magnitudes stop growing at 2^31, which saturates either way.
constexpr std::int64_t saturation_cap = std::int64_t{1} << 31;

// The value of a magnitude read with its sign, saturated to 32 bits.
std::int32_t saturate(std::int64_t magnitude, bool negative)
{
    constexpr std::int64_t cap = saturation_cap;
    if (magnitude > cap)
        magnitude = cap;
    if (negative)
        return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(magnitude < cap ? magnitude : cap - 1);
}

// Reads one optionally signed decimal integer, saturated to 32 bits. When
// the input holds no number here, it fails, and every later read fails too:
// what stands in the way is never consumed.
template <typename Input, typename Output>
bool read_int(Input *in, Output *out, std::int32_t *value)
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
    constexpr std::int64_t cap = saturation_cap;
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
    *value = saturate(magnitude, negative);
    return true;
}

} // namespace
