// quotepair's x86 kernels, twins of pair_portable that must agree with it
// byte for byte and in the alternation handed from call to call: 64 bytes a
// step with AVX-512, 32 with AVX2. quotepair.cpp includes this file on x86
// alone, after the doubling table the kernels share with the NEON ones.

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

namespace {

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

} // namespace
