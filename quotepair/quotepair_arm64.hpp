// quotepair's NEON kernels, twins of pair_portable that must agree with it
// byte for byte and in the alternation handed from call to call. NEON is
// part of every AArch64 processor; the carry-less multiply (PMULL) is not,
// so the kernel that uses it is compiled for it alone and chosen only where
// the processor reports it. quotepair.cpp includes this file on AArch64
// alone.

#pragma once

#include <arm_neon.h>

#include <array>
#include <cstddef>
#include <cstdint>

// What the PMULL kernel is compiled for, in the target attribute's spelling
// (GCC 12 takes PMULL's intrinsic only with all of +crypto, clang with
// "crypto"), and what the processor must report for it, as the kernel table
// names it (the HWCAP bit of PMULL).
#if defined(__clang__)
#define QUOTEPAIR_PMULL_TARGET "crypto"
#else
#define QUOTEPAIR_PMULL_TARGET "+crypto"
#endif
#define QUOTEPAIR_PMULL_FEATURES "pmull"

namespace {

// The kernels share the idea of the x86 ones. For 64 input bytes, m is the
// mask of their quotes (bit k for byte k) and p its prefix XOR: bit k is the
// parity of the quotes at 0..k. A quote at k has p_k ^ 1 quotes before it
// among the 64, so with `odd` all ones when the quotes before the 64 bytes
// are odd in number, it opens exactly where p ^ odd has its bit set, and the
// parity after them is odd ^ p_63. Each quote is then replaced in place by
// its pair's byte, and each quote byte doubled while the bytes are written.

// The mask of 64 bytes, from the four vectors of their comparison (all ones
// in a quote's byte). NEON has no byte-to-bit gather, so each byte keeps the
// bit of its place in its group of eight, and three rounds of pairwise
// addition sum each group into one byte of the mask.
inline std::uint64_t mask_neon(uint8x16_t q0, uint8x16_t q1, uint8x16_t q2, uint8x16_t q3)
{
    const uint8x16_t place = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t a = vpaddq_u8(vandq_u8(q0, place), vandq_u8(q1, place));
    uint8x16_t b = vpaddq_u8(vandq_u8(q2, place), vandq_u8(q3, place));
    a = vpaddq_u8(a, b);
    a = vpaddq_u8(a, a);
    return vgetq_lane_u64(vreinterpretq_u64_u8(a), 0);
}

// Prefix XOR by shifts: after the step by 2^j, bit k holds the XOR of the
// bits k - 2^(j+1) + 1 .. k (those that exist); six steps cover 64 bits.
inline std::uint64_t prefix_xor_shifts(std::uint64_t m)
{
    m ^= m << 1;
    m ^= m << 2;
    m ^= m << 4;
    m ^= m << 8;
    m ^= m << 16;
    m ^= m << 32;
    return m;
}

// Prefix XOR by a carry-less multiply by all ones: bit k of the product's
// low half is the XOR of bits 0..k of m.
[[gnu::target(QUOTEPAIR_PMULL_TARGET)]] inline std::uint64_t prefix_xor_pmull(std::uint64_t m)
{
    poly128_t p = vmull_p64(static_cast<poly64_t>(m), static_cast<poly64_t>(~std::uint64_t{0}));
    return vgetq_lane_u64(vreinterpretq_u64_p128(p), 0);
}

// The 16 bytes of x, the quotes among them (all ones) and the openers
// among them as bits 16 j .. 16 j + 15 of `opens`, spread to the bytes of
// `opens_bytes` by a byte lookup: the quotes become '`' where they open,
// '\'' where they close.
inline uint8x16_t mark_neon(uint8x16_t x, uint8x16_t is_quote, uint8x16_t opens_bytes, int j)
{
    static constexpr std::array<std::array<std::uint8_t, 16>, 4> spread = [] {
        std::array<std::array<std::uint8_t, 16>, 4> s{};
        for (std::size_t g = 0; g < 4; g++)
            for (std::size_t k = 0; k < 16; k++)
                s[g][k] = static_cast<std::uint8_t>(2 * g + k / 8);
        return s;
    }();
    const uint8x16_t place = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t index = vld1q_u8(spread[static_cast<std::size_t>(j)].data());
    uint8x16_t is_open = vtstq_u8(vqtbl1q_u8(opens_bytes, index), place);
    uint8x16_t pair = vbslq_u8(is_open, vdupq_n_u8('`'), vdupq_n_u8('\''));
    return vbslq_u8(is_quote, pair, x);
}

// Writes the 16 bytes of t, each quote's byte twice, at o; quotes has bit k
// set for a quote at byte k, and byte h of counts is the number of quotes
// among the bytes 8 h .. 8 h + 7. Each eight bytes go out through a table
// lookup of their row of doubling8 (beside the x86 kernels, which use it
// too), 16 bytes stored of which the row's length counts; returns the end of
// the output.
inline char *widen16_neon(uint8x16_t t, std::uint64_t quotes, std::uint64_t counts, char *o)
{
    uint8x16_t low = vld1q_u8(doubling8[quotes & 0xff].data());
    uint8x16_t high = vld1q_u8(doubling8[(quotes >> 8) & 0xff].data());
    vst1q_u8(reinterpret_cast<std::uint8_t *>(o), vqtbl1q_u8(t, low));
    o += 8 + (counts & 0xff);
    vst1q_u8(reinterpret_cast<std::uint8_t *>(o), vqtbl1q_u8(vextq_u8(t, t, 8), high));
    return o + 8 + ((counts >> 8) & 0xff);
}

// 64 bytes a step; 64 bytes without a quote are stored as they are. The
// prefix XOR is the one thing the two kernels do differently. Writes up to
// 8 bytes past its output (out must hold 2 * n + 64).
template <std::uint64_t (*prefix_xor)(std::uint64_t)>
[[gnu::always_inline]] inline std::size_t pair_neon_with(const char *in, std::size_t n, char *out,
                                                         bool *opening)
{
    const uint8x16_t quote = vdupq_n_u8('"');
    std::uint64_t odd = *opening ? 0 : ~std::uint64_t{0};
    char *o = out;
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) {
        const auto *p = reinterpret_cast<const std::uint8_t *>(in + i);
        uint8x16x4_t x = vld1q_u8_x4(p);
        uint8x16_t q0 = vceqq_u8(x.val[0], quote);
        uint8x16_t q1 = vceqq_u8(x.val[1], quote);
        uint8x16_t q2 = vceqq_u8(x.val[2], quote);
        uint8x16_t q3 = vceqq_u8(x.val[3], quote);
        std::uint64_t m = mask_neon(q0, q1, q2, q3);
        if (m == 0) {
            vst1q_u8_x4(reinterpret_cast<std::uint8_t *>(o), x);
            o += 64;
            continue;
        }
        std::uint64_t prefix = prefix_xor(m);
        std::uint64_t opens = m & (prefix ^ odd);
        odd ^= 0 - (prefix >> 63);
        uint8x16_t opens_bytes = vreinterpretq_u8_u64(vdupq_n_u64(opens));
        // Byte g of counts is the number of quotes among the bytes 8 g .. 8 g + 7.
        std::uint64_t counts = vget_lane_u64(vreinterpret_u64_u8(vcnt_u8(vcreate_u8(m))), 0);
        o = widen16_neon(mark_neon(x.val[0], q0, opens_bytes, 0), m, counts, o);
        o = widen16_neon(mark_neon(x.val[1], q1, opens_bytes, 1), m >> 16, counts >> 16, o);
        o = widen16_neon(mark_neon(x.val[2], q2, opens_bytes, 2), m >> 32, counts >> 32, o);
        o = widen16_neon(mark_neon(x.val[3], q3, opens_bytes, 3), m >> 48, counts >> 48, o);
    }
    *opening = odd == 0;
    return static_cast<std::size_t>(o - out) + pair_portable(in + i, n - i, o, opening);
}

[[maybe_unused]] std::size_t pair_neon(const char *in, std::size_t n, char *out, bool *opening)
{
    return pair_neon_with<prefix_xor_shifts>(in, n, out, opening);
}

[[gnu::target(QUOTEPAIR_PMULL_TARGET), maybe_unused]] std::size_t
pair_pmull(const char *in, std::size_t n, char *out, bool *opening)
{
    return pair_neon_with<prefix_xor_pmull>(in, n, out, opening);
}

} // namespace
