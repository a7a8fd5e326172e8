// divspan: for each range of whole numbers, the first value with the most
// divisors, found by trial division.
//
// Input: a case count, then that many pairs of bounds. Output: one line per
// case, "Between LO and HI, V has a maximum of D divisors.".

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include <poll.h>
#include <unistd.h>

// Kernel choice: the fastest kernel of the table below that this processor
// runs, unless DIVSPAN_KERNEL names one (-DDIVSPAN_KERNEL=avx2), for testing
// and measuring each kernel. A name not in this architecture's table does
// not compile.

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define DIVSPAN_X86 1
#include <immintrin.h>
#else
#define DIVSPAN_X86 0
#endif
// The NEON kernels take their bytes and lanes in little-endian order.
#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define DIVSPAN_ARM64 1
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#else
#define DIVSPAN_ARM64 0
#endif

// The processor features each vector kernel is compiled for, in the target
// attribute's spelling. The same list decides whether this processor runs
// the kernel, so what the compiler may emit and what is checked cannot
// drift apart. Both kernels count lanes with std::popcount, which these
// targets compile to POPCNT.
#define DIVSPAN_AVX512_FEATURES "avx512f,popcnt"
#define DIVSPAN_AVX2_FEATURES "avx2,fma,popcnt"

// Bytes per read and per write; tests build the program with tiny blocks so
// that numbers and lines are split across them.
#ifndef DIVSPAN_BLOCK_SIZE
#define DIVSPAN_BLOCK_SIZE 65536
#endif

// The command line, standard output and the messages, as all four programs
// have them.
#define CONSOLE_PROGRAM "divspan"
#include "../common/console.hpp"

namespace {

constexpr std::size_t block_size = DIVSPAN_BLOCK_SIZE;
static_assert(block_size > 0);
constexpr std::uint32_t domain_max = 2147483647;

struct input {
    char buf[block_size];
    std::size_t pos;
    std::size_t len;
    std::uint64_t before; // bytes read before buf[0], for telling where a token stands
    bool ended;           // the end of input has been seen
    bool stuck;           // a read found no number; nothing is consumed after it
    int error;            // errno of a failed read, 0 when none
};

using output = basic_output<block_size>;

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

// The integer square root, digit by digit in base 4, without the C math
// library (whose sqrt may set errno, so it is called, not inlined): root
// holds the root of the bits of n taken so far, shifted up by the bits to
// come, and n what is left; each step takes two more bits and tries the
// next bit of the root, (2 * root + bit) * bit in those units. Sixteen
// steps with no branch on the data; the trial division after it costs
// thousands of cycles on the numbers that matter.
std::uint32_t isqrt(std::uint32_t n)
{
    std::uint32_t root = 0;
    for (std::uint32_t bit = std::uint32_t{1} << 30; bit != 0; bit >>= 2) {
        const std::uint32_t trial = root + bit;
        const bool fits = n >= trial;
        n -= fits ? trial : 0;
        root = (root >> 1) + (fits ? bit : 0);
    }
    return root;
}

// Trial division kernels. Each returns how many i in 2..s divide n, for
// n < 2^31 and s = isqrt(n) <= 46340; every i is tested, none is skipped.

[[maybe_unused]] std::int32_t small_divisors_portable(std::uint32_t n, std::uint32_t s)
{
    std::int32_t count = 0;
    for (std::uint32_t i = 2; i <= s; i++)
        if (n % i == 0)
            count++;
    return count;
}

#if DIVSPAN_X86

// The vector kernels test several i at once in double precision, without
// dividing. For each i they take an approximate reciprocal r0 of i, with
// relative error e = 1 - i * r0 below 2^-11, and refine it to
// r = r0 * (1 + e + e^2), whose relative error is e^3 < 2^-33 (plus a few
// roundings of 2^-53). Then q = round(n * r), rounded to the nearest
// integer by adding and taking back 1.5 * 2^52, and the remainder
// n - q * i, computed by one fused multiply-add, is exact: n, q and i are
// integers, q * i stays below 2^32, so the difference needs no rounding.
// Hence:
// - remainder 0 means n = q * i, so i divides n, whatever q is;
// - if i divides n, the quotient n / i is below 2^30 (i >= 2), and n * r
//   lies within 2^30 * 2^-33 = 1/8 of it, so q is that quotient and the
//   remainder is 0.
// The test is therefore exact for every n below 2^31 and every i.

// Eight i per vector; the remainders are tested in two vectors at a time so
// that the loop does not wait on one chain of dependent steps.
[[gnu::target(DIVSPAN_AVX512_FEATURES), maybe_unused]] __mmask8 divides_avx512(__m512d nv,
                                                                               __m512d iv)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d round = _mm512_set1_pd(6755399441055744.0); // 1.5 * 2^52
    __m512d r = _mm512_maskz_rcp14_pd(0xff, iv);              // e below 2^-14
    __m512d e = _mm512_fnmadd_pd(iv, r, one);
    r = _mm512_fmadd_pd(r, _mm512_fmadd_pd(e, e, e), r);
    __m512d q = _mm512_sub_pd(_mm512_fmadd_pd(nv, r, round), round);
    __m512d rem = _mm512_fnmadd_pd(q, iv, nv);
    return _mm512_cmp_pd_mask(rem, _mm512_setzero_pd(), _CMP_EQ_OQ);
}

