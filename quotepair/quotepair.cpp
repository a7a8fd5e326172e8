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
#include <iterator>
#include <string_view>

#include <poll.h>
#include <unistd.h>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUOTEPAIR_X86 1
#include <immintrin.h>
#else
#define QUOTEPAIR_X86 0
#endif
// The NEON kernels take their bytes and lanes in little-endian order.
#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUOTEPAIR_ARM64 1
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#else
#define QUOTEPAIR_ARM64 0
#endif

// Bytes per read; tests build the program with tiny blocks so that runs of
// quotes cross them.
#ifndef QUOTEPAIR_BLOCK_SIZE
#define QUOTEPAIR_BLOCK_SIZE 131072
#endif
// Kernel choice: the fastest kernel of the table below that this processor
// runs, unless QUOTEPAIR_KERNEL names one (-DQUOTEPAIR_KERNEL=avx2), for
// testing and measuring each kernel. A name not in this architecture's table
// does not compile, and a fixed build refuses to start on a processor that
// lacks what its kernel is compiled for.

// The command line, standard output and the messages, as all four programs
// have them.
#define CONSOLE_PROGRAM "quotepair"
#include "../common/console.hpp"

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

// True when the processor has every feature of a comma-separated list, as
// GCC's target attribute names them. A name not known here counts as missing,
// so that a kernel is never chosen on a feature nobody checked.
[[maybe_unused]] bool cpu_has(std::string_view features)
{
    struct feature {
        std::string_view name;
        bool present;
    };
#if QUOTEPAIR_X86
    __builtin_cpu_init();
    const feature known[] = {
        {"avx2", __builtin_cpu_supports("avx2") != 0},
        {"avx512f", __builtin_cpu_supports("avx512f") != 0},
        {"avx512bw", __builtin_cpu_supports("avx512bw") != 0},
        {"avx512vbmi", __builtin_cpu_supports("avx512vbmi") != 0},
        {"avx512vbmi2", __builtin_cpu_supports("avx512vbmi2") != 0},
        {"bmi2", __builtin_cpu_supports("bmi2") != 0},
        {"pclmul", __builtin_cpu_supports("pclmul") != 0},
        {"popcnt", __builtin_cpu_supports("popcnt") != 0},
    };
#elif QUOTEPAIR_ARM64 && defined(__linux__)
    // NEON is always there and needs no name; the extensions do.
    const unsigned long hwcap = getauxval(AT_HWCAP);
    const feature known[] = {
        {"pmull", (hwcap & HWCAP_PMULL) != 0},
        {"dotprod", (hwcap & HWCAP_ASIMDDP) != 0},
        {"sve", (hwcap & HWCAP_SVE) != 0},
        {"sve2", (getauxval(AT_HWCAP2) & HWCAP2_SVE2) != 0},
    };
#else
    const feature known[] = {{"", false}}; // no feature is known here
#endif
    while (!features.empty()) {
        // No substr: its out-of-range throw would link the C++ runtime
        // library into a program that needs nothing else of it.
        std::size_t comma = std::min(features.find(','), features.size());
        std::string_view name{features.data(), comma};
        features.remove_prefix(std::min(comma + 1, features.size()));
        bool present = false;
        for (const auto &k : known)
            present = present || (k.name == name && k.present);
        if (!present)
            return false;
    }
    return true;
}

#if QUOTEPAIR_X86 || QUOTEPAIR_ARM64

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

#if QUOTEPAIR_X86

// What each vector kernel and its helpers are compiled for; the dispatch, a
// fixed build's start and the tests check these same lists. GCC's avx2 and
// avx512f targets switch on POPCNT, and std::popcount compiles to it, so it
// is listed where the doubling counts quotes.
#define QUOTEPAIR_AVX512_FEATURES "avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,pclmul,popcnt"
#define QUOTEPAIR_AVX2_FEATURES "avx2,pclmul,popcnt"

// The vector kernels share one idea. For a vector of input bytes, m is the
// mask of its quotes, and the prefix XOR p of m (bit i is the parity of the
// quotes at positions 0..i) tells each quote its place in the alternation: a
// quote at i has p_i ^ 1 quotes before it in the vector, so with `odd` the
// parity of all quotes before the vector, it opens exactly when
// odd ^ p_i ^ 1 == 0, that is where p ^ (odd ? ~0 : 0) has its bit set. The
// parity after the vector is odd ^ p_63, the top bit of p (for 64 bytes).
// The quotes are then replaced in place by their pair's byte, and each quote
// byte is doubled while the vector is written out.

// Bytes where `quotes` has its bit set become '`' where `opens` has it, else
// '\''.
[[gnu::target(QUOTEPAIR_AVX512_FEATURES), maybe_unused]] __m512i
mark_avx512(__m512i x, __mmask64 quotes, __mmask64 opens)
{
    x = _mm512_mask_blend_epi8(quotes, x, _mm512_set1_epi8('\''));
    return _mm512_mask_blend_epi8(opens, x, _mm512_set1_epi8('`'));
}

