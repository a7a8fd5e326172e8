// quotepair: copies standard input to standard output, turning straight
// double quotes into pairs that alternate, opening (``) then closing ('').
//
// Every other byte passes unchanged. The alternation runs over the whole
// input: it is not reset at line ends.

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <unistd.h>

// Bytes per read; tests build the program with tiny blocks so that runs of
// quotes cross them.
#ifndef QUOTEPAIR_BLOCK_SIZE
#define QUOTEPAIR_BLOCK_SIZE 131072
#endif

// The command line, standard output and the messages, as all four programs
// have them; the choice of kernel, which -DQUOTEPAIR_KERNEL=NAME fixes at
// build time for testing and measuring one.
#define CONSOLE_PROGRAM "quotepair"
#include "../common/console.hpp"
#ifdef QUOTEPAIR_KERNEL
#define KERNEL_FIXED QUOTEPAIR_KERNEL
#endif
#include "../common/kernels.hpp"

namespace {

constexpr std::size_t block_size = QUOTEPAIR_BLOCK_SIZE;
static_assert(block_size > 0);

// Reads up to n bytes of standard input; returns the count, 0 at the end of
// input, or -1 with *error set.
ssize_t read_some(char *buf, std::size_t n, int *error)
{
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buf, n);
        if (got >= 0)
            return got;
        if (would_block(errno))
            *error = wait_ready(STDIN_FILENO, POLLIN);
        else if (errno != EINTR)
            *error = errno;
        if (*error != 0)
            return -1;
    }
}

// The pair that replaces a quote, written as two bytes at o.
char *put_pair(char *o, bool *opening)
{
    char c = *opening ? '`' : '\'';
    o[0] = c;
    o[1] = c;
    *opening = !*opening;
    return o + 2;
}

// The portable kernel. Copies n bytes from in to out, pairing the quotes,
// and returns the number of bytes written; out must hold 2 * n + 8.
//
// Eight bytes are looked at in one word: x has a zero byte where the input
// has a quote, and (x - 0x01..01) & ~x & 0x80..80 sets the top bit of the
// lowest such byte (bytes above it may be flagged falsely by the borrow, but
// only the lowest is used). The word is stored whole and the output pointer
// moved past the bytes before the quote, so quote-free text moves a word at a
// time and dense quotes cost no call per quote.
std::size_t pair_portable(const char *in, std::size_t n, char *out, bool *opening)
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

#if KERNELS_X86 || KERNELS_ARM64

// The doubling of eight bytes by a byte shuffle or a table lookup: row q,
// for the quote mask q of the eight bytes, takes output byte j from the input
// byte it copies, a quote's byte twice. Its length is 8 + popcount(q); the
// bytes past it read zero, for a shuffle (index with its top bit set) and a
// lookup (index of 16 or more) alike, and are overwritten next.
constexpr std::array<std::array<std::uint8_t, 16>, 256> make_doubling8()
{
    std::array<std::array<std::uint8_t, 16>, 256> t{};
    for (std::size_t q = 0; q < 256; q++) {
        std::size_t j = 0;
        for (std::size_t k = 0; k < 8; k++) {
            t[q][j++] = static_cast<std::uint8_t>(k);
            if ((q >> k) & 1)
                t[q][j++] = static_cast<std::uint8_t>(k);
        }
        for (; j < 16; j++)
            t[q][j] = 0xff;
    }
    return t;
}

alignas(64) constexpr std::array<std::array<std::uint8_t, 16>, 256> doubling8 = make_doubling8();

#endif

} // namespace

// The vector kernels, each the twin of pair_portable.
#if KERNELS_X86
#include "quotepair_x86.hpp"
#endif
#if KERNELS_ARM64
#include "quotepair_arm64.hpp"
#endif

namespace {

using kernel = std::size_t (*)(const char *in, std::size_t n, char *out, bool *opening);

// The kernels, fastest first; the portable one, last, runs anywhere, and
// each vector kernel is its twin. This table is the one place a kernel is
// named: the choice, the fixed builds and the tests all take it from here.
// clang-format off
constexpr kernel_entry<kernel> kernel_table[] = {
    ON_X86({"avx512", QUOTEPAIR_AVX512_FEATURES, pair_avx512})
    ON_X86({"avx2", QUOTEPAIR_AVX2_FEATURES, pair_avx2})
    ON_ARM64({"pmull", QUOTEPAIR_PMULL_FEATURES, pair_pmull})
    ON_ARM64({"neon", "", pair_neon})
    {"portable", "", pair_portable}};
// clang-format on

constexpr char help[] = "usage: quotepair < input\n"
                        "Copies standard input to standard output, turning each straight double\n"
                        "quote into, alternately, an opening pair `` and a closing pair ''.\n";

} // namespace

int main(int argc, char **argv)
{
    {
        // The help and the version need no block as long as the input's: a
        // page holds either, so that every run's stack grows by a page, not
        // by a block (the 7-byte build still splits them).
        basic_output<std::min<std::size_t>(block_size, 4096)> text;
        if (int status = command_line(argc, argv, help, kernel_name<kernel_table>, &text);
            status >= 0)
            return status;
    }
    if (kernel_refused<kernel_table>())
        return 1;

    const kernel pair_quotes = chosen_kernel<kernel_table>().run;
    char in[block_size];
    char out[2 * block_size + 64];
    bool opening = true;
    int read_error = 0;
    int write_error = 0;
    // Each block is written before the next read, so that text typed on a
    // terminal comes back line by line.
    while (write_error == 0) {
        ssize_t n = read_some(in, sizeof in, &read_error);
        if (n <= 0)
            break;
        auto size = static_cast<std::size_t>(n);
        // A block without quotes goes out as it came in, with no copy.
        if (std::memchr(in, '"', size) == nullptr)
            write_error = write_all(in, size);
        else
            write_error = write_all(out, pair_quotes(in, size, out, &opening));
    }
    return exit_status(read_error, write_error);
}