[[gnu::target(DIVSPAN_AVX512_FEATURES), maybe_unused]] std::int32_t
small_divisors_avx512(std::uint32_t n, std::uint32_t s)
{
    const __m512d nv = _mm512_set1_pd(n);
    const __m512d step = _mm512_set1_pd(8.0);
    __m512d iv = _mm512_setr_pd(2, 3, 4, 5, 6, 7, 8, 9);
    __m512d jv = _mm512_add_pd(iv, step);
    const __m512d step2 = _mm512_set1_pd(16.0);
    std::int32_t count = 0;
    std::uint32_t i = 2;
    for (; i + 15 <= s; i += 16) {
        count += std::popcount(static_cast<unsigned>(divides_avx512(nv, iv)));
        count += std::popcount(static_cast<unsigned>(divides_avx512(nv, jv)));
        iv = _mm512_add_pd(iv, step2);
        jv = _mm512_add_pd(jv, step2);
    }
    // The last i are tested in full vectors too, and the lanes past s dropped.
    const __m512d last = _mm512_set1_pd(s);
    for (; i <= s; i += 8) {
        __mmask8 in_range = _mm512_cmp_pd_mask(iv, last, _CMP_LE_OQ);
        count += std::popcount(static_cast<unsigned>(divides_avx512(nv, iv) & in_range));
        iv = _mm512_add_pd(iv, step);
    }
    return count;
}

// Four i per vector, two vectors at a time, as above.
[[gnu::target(DIVSPAN_AVX2_FEATURES), maybe_unused]] __m256d divides_avx2(__m256d nv, __m256d iv)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d round = _mm256_set1_pd(6755399441055744.0); // 1.5 * 2^52
    // The single-precision estimate has a relative error below 1.5 * 2^-12;
    // i < 2^24 converts to float exactly.
    __m256d r = _mm256_cvtps_pd(_mm_rcp_ps(_mm256_cvtpd_ps(iv)));
    __m256d e = _mm256_fnmadd_pd(iv, r, one);
    r = _mm256_fmadd_pd(r, _mm256_fmadd_pd(e, e, e), r);
    __m256d q = _mm256_sub_pd(_mm256_fmadd_pd(nv, r, round), round);
    __m256d rem = _mm256_fnmadd_pd(q, iv, nv);
    return _mm256_cmp_pd(rem, _mm256_setzero_pd(), _CMP_EQ_OQ);
}