// Doubles the bytes of t[32h .. 32h + 32) whose bit is set in quotes (the 32
// bits of that half) and stores the result, at most 64 bytes, at o; returns
// its length. Every byte is first written twice (a byte permute), then the
// compress keeps both copies of a quote and the first copy of anything else:
// keep has bit 2k set always and bit 2k + 1 set where byte k is a quote,
// which pdep of the quote bits into the odd positions gives at once.
[[gnu::target(QUOTEPAIR_AVX512_FEATURES), maybe_unused]] std::size_t
widen_half_avx512(__m512i t, int h, std::uint32_t quotes, char *o)
{
    alignas(64) static constexpr std::array<std::array<std::uint8_t, 64>, 2> doubling = [] {
        std::array<std::array<std::uint8_t, 64>, 2> d{};
        for (std::size_t half = 0; half < 2; half++)
            for (std::size_t k = 0; k < 64; k++)
                d[half][k] = static_cast<std::uint8_t>(32 * half + k / 2);
        return d;
    }();
    __m512i index = _mm512_load_si512(doubling[static_cast<std::size_t>(h)].data());
    __m512i doubled = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, t);
    std::uint64_t keep = 0x5555555555555555 | _pdep_u64(quotes, 0xAAAAAAAAAAAAAAAA);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, doubled));
    return 32 + static_cast<std::size_t>(std::popcount(quotes));
}

// 64 bytes a step; quote-free vectors are stored as they are. The prefix XOR
// is a carry-less multiply by all ones: bit i of m * ~0 is the XOR of the
// bits 0..i of m. Writes up to 64 bytes past its output (out must hold
// 2 * n + 64).
[[gnu::target(QUOTEPAIR_AVX512_FEATURES), maybe_unused]] std::size_t
pair_avx512(const char *in, std::size_t n, char *out, bool *opening)
{
    const __m512i quote = _mm512_set1_epi8('"');
    const __m128i ones = _mm_set1_epi64x(-1);
    std::uint64_t odd = *opening ? 0 : ~std::uint64_t{0};
    char *o = out;
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) {
        __m512i x = _mm512_loadu_si512(in + i);
        __mmask64 m = _mm512_cmpeq_epi8_mask(x, quote);
        if (m == 0) {
            _mm512_storeu_si512(o, x);
            o += 64;
            continue;
        }
        auto p = static_cast<std::uint64_t>(_mm_cvtsi128_si64(
            _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(m)), ones, 0)));
        std::uint64_t opens = m & (p ^ odd);
        odd ^= 0 - (p >> 63);
        __m512i t = mark_avx512(x, m, opens);
        o += widen_half_avx512(t, 0, static_cast<std::uint32_t>(m), o);
        o += widen_half_avx512(t, 1, static_cast<std::uint32_t>(m >> 32), o);
    }
    *opening = odd == 0;
    return static_cast<std::size_t>(o - out) + pair_portable(in + i, n - i, o, opening);
}

[[gnu::target(QUOTEPAIR_AVX2_FEATURES), maybe_unused]] char *
widen8_avx2(__m128i t, std::uint32_t quotes, char *o)
{
    std::uint32_t q = quotes & 0xff;
    __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i *>(doubling8[q].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_shuffle_epi8(t, shuffle));
    return o + 8 + std::popcount(q);
}

// 32 bytes a step. The prefix XOR is the carry-less multiply of the AVX-512
// kernel, on 32 bits; the opening mask becomes a byte mask by spreading byte
// k / 8 of it to byte k and testing bit k % 8. A quote turns into its pair
// byte by two XORs: '"' ^ ('"' ^ '\'') is '\'', and an opening one takes
// ('\'' ^ '`') as well. Writes up to 16 bytes past its output (out must hold
// 2 * n + 64).
[[gnu::target(QUOTEPAIR_AVX2_FEATURES), maybe_unused]] std::size_t
pair_avx2(const char *in, std::size_t n, char *out, bool *opening)
{
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bits = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
    std::uint32_t odd = *opening ? 0 : ~std::uint32_t{0};
    char *o = out;
    std::size_t i = 0;
    for (; n - i >= 32; i += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        __m256i is_quote = _mm256_cmpeq_epi8(x, quote);
        auto m = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_quote));
        if (m == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), x);
            o += 32;
            continue;
        }
        auto p = static_cast<std::uint32_t>(_mm_cvtsi128_si32(
            _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(m)), _mm_set1_epi64x(-1), 0)));
        std::uint32_t opens = m & (p ^ odd);
        odd ^= 0 - (p >> 31);
        __m256i spread_opens =
            _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(opens)), spread);
        __m256i is_open = _mm256_cmpeq_epi8(_mm256_and_si256(spread_opens, bits), bits);
        __m256i t = _mm256_xor_si256(
            x, _mm256_xor_si256(_mm256_and_si256(is_quote, _mm256_set1_epi8('"' ^ '\'')),
                                _mm256_and_si256(is_open, _mm256_set1_epi8('\'' ^ '`'))));
        __m128i lo = _mm256_castsi256_si128(t);
        __m128i hi = _mm256_extracti128_si256(t, 1);
        o = widen8_avx2(lo, m, o);
        o = widen8_avx2(_mm_unpackhi_epi64(lo, lo), m >> 8, o);
        o = widen8_avx2(hi, m >> 16, o);
        o = widen8_avx2(_mm_unpackhi_epi64(hi, hi), m >> 24, o);
    }
    *opening = odd == 0;
    return static_cast<std::size_t>(o - out) + pair_portable(in + i, n - i, o, opening);
}

