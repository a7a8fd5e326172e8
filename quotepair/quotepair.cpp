// quotepair: copies standard input to standard output, turning straight
// double quotes into pairs that alternate, opening (``) then closing ('').
//
// Every other byte passes unchanged. The alternation runs over the whole
// input: it is not reset at line ends.

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr std::size_t block_size = 1 << 17;

// The pair that replaces a quote, written as two bytes at o.
char *put_pair(char *o, bool *opening)
{
    char c = *opening ? '`' : '\'';
    o[0] = c;
    o[1] = c;
    *opening = !*opening;
    return o + 2;
}

// Copies n bytes from in to out, pairing the quotes, and returns the number
// of bytes written; out must hold 2 * n + 8.
//
// Eight bytes are looked at in one word: x has a zero byte where the input
// has a quote, and (x - 0x01..01) & ~x & 0x80..80 sets the top bit of the
// lowest such byte (bytes above it may be flagged falsely by the borrow, but
// only the lowest is used). The word is stored whole and the output pointer
// moved past the bytes before the quote, so quote-free text moves a word at a
// time and dense quotes cost no call per quote.
std::size_t pair_quotes(const char *in, std::size_t n, char *out, bool *opening)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t quotes = ones * '"';
    constexpr std::uint64_t highs = ones * 0x80;
    const char *end = in + n;
    char *o = out;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - in >= 8) {
            std::uint64_t w;
            std::memcpy(&w, in, 8);
            std::memcpy(o, in, 8);
            std::uint64_t x = w ^ quotes;
            std::uint64_t found = (x - ones) & ~x & highs;
            if (found == 0) {
                in += 8;
                o += 8;
                continue;
            }
            auto k = std::countr_zero(found) / 8;
            in += k + 1;
            o = put_pair(o + k, opening);
        }
    }
    for (; in < end; in++) {
        if (*in == '"')
            o = put_pair(o, opening);
        else
            *o++ = *in;
    }
    return static_cast<std::size_t>(o - out);
}

// Writes all n bytes to standard output; returns 0 or the errno of the
// failure.
int write_all(const char *buf, std::size_t n)
{
    while (n > 0) {
        ssize_t done = write(STDOUT_FILENO, buf, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        buf += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

} // namespace

int main()
{
    char in[block_size];
    char out[2 * block_size + 8];
    bool opening = true;
    int read_error = 0;
    int write_error = 0;

    // Each block is written before the next read, so that text typed on a
    // terminal comes back line by line.
    while (write_error == 0) {
        ssize_t n = read(STDIN_FILENO, in, sizeof in);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            read_error = errno;
            break;
        }
        std::size_t len = pair_quotes(in, static_cast<std::size_t>(n), out, &opening);
        write_error = write_all(out, len);
    }
    if (write_error != 0) {
        std::fprintf(stderr, "quotepair: write error: %s\n", std::strerror(write_error));
        return 1;
    }
    if (read_error != 0) {
        std::fprintf(stderr, "quotepair: read error: %s\n", std::strerror(read_error));
        return 1;
    }
    return 0;
}
