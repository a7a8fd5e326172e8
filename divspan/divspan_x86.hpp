// divspan's x86 kernels: the trial division of small_divisors_portable,
// eight i a vector with AVX-512 and four with AVX2, in double precision.
// divspan.cpp includes this file on x86 alone, and picks a kernel at run
// time from the features named here.

#pragma once

#include <bit>
#include <cstdint>

#include <immintrin.h>

// The processor features each vector kernel is compiled for, in the target
// attribute's spelling. The same list decides whether this processor runs
// the kernel, so what the compiler may emit and what is checked cannot
// drift apart. Both kernels count lanes with std::popcount, which these
// targets compile to POPCNT.
#define DIVSPAN_AVX512_FEATURES "avx512f,popcnt"
#define DIVSPAN_AVX2_FEATURES "avx2,fma,popcnt"

namespace {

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

} // namespace
