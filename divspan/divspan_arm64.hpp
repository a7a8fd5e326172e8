// divspan's NEON kernel: the trial division of small_divisors_portable, four
// i a vector, in single precision. Every AArch64 processor has NEON, so the
// kernel needs no check at run time. divspan.cpp includes this file on
// AArch64 alone.

#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace {

// Single precision holds neither n (31 bits) nor a quotient as large as
// n / 2 exactly, so the remainder is found in two steps, each exact.
//
// The reciprocal: FRECPE's estimate r0 of 1 / i has a relative error
// e = 1 - i * r0 of at most 2^-8 (its table reads eight bits of the
// mantissa; checked for every i below 2^16 by the tests), and one step of
// FRECPS, which computes 2 - i * r0 fused, gives r = r0 * (2 - i * r0), of
// relative error e^2 plus two roundings: below 2^-15.9. i < 2^16 is exact in
// a float.
//
// n is split into nh = float(n), the nearest float, and nl = n - nh, an
// integer with |nl| <= 64 (floats near 2^31 step by 128).
//
// Step one, a coarse quotient: y = fma(nh, r, C), one rounding of
// nh * r + C with C = 1.5 * 2^30 and 0 <= nh * r < 2^30.1, lies where floats
// step by 128 or 256, and y - C, exact (y is within a factor 2 of C), is a
// multiple q0 of 128 within 128 of nh * r. So nh - q0 * i, an integer below
// nh * 2^-15.9 + 128 * i < 2^23 in magnitude, is what one fused
// multiply-subtract returns, without rounding, and adding nl is exact too:
// rem0 = n - q0 * i exactly.
//
// Step two: y = fma(rem0, r, F) with F = 1.5 * 2^23 rounds rem0 * r + F to a
// float of [2^23, 2^24), where they step by 1, so q1 = y - F is the integer
// nearest rem0 * r (|rem0 * r| < 2^22). rem0 * r lies within
// |rem0| / i * 2^-15.9 of rem0 / i, and |rem0| / i is at most
// 2^31 * 2^-15.9 / i + 128 + 64 / i, largest at i = 2: below 2^14.1 + 160.
// So rem0 * r is within 0.29 of rem0 / i, and rem1 = rem0 - q1 * i, an
// integer below i in magnitude, is again exact. rem1 = n - (q0 + q1) * i, so:
// - rem1 = 0 means i divides n, whatever q0 and q1 are;
// - if i divides n, it divides rem0 too: rem0 / i is an integer within 0.29
//   of rem0 * r, q1 is that integer and rem1 = 0.
// The test is therefore exact for every n below 2^31 and every i below
// 46344 (s + 3 for the largest s, the lanes past s included).

// All ones in the lanes of iv whose i divides n = nh + nl.
inline uint32x4_t divides_neon(float32x4_t nh, float32x4_t nl, float32x4_t iv)
{
    const float32x4_t coarse = vdupq_n_f32(0x1.8p30F); // C above
    const float32x4_t fine = vdupq_n_f32(0x1.8p23F);   // F above
    float32x4_t r = vrecpeq_f32(iv);
    r = vmulq_f32(r, vrecpsq_f32(iv, r));
    float32x4_t q = vsubq_f32(vfmaq_f32(coarse, nh, r), coarse);
    float32x4_t rem = vaddq_f32(vfmsq_f32(nh, q, iv), nl);
    q = vsubq_f32(vfmaq_f32(fine, rem, r), fine);
    return vceqzq_f32(vfmsq_f32(rem, q, iv));
}

// Eight i a step, in two vectors, so that two chains of dependent steps run
// side by side; a lane that divides adds one to its count (its mask is -1).
[[maybe_unused]] std::int32_t small_divisors_neon(std::uint32_t n, std::uint32_t s)
{
    const float n_high = static_cast<float>(n);
    const float32x4_t nh = vdupq_n_f32(n_high);
    const float32x4_t nl = vdupq_n_f32(
        static_cast<float>(static_cast<std::int64_t>(n) - static_cast<std::int64_t>(n_high)));
    const float32x4_t step = vdupq_n_f32(4.0F);
    const float32x4_t step2 = vdupq_n_f32(8.0F);
    float32x4_t iv = {2.0F, 3.0F, 4.0F, 5.0F};
    float32x4_t jv = vaddq_f32(iv, step);
    uint32x4_t count = vdupq_n_u32(0);
    uint32x4_t count2 = vdupq_n_u32(0);
    std::uint32_t i = 2;
    for (; i + 7 <= s; i += 8) {
        count = vsubq_u32(count, divides_neon(nh, nl, iv));
        count2 = vsubq_u32(count2, divides_neon(nh, nl, jv));
        iv = vaddq_f32(iv, step2);
        jv = vaddq_f32(jv, step2);
    }
    // The last i are tested in full vectors too, and the lanes past s dropped.
    const float32x4_t last = vdupq_n_f32(static_cast<float>(s));
    for (; i <= s; i += 4) {
        uint32x4_t in_range = vcleq_f32(iv, last);
        count = vsubq_u32(count, vandq_u32(divides_neon(nh, nl, iv), in_range));
        iv = vaddq_f32(iv, step);
    }
    return static_cast<std::int32_t>(vaddvq_u32(vaddq_u32(count, count2)));
}

} // namespace