[[gnu::target(DIVSPAN_AVX2_FEATURES), maybe_unused]] std::int32_t
small_divisors_avx2(std::uint32_t n, std::uint32_t s)
{
    const __m256d nv = _mm256_set1_pd(n);
    const __m256d step = _mm256_set1_pd(4.0);
    const __m256d step2 = _mm256_set1_pd(8.0);
    __m256d iv = _mm256_setr_pd(2, 3, 4, 5);
    __m256d jv = _mm256_add_pd(iv, step);
    std::int32_t count = 0;
    std::uint32_t i = 2;
    for (; i + 7 <= s; i += 8) {
        count += std::popcount(static_cast<unsigned>(_mm256_movemask_pd(divides_avx2(nv, iv))));
        count += std::popcount(static_cast<unsigned>(_mm256_movemask_pd(divides_avx2(nv, jv))));
        iv = _mm256_add_pd(iv, step2);
        jv = _mm256_add_pd(jv, step2);
    }
    const __m256d last = _mm256_set1_pd(s);
    for (; i <= s; i += 4) {
        __m256d divides = _mm256_and_pd(divides_avx2(nv, iv), _mm256_cmp_pd(iv, last, _CMP_LE_OQ));
        count += std::popcount(static_cast<unsigned>(_mm256_movemask_pd(divides)));
        iv = _mm256_add_pd(iv, step);
    }
    return count;
}

#endif

} // namespace

#if DIVSPAN_ARM64
#include "divspan_arm64.hpp"
#endif

