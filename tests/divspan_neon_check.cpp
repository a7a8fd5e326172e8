// Checks divspan's NEON kernel against trial division by the % operator, on
// an AArch64 processor or its emulator, outside the test suite (which needs
// GoogleTest built for the target):
//
//   aarch64-linux-gnu-g++ -std=c++20 -O2 -DPROGRAM_SOURCE='"divspan/divspan.cpp"'
//       tests/divspan_neon_check.cpp -o divspan_neon_check   (one line)
//   QEMU_CPU=cortex-a53 qemu-aarch64 -L /usr/aarch64-linux-gnu ./divspan_neon_check
//
// It checks the premise of the kernel's exactness argument (the reciprocal
// estimate's error) for every i the kernel may see, the divisibility test
// itself for every i at the largest multiples below 2^31, and the kernel's
// count for every n below a bound and for chosen and random n up to 2^31 - 1.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include <arm_neon.h>

int program_main(int argc, char **argv); // the program's main, renamed below
#define main program_main
#include PROGRAM_SOURCE // NOLINT(bugprone-suspicious-include): checked from within
#undef main
#include "../divspan/divspan_arm64.hpp"

namespace {

int failures = 0;

void fail(const char *what, std::uint32_t n, std::uint32_t s, long got, long want)
{
    if (++failures <= 20)
        std::printf("FAIL %s: n=%u s=%u got %ld want %ld\n", what, n, s, got, want);
}

std::int32_t model(std::uint32_t n, std::uint32_t s)
{
    std::int32_t count = 0;
    for (std::uint32_t i = 2; i <= s; i++)
        count += n % i == 0 ? 1 : 0;
    return count;
}

void check(std::uint32_t n)
{
    std::uint32_t s = isqrt(n);
    if (s * s > n || (s + 1) * (s + 1) <= std::uint64_t{n})
        fail("isqrt", n, s, s, -1);
    std::int32_t want = model(n, s);
    std::int32_t got = small_divisors_neon(n, s);
    if (got != want)
        fail("count", n, s, got, want);
}

// The estimate's relative error, for every i below 2^16.
void check_estimate()
{
    double worst = 0;
    for (std::uint32_t i = 2; i < 65536; i++) {
        float32x4_t iv = vdupq_n_f32(static_cast<float>(i));
        double r0 = vgetq_lane_f32(vrecpeq_f32(iv), 0);
        worst = std::max(worst, std::fabs(1 - i * r0));
    }
    std::printf("reciprocal estimate: worst relative error 2^%.3f\n", std::log2(worst));
    if (worst > std::ldexp(1.0, -8))
        fail("estimate above 2^-8", 0, 0, 0, 0);
}

// One lane's test, for every i, at the largest multiple of i below 2^31 and
// its neighbours, where the quotients are largest.
void check_divides()
{
    for (std::uint32_t i = 2; i <= 46343; i++) {
        std::uint32_t top = 2147483647 / i * i;
        for (std::uint32_t n : {top, top - 1, top - i, top - i + 1, top - i - 1, i, 2 * i}) {
            const float nhf = static_cast<float>(n);
            float32x4_t nh = vdupq_n_f32(nhf);
            float32x4_t nl = vdupq_n_f32(
                static_cast<float>(static_cast<std::int64_t>(n) - static_cast<std::int64_t>(nhf)));
            float32x4_t iv = vdupq_n_f32(static_cast<float>(i));
            bool got = vgetq_lane_u32(divides_neon(nh, nl, iv), 0) != 0;
            if (got != (n % i == 0))
                fail("divides", n, i, got, n % i == 0);
        }
    }
}

} // namespace

int main()
{
    check_estimate();
    check_divides();
    const std::uint32_t below = 100000;
    for (std::uint32_t n = 0; n < below; n++)
        check(n);
    // The top of the domain, squares and their neighbours, numbers with many
    // divisors, and random values.
    for (std::uint32_t n = 2147483647; n > 2147483647 - 3000; n--)
        check(n);
    for (std::uint32_t k = 46340; k > 46340 - 300; k--)
        for (std::uint32_t n : {k * k - 1, k * k, k * k + 1})
            check(n);
    for (std::uint32_t n : {2095133040U, 1396755360U, 1102701600U, 735134400U, 2147395600U})
        check(n);
    std::mt19937 gen(12345);
    std::uniform_int_distribution<std::uint32_t> any(0, 2147483647);
    std::uniform_int_distribution<std::uint32_t> roots(2, 46340);
    for (int k = 0; k < 1000; k++) {
        check(any(gen));
        std::uint32_t r = roots(gen);
        check(r * r);
        check(r * roots(gen) % 2147483648U);
    }
    std::printf("%s: %d failures\n", failures ? "FAILED" : "ok", failures);
    return failures ? 1 : 0;
}