#endif

} // namespace

#if QUOTEPAIR_ARM64
#include "quotepair_arm64.hpp"
#endif

namespace {

using kernel = std::size_t (*)(const char *in, std::size_t n, char *out, bool *opening);

// A kernel: its name, the processor features it is compiled for, and the
// function.
struct kernel_entry {
    const char *name;
    const char *features;
    kernel run;
};

// The entries of another architecture are left out of the table.
#if QUOTEPAIR_X86
#define QUOTEPAIR_ON_X86(...) __VA_ARGS__,
#else
#define QUOTEPAIR_ON_X86(...)
#endif
#if QUOTEPAIR_ARM64
#define QUOTEPAIR_ON_ARM64(...) __VA_ARGS__,
#else
#define QUOTEPAIR_ON_ARM64(...)
#endif

// The kernels, fastest first; the portable one, last, runs anywhere, and
// each vector kernel is its twin. This table is the one place a kernel is
// named: the choice, the fixed builds and the tests all take it from here.
// clang-format off
constexpr kernel_entry kernel_table[] = {
    QUOTEPAIR_ON_X86({"avx512", QUOTEPAIR_AVX512_FEATURES, pair_avx512})
    QUOTEPAIR_ON_X86({"avx2", QUOTEPAIR_AVX2_FEATURES, pair_avx2})
    QUOTEPAIR_ON_ARM64({"pmull", QUOTEPAIR_PMULL_FEATURES, pair_pmull})
    QUOTEPAIR_ON_ARM64({"neon", "", pair_neon})
    {"portable", "", pair_portable}};
// clang-format on

// True when this processor runs the kernel of that name, as the build that
// fixes it would; false for a name not in the table.
bool kernel_runs_here(std::string_view name)
{
    for (const kernel_entry &k : kernel_table)
        if (name == k.name)
            return cpu_has(k.features);
    return false;
}

#ifdef QUOTEPAIR_KERNEL
#define QUOTEPAIR_STRING(x) QUOTEPAIR_NAME(x)
#define QUOTEPAIR_NAME(x) #x
consteval std::size_t kernel_index(std::string_view name)
{
    std::size_t i = 0;
    while (i < std::size(kernel_table) && name != kernel_table[i].name)
        i++;
    return i;
}
constexpr std::size_t fixed_kernel = kernel_index(QUOTEPAIR_STRING(QUOTEPAIR_KERNEL));
static_assert(fixed_kernel < std::size(kernel_table),
              "QUOTEPAIR_KERNEL names no kernel of this architecture's table");
#endif

// The kernel this run uses: the one the build fixes, or the first of the
// table this processor runs. main has made sure that a fixed one runs here.
const kernel_entry &chosen_kernel()
{
#ifdef QUOTEPAIR_KERNEL
    return kernel_table[fixed_kernel];
#else
    for (const kernel_entry &k : kernel_table)
        if (cpu_has(k.features))
            return k;
    return kernel_table[std::size(kernel_table) - 1];
#endif
}

// The name of the kernel this run uses, for --version.
const char *kernel_name()
{
    return chosen_kernel().name;
}

constexpr char help[] = "usage: quotepair < input\n"
                        "Copies standard input to standard output, turning each straight double\n"
                        "quote into, alternately, an opening pair `` and a closing pair ''.\n";

} // namespace

int main(int argc, char **argv)
{
    // A fixed kernel on a processor without its features would die of an
    // illegal instruction at the first quote; say why at once instead.
    if (!kernel_runs_here(kernel_name())) {
        message("processor lacks a feature this build needs");
        return 1;
    }
    {
        // The help and the version need no block as long as the input's: a
        // page holds either, so that every run's stack grows by a page, not
        // by a block (the 7-byte build still splits them).
        basic_output<std::min<std::size_t>(block_size, 4096)> text;
        if (int status = command_line(argc, argv, help, kernel_name, &text); status >= 0)
            return status;
    }

    const kernel pair_quotes = chosen_kernel().run;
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