namespace {

using kernel = std::int32_t (*)(std::uint32_t n, std::uint32_t s);

// A kernel: its name, the processor features it is compiled for, and the
// function.
struct kernel_entry {
    const char *name;
    const char *features;
    kernel run;
};

// The entries of another architecture are left out of the table.
#if DIVSPAN_X86
#define DIVSPAN_ON_X86(...) __VA_ARGS__,
#else
#define DIVSPAN_ON_X86(...)
#endif
#if DIVSPAN_ARM64
#define DIVSPAN_ON_ARM64(...) __VA_ARGS__,
#else
#define DIVSPAN_ON_ARM64(...)
#endif

// The kernels, fastest first; the portable one, last, runs anywhere, and
// each vector kernel is its twin. This table is the one place a kernel is
// named: the choice, the fixed builds and the tests all take it from here.
// clang-format off
constexpr kernel_entry kernel_table[] = {
    DIVSPAN_ON_X86({"avx512", DIVSPAN_AVX512_FEATURES, small_divisors_avx512})
    DIVSPAN_ON_X86({"avx2", DIVSPAN_AVX2_FEATURES, small_divisors_avx2})
    DIVSPAN_ON_ARM64({"neon", "", small_divisors_neon})
    {"portable", "", small_divisors_portable}};
// clang-format on

// True when this processor has the feature, named as in the target
// attribute. A name not known here counts as missing: a kernel is never
// chosen on a feature nobody checked. On ARM64, NEON is always there and
// needs no name.
bool has_feature([[maybe_unused]] std::string_view name)
{
#if DIVSPAN_X86
    __builtin_cpu_init();
    if (name == "avx512f")
        return __builtin_cpu_supports("avx512f") != 0;
    if (name == "avx2")
        return __builtin_cpu_supports("avx2") != 0;
    if (name == "fma")
        return __builtin_cpu_supports("fma") != 0;
    if (name == "popcnt")
        return __builtin_cpu_supports("popcnt") != 0;
#elif DIVSPAN_ARM64 && defined(__linux__)
    if (name == "pmull")
        return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
    if (name == "dotprod")
        return (getauxval(AT_HWCAP) & HWCAP_ASIMDDP) != 0;
    if (name == "sve")
        return (getauxval(AT_HWCAP) & HWCAP_SVE) != 0;
    if (name == "sve2")
        return (getauxval(AT_HWCAP2) & HWCAP2_SVE2) != 0;
#endif
    return false;
}

// True when this processor has every feature of the comma-separated list.
bool cpu_has(std::string_view features)
{
    if (features.empty())
        return true;
    // No substr: its out-of-range throw would link the C++ runtime library
    // into a program that needs nothing else of it.
    for (;;) {
        std::size_t comma = std::min(features.find(','), features.size());
        if (!has_feature({features.data(), comma}))
            return false;
        if (comma == features.size())
            return true;
        features.remove_prefix(comma + 1);
    }
}

// True when this processor runs the kernel of that name, as the build that
// fixes it would; false for a name not in the table.
bool kernel_runs_here(std::string_view name)
{
    for (const kernel_entry &k : kernel_table)
        if (name == k.name)
            return cpu_has(k.features);
    return false;
}

#ifdef DIVSPAN_KERNEL
#define DIVSPAN_STRING(x) DIVSPAN_NAME(x)
#define DIVSPAN_NAME(x) #x
consteval std::size_t kernel_index(std::string_view name)
{
    std::size_t i = 0;
    while (i < std::size(kernel_table) && name != kernel_table[i].name)
        i++;
    return i;
}
constexpr std::size_t fixed_kernel = kernel_index(DIVSPAN_STRING(DIVSPAN_KERNEL));
static_assert(fixed_kernel < std::size(kernel_table),
              "DIVSPAN_KERNEL names no kernel of this architecture's table");
#endif

// The kernel this run uses: the one the build fixes, or the first of the
// table this processor runs. main has made sure that a fixed one runs here.
const kernel_entry &chosen_kernel()
{
#ifdef DIVSPAN_KERNEL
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

// Picked once, before main, with no guard for a first call: the program
// needs nothing of the C++ runtime library.
const kernel small_divisors = chosen_kernel().run;

// The number of positive divisors of n (1 for n = 0). Every divisor i up to
// the square root pairs with n / i above it, so the small ones are counted
// twice, and the root of a perfect square, its own partner, once.
std::int32_t find_div(std::int32_t n)
{
    auto v = static_cast<std::uint32_t>(n);
    std::uint32_t s = isqrt(v);
    std::int32_t count = 1 + small_divisors(v, s);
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

constexpr char help[] = "usage: divspan < input\n"
                        "Reads a case count, then for each case a lower and an upper bound, and\n"
                        "writes for each range the first number with the most divisors:\n"
                        "  Between LO and HI, V has a maximum of D divisors.\n";

void answer(input *in, output *out)
{
    std::int32_t cases = 0;
    std::int32_t lo = 0;
    std::int32_t hi = 0;

    read_int(in, out, &cases);
    for (; cases > 0 && in->error == 0 && out->error == 0; cases--) {
        read_int(in, out, &lo);
        read_int(in, out, &hi);
        if (in->error != 0)
            break;
        auto ulo = static_cast<std::uint32_t>(lo);
        auto uhi = static_cast<std::uint32_t>(hi);
        std::int32_t count = 0;
        std::uint32_t best = find(ulo, uhi, &count);
        put_str(out, "Between ");
        put_num(out, ulo);
        put_str(out, " and ");
        put_num(out, uhi);
        put_str(out, ", ");
        put_num(out, best);
        put_str(out, " has a maximum of ");
        put_num(out, static_cast<std::uint64_t>(count));
        put_str(out, " divisors.\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    // A fixed kernel on a processor without it would die on an illegal
    // instruction, or worse, answer wrongly; say so instead.
    if (!kernel_runs_here(kernel_name())) {
        message("processor lacks a feature this build needs");
        return 1;
    }
    input in{};
    output out{};
    if (int status = command_line(argc, argv, help, kernel_name, &out); status >= 0)
        return status;
    answer(&in, &out);
    return finish(&out, in.error);
}
