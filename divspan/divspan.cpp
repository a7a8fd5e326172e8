// divspan: for each range of whole numbers, the first value with the most
// divisors, found by trial division.
//
// Input: a case count, then that many pairs of bounds. Output: one line per
// case, "Between LO and HI, V has a maximum of D divisors.".

#include <cstdint>

// Bytes per read and per write; tests build the program with tiny blocks so
// that numbers and lines are split across them.
#ifndef DIVSPAN_BLOCK_SIZE
#define DIVSPAN_BLOCK_SIZE 65536
#endif

// The command line, standard output and the messages, as all four programs
// have them; the integer reader; the choice of kernel, which
// -DDIVSPAN_KERNEL=NAME fixes at build time for testing and measuring one.
#define CONSOLE_PROGRAM "divspan"
#include "../common/console.hpp"
#include "../common/reader.hpp"
#ifdef DIVSPAN_KERNEL
#define KERNEL_FIXED DIVSPAN_KERNEL
#endif
#include "../common/kernels.hpp"

namespace {

constexpr std::size_t block_size = DIVSPAN_BLOCK_SIZE;
constexpr std::uint32_t domain_max = 2147483647;

using input = basic_input<block_size>;
using output = basic_output<block_size>;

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

} // namespace

// The vector kernels, each the twin of small_divisors_portable.
#if KERNELS_X86
#include "divspan_x86.hpp"
#endif
#if KERNELS_ARM64
#include "divspan_arm64.hpp"
#endif

namespace {

using kernel = std::int32_t (*)(std::uint32_t n, std::uint32_t s);

// The kernels, fastest first; the portable one, last, runs anywhere, and
// each vector kernel is its twin. This table is the one place a kernel is
// named: the choice, the fixed builds and the tests all take it from here.
// clang-format off
constexpr kernel_entry<kernel> kernel_table[] = {
    ON_X86({"avx512", DIVSPAN_AVX512_FEATURES, small_divisors_avx512})
    ON_X86({"avx2", DIVSPAN_AVX2_FEATURES, small_divisors_avx2})
    ON_ARM64({"neon", "", small_divisors_neon})
    {"portable", "", small_divisors_portable}};
// clang-format on

// Picked once, before main, with no guard for a first call: the program
// needs nothing of the C++ runtime library.
const kernel small_divisors = chosen_kernel<kernel_table>().run;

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
    input in{};
    output out{};
    if (int status = command_line(argc, argv, help, kernel_name<kernel_table>, &out); status >= 0)
        return status;
    if (kernel_refused<kernel_table>())
        return 1;
    answer(&in, &out);
    return finish(&out, in.error);
}
