// swapcount's ARM64 kernels: the reader, the ranking and the merge with
// NEON (Advanced SIMD), each the twin of a portable kernel in swapcount.cpp
// that it must agree with exactly. Every AArch64 processor has NEON, so
// these need no check at run time. swapcount.cpp includes this file at its
// end, on ARM64 alone.
//
// NEON's vectors hold four 32-bit lanes. It has no bit mask of a compare
// (x86's movemask) and no compress store: a shift-and-narrow turns a byte
// compare into four bits a byte, and byte lookups (TBL) driven by small
// tables put lanes where they belong.

#include <arm_neon.h>

namespace {

// ---- Reading numbers

// A byte compare's result as four bits a byte, byte i in bits 4i to 4i + 3:
// each 16-bit pair of all-ones or all-zero bytes, shifted right by four and
// narrowed, keeps the top half of the first byte and the bottom half of the
// second.
std::uint64_t nibble_mask(uint8x16_t m)
{
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(m), 4)), 0);
}

// The value of a token whose digits are the bytes of digits (each 0 to 9,
// other bytes 0) ending before byte end of the 16 (1 to 16), with at most
// ten digits, so that bytes end - 16 .. end - 11 hold none. One lookup, its
// control a 16-byte window slid over a table by end, moves them to the last
// bytes of the register with zeros before them (an index of 0xff gives 0).
// Then widening multiplies and pairwise adds join neighbours into 2-, 4- and
// 8-digit values, each lane below its width (99 * 100 + 99 in 16 bits,
// 9999 * 10000 + 9999 in 32): the top eight digits, of which only the last
// two can be set, and the last eight.
std::uint64_t token_magnitude(uint8x16_t digits, std::size_t end)
{
    alignas(16) static constexpr std::uint8_t slide[32] = {
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0,    1,    2,    3,    4,    5,
        6,    7,    8,    9,    10,   11,   12,   13,   14,   15};
    static constexpr std::uint8_t tens_bytes[16] = {10, 1, 10, 1, 10, 1, 10, 1,
                                                    10, 1, 10, 1, 10, 1, 10, 1};
    static constexpr std::uint16_t hundreds_words[8] = {100, 1, 100, 1, 100, 1, 100, 1};
    static constexpr std::uint32_t ten_thousands_words[4] = {10000, 1, 10000, 1};
    const uint8x16_t aligned = vqtbl1q_u8(digits, vld1q_u8(slide + end));
    const uint8x16_t tens = vld1q_u8(tens_bytes);
    const uint16x8_t pairs =
        vpaddq_u16(vmull_u8(vget_low_u8(aligned), vget_low_u8(tens)), vmull_high_u8(aligned, tens));
    const uint32x4_t quads = vpaddlq_u16(vmulq_u16(pairs, vld1q_u16(hundreds_words)));
    const uint64x2_t eights = vpaddlq_u32(vmulq_u32(quads, vld1q_u32(ten_thousands_words)));
    return vgetq_lane_u64(eights, 0) * 100000000 + vgetq_lane_u64(eights, 1);
}

// saturate() without a branch on the sign, which is random in random data:
// the magnitude is capped at 2^31 - 1, or 2^31 for a minus, and negated
// (XOR with all ones, then one added back) under a minus; so the same value.
std::int32_t saturate_signed(std::uint64_t magnitude, bool negative)
{
    const std::uint64_t most = (std::uint64_t{1} << 31) - 1 + negative;
    const std::uint64_t sign = 0 - static_cast<std::uint64_t>(negative);
    const std::uint64_t m = std::min(magnitude, most);
    return static_cast<std::int32_t>(static_cast<std::int64_t>((m ^ sign) - sign));
}

// The NEON parse of the common token at p, for scan_neon's rare cases (a
// token that its 16 bytes do not hold whole, say): as its usual path, with
// the token at the start of its own 16 bytes.
std::size_t parse_neon(const char *p, std::int32_t *value)
{
    const uint8x16_t d =
        vsubq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t *>(p)), vdupq_n_u8('0'));
    const uint8x16_t is_digit = vcltq_u8(d, vdupq_n_u8(10));
    const auto first = static_cast<unsigned char>(*p);
    const std::uint64_t signed_ = first == '+' || first == '-';
    const std::uint64_t digit_bits = nibble_mask(is_digit) | (0xf * signed_);
    const auto run = static_cast<std::size_t>(std::countr_one(digit_bits)) / 4;
    const std::size_t digits = run - signed_;
    if (digits == 0 || digits > 10)
        return 0;
    *value = saturate_signed(token_magnitude(vandq_u8(d, is_digit), run), first == '-');
    return run;
}

// The NEON reader: the loop of scan_with, with the spaces before a token
// and the token itself found in one 16-byte load. From p, the leading
// spaces are skip bytes; the token starts at p + skip, and its run of
// digits (a sign counted as a digit) ends at the first clear bit of the
// digit mask from there. When the spaces stop before limit and the run ends
// inside the 16 bytes with 1 to 10 digits, the token is whole in them and
// is valued as parse_neon does, from the same load: the bytes before the
// token are spaces and its sign, not digits, so masking by the digit mask
// zeroes them. Anything else (spaces up to limit or past the load, a token
// that may go on past it, a sign without digits, a byte that is no token)
// takes one step of scan_with's loop as it stands. So the two stop at the
// same place with the same values. Nothing is read past p + 16 while
// p < limit, within the room the caller leaves.
const char *scan_neon(const char *p, const char *limit, std::int32_t *dest, std::size_t n,
                      std::size_t *got)
{
    std::size_t g = *got;
    while (g < n && p < limit) {
        const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t *>(p));
        const uint8x16_t d = vsubq_u8(bytes, vdupq_n_u8('0'));
        const uint8x16_t is_digit = vcltq_u8(d, vdupq_n_u8(10));
        const uint8x16_t space =
            vorrq_u8(vceqq_u8(bytes, vdupq_n_u8(' ')),
                     vcltq_u8(vsubq_u8(bytes, vdupq_n_u8('\t')), vdupq_n_u8(5)));
        const auto skip = static_cast<std::size_t>(std::countr_one(nibble_mask(space))) / 4;
        const std::size_t at = skip & 15; // skip is 16 only on the step below
        const auto first = static_cast<unsigned char>(p[at]);
        const std::uint64_t signed_ = first == '+' || first == '-';
        const std::uint64_t digit_bits = (nibble_mask(is_digit) >> (4 * at)) | (0xf * signed_);
        const auto run = static_cast<std::size_t>(std::countr_one(digit_bits)) / 4;
        const std::size_t digits = run - signed_;
        if (skip + run >= 16 || skip >= static_cast<std::size_t>(limit - p) || digits - 1 >= 10) {
            while (p < limit && is_space(static_cast<unsigned char>(*p)))
                p++;
            if (p == limit)
                break;
            const std::size_t whole = parse_neon(p, dest + g);
            if (whole == 0)
                break;
            g++;
            p += whole;
            continue;
        }
        dest[g++] =
            saturate_signed(token_magnitude(vandq_u8(d, is_digit), skip + run), first == '-');
        p += skip + run;
    }
    *got = g;
    return p;
}

// ---- Ranking short sequences

// Ranking and counting take the values in blocks of four lanes; the last
// block is filled up with INT32_MAX. A filler stands after every value, and
// no value is above it, so it is never the greater of a pair in order
// before a smaller one: it adds nothing to any count. Returns the blocks.
std::size_t load_blocks(const std::int32_t *v, std::size_t n, int32x4_t *x)
{
    const std::size_t full = n / 4;
    for (std::size_t q = 0; q < full; q++)
        x[q] = vld1q_s32(v + 4 * q);
    if (n % 4 == 0)
        return full;
    std::int32_t last[4] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    for (std::size_t k = 0; k < n % 4; k++)
        last[k] = v[4 * full + k];
    x[full] = vld1q_s32(last);
    return full + 1;
}

// Within a block y, the pairs with its lane j: the lanes before j gain B
// where they are above it, the lanes after j gain G where it is above them.
template <int j> void within_block(int32x4_t y, int32x4_t *b, int32x4_t *g)
{
    static constexpr std::int32_t lane_numbers[4] = {0, 1, 2, 3};
    const int32x4_t lane = vld1q_s32(lane_numbers);
    const int32x4_t value = vdupq_laneq_s32(y, j);
    const uint32x4_t before_j = vcltq_s32(lane, vdupq_n_s32(j));
    const uint32x4_t after_j = vcgtq_s32(lane, vdupq_n_s32(j));
    *b = vsubq_s32(*b, vreinterpretq_s32_u32(vandq_u32(before_j, vcgtq_s32(y, value))));
    *g = vsubq_s32(*g, vreinterpretq_s32_u32(vandq_u32(after_j, vcgtq_s32(value, y))));
}

// The ranking, with the sums of swapcount.cpp's rank_portable: B_i, the
// j > i with v_j < v_i, and G_i, the j < i with v_j > v_i; v_i's place in a
// stable sort is i - G_i + B_i. A compare gives -1 where it holds, so
// subtracting it counts.
//
// Each pair of blocks p < q is compared once, in four compares: block p
// against block q turned by r = 0..3 lanes, whose lane l holds q's value
// (l + r) mod 4. Every pair of a lane of p and a lane of q meets in exactly
// one of the four, always with p's value first: its compare adds to B of
// p's lane l, kept per block, and to G of q's lane (l + r) mod 4, kept per
// turn r and turned back by r once all p are done. The pairs within a block
// are compared against each of its values in turn, lane masks keeping B to
// the lanes before that value and G to the lanes after it, as rank_avx2
// does. The places are a permutation of 0..n - 1, as in rank_portable, and
// the values are written straight to them; the fillers' places are not used.
// Each lane's sums stay below 64. With four lanes, a compare costs twice
// AVX2's, and the merge sorts in blocks of 32 rather than 64: on the
// processor models, 5% faster on Neoverse V2 and the same on N1, for one
// case of 200,000 values.
std::int64_t rank_neon(std::int32_t *v, std::size_t n)
{
    constexpr std::size_t blocks_max = rank_limit / 4;
    int32x4_t x[blocks_max];
    int32x4_t smaller_after[blocks_max];
    int32x4_t greater_before[blocks_max];
    const std::size_t blocks = load_blocks(v, n, x);
    static constexpr std::int32_t lane_numbers[4] = {0, 1, 2, 3};
    const int32x4_t lane = vld1q_s32(lane_numbers);
    for (std::size_t q = 0; q < blocks; q++) {
        const int32x4_t y = x[q];
        const int32x4_t y1 = vextq_s32(y, y, 1);
        const int32x4_t y2 = vextq_s32(y, y, 2);
        const int32x4_t y3 = vextq_s32(y, y, 3);
        int32x4_t g0 = vdupq_n_s32(0);
        int32x4_t g1 = g0;
        int32x4_t g2 = g0;
        int32x4_t g3 = g0;
        for (std::size_t p = 0; p < q; p++) {
            const int32x4_t m0 = vreinterpretq_s32_u32(vcgtq_s32(x[p], y));
            const int32x4_t m1 = vreinterpretq_s32_u32(vcgtq_s32(x[p], y1));
            const int32x4_t m2 = vreinterpretq_s32_u32(vcgtq_s32(x[p], y2));
            const int32x4_t m3 = vreinterpretq_s32_u32(vcgtq_s32(x[p], y3));
            smaller_after[p] =
                vsubq_s32(smaller_after[p], vaddq_s32(vaddq_s32(m0, m1), vaddq_s32(m2, m3)));
            g0 = vsubq_s32(g0, m0);
            g1 = vsubq_s32(g1, m1);
            g2 = vsubq_s32(g2, m2);
            g3 = vsubq_s32(g3, m3);
        }
        // Turned back: lane l of g_r belongs to q's lane (l + r) mod 4.
        int32x4_t g = vaddq_s32(vaddq_s32(g0, vextq_s32(g1, g1, 3)),
                                vaddq_s32(vextq_s32(g2, g2, 2), vextq_s32(g3, g3, 1)));
        int32x4_t b = vdupq_n_s32(0);
        within_block<0>(y, &b, &g);
        within_block<1>(y, &b, &g);
        within_block<2>(y, &b, &g);
        within_block<3>(y, &b, &g);
        smaller_after[q] = b;
        greater_before[q] = g;
    }
    alignas(16) std::int32_t in[rank_limit];
    alignas(16) std::int32_t place[rank_limit];
    int32x4_t pairs = vdupq_n_s32(0);
    for (std::size_t q = 0; q < blocks; q++) {
        pairs = vaddq_s32(pairs, smaller_after[q]);
        const int32x4_t at =
            vaddq_s32(vaddq_s32(lane, vdupq_n_s32(static_cast<std::int32_t>(4 * q))),
                      vsubq_s32(smaller_after[q], greater_before[q]));
        vst1q_s32(in + 4 * q, x[q]);
        vst1q_s32(place + 4 * q, at);
    }
    for (std::size_t i = 0; i < n; i++)
        v[place[i]] = in[i];
    return vaddvq_s32(pairs); // at most 64 * 63 / 2
}

// The pairs of blocks p < q of a sequence of up to rank_limit values, q by
// q: a sequence of b blocks compares the first b (b - 1) / 2.
struct block_pair {
    std::uint8_t p, q;
};
struct block_pair_list {
    block_pair at[rank_limit / 4 * (rank_limit / 4 - 1) / 2];
};
constexpr block_pair_list block_pairs = [] {
    block_pair_list list{};
    std::size_t k = 0;
    for (std::size_t q = 1; q < rank_limit / 4; q++)
        for (std::size_t p = 0; p < q; p++)
            list.at[k++] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(q)};
    return list;
}();

// The count alone, from rank_neon's compares: with no lane's B or G to keep
// apart, each pair of blocks adds its four compares into four sums, one per
// turn, so that four chains of adds run side by side; and the pairs of
// blocks are one list, so that one loop, whose end the processor predicts,
// runs through them all rather than a loop per block whose length changes.
// Within a block, q turned by one lane (lane l holds value l + 1 mod 4)
// pairs lanes 0-1, 1-2 and 2-3 in order and, in lane 3, the pair 0-3 the
// other way round, so that lane's compare is taken reversed; turned by two,
// lanes 0 and 1 pair 0-2 and 1-3. Each of the six pairs is counted once.
// Each lane of each sum counts at most 64 * 63 / 2 pairs.
std::int64_t count_neon(std::int32_t *v, std::size_t n)
{
    constexpr std::size_t blocks_max = rank_limit / 4;
    int32x4_t x[blocks_max];
    int32x4_t turned[blocks_max][4];
    static constexpr std::uint32_t first_three[4] = {~0U, ~0U, ~0U, 0};
    static constexpr std::uint32_t first_two[4] = {~0U, ~0U, 0, 0};
    const uint32x4_t lanes_012 = vld1q_u32(first_three);
    const uint32x4_t lanes_01 = vld1q_u32(first_two);
    const std::size_t blocks = load_blocks(v, n, x);
    int32x4_t sum0 = vdupq_n_s32(0);
    int32x4_t sum1 = sum0;
    int32x4_t sum2 = sum0;
    int32x4_t sum3 = sum0;
    for (std::size_t q = 0; q < blocks; q++) {
        const int32x4_t y = x[q];
        const int32x4_t y1 = vextq_s32(y, y, 1);
        const int32x4_t y2 = vextq_s32(y, y, 2);
        turned[q][0] = y;
        turned[q][1] = y1;
        turned[q][2] = y2;
        turned[q][3] = vextq_s32(y, y, 3);
        const uint32x4_t next = vbslq_u32(lanes_012, vcgtq_s32(y, y1), vcgtq_s32(y1, y));
        const uint32x4_t second = vandq_u32(lanes_01, vcgtq_s32(y, y2));
        sum0 = vsubq_s32(sum0, vreinterpretq_s32_u32(next));
        sum1 = vsubq_s32(sum1, vreinterpretq_s32_u32(second));
    }
    const std::size_t pairs_of_blocks = blocks < 2 ? 0 : blocks * (blocks - 1) / 2;
    for (std::size_t k = 0; k < pairs_of_blocks; k++) {
        const int32x4_t xp = turned[block_pairs.at[k].p][0];
        const int32x4_t *y = turned[block_pairs.at[k].q];
        sum0 = vsubq_s32(sum0, vreinterpretq_s32_u32(vcgtq_s32(xp, y[0])));
        sum1 = vsubq_s32(sum1, vreinterpretq_s32_u32(vcgtq_s32(xp, y[1])));
        sum2 = vsubq_s32(sum2, vreinterpretq_s32_u32(vcgtq_s32(xp, y[2])));
        sum3 = vsubq_s32(sum3, vreinterpretq_s32_u32(vcgtq_s32(xp, y[3])));
    }
    return vaddvq_s32(vaddq_s32(vaddq_s32(sum0, sum1), vaddq_s32(sum2, sum3)));
}

// ---- Merging long sequences

// The merge four values a step at each end of each half, in windows: the
// next four values of each run. The next four of the merge are the four
// first of the window's eight (they come from at most the next four of each
// run), and which they are follows from the sixteen compares of a left
// value with a right one. At the front, right value r_b (b = 0..3) has
// before it the left values a with l_a <= r_b (of equal values the left
// one comes first) and the right values before it: its place in the window
// is P_b = b + 4 - g_b, g_b the left values above it, and it goes out now
// when P_b < 4. Those places, as bits of a pattern, pick a table entry: the
// byte lookup that writes the four in order, how many right values go, and
// what they count. A right value that goes has every left value before the
// window before it (they went out first), and every left value after the
// window after it (else the window's four left values, all at or below it,
// would go first); so it stands in the wrong order with the left values not
// yet taken by the front, less those of the window at or below it:
// (left_end - i) - (P_b - b). Summed over the k that go, in places forming
// the pattern: k (left_end - i) + k (k - 1) / 2 - (the pattern's places).
//
// The back is the mirror: from the top, left value l_a has after it the
// left values above a and the right values r_b >= l_a, its place from the
// top Q_a = 7 - a - t_a, t_a the right values below it; it goes when
// Q_a < 4, and it counts the right values not yet taken by the back, less
// those of the window at or above it: (je - right_begin) - 4 + t_a, summed
// k (je - right_begin) + k (k - 1) / 2 - (the pattern's places) again.
//
// These are merge_step's counts, four steps at once, so merge_from takes
// over from where the windows stop, as from the portable merge's steps. The
// windows at the two ends of a half stay apart while each run has eight
// values left or more.
struct window_step {
    alignas(
        16) std::uint8_t control[16]; // bytes of the window's left lanes (0-15) and right (16-31)
    std::int64_t taken;               // values taken from the run counted
    std::int64_t count;               // k (k - 1) / 2 less the pattern's places
};
struct window_steps {
    window_step at[16];
};

// The table for one end: bit s of the pattern is set when the s-th value to
// go out (from the bottom at the front, from the top at the back) is one of
// the counted run's (the right run at the front, the left at the back).
template <bool back> constexpr window_steps make_window_steps()
{
    window_steps steps{};
    for (unsigned pattern = 0; pattern < 16; pattern++) {
        window_step &step = steps.at[pattern];
        std::int64_t k = 0;
        std::int64_t places = 0;
        for (unsigned s = 0; s < 4; s++) {
            const bool counted = (pattern >> s & 1) != 0;
            const auto before = static_cast<unsigned>(k); // counted values among slots 0..s - 1
            // The lane of the window that slot s takes, and where it is written.
            unsigned byte = 0;
            unsigned slot = s;
            if constexpr (back) {
                byte = counted ? 4 * (3 - before) : 16 + 4 * (3 - (s - before));
                slot = 3 - s;
            } else {
                byte = counted ? 16 + 4 * before : 4 * (s - before);
            }
            for (unsigned c = 0; c < 4; c++)
                step.control[4 * slot + c] = static_cast<std::uint8_t>(byte + c);
            if (counted) {
                places += s;
                k++;
            }
        }
        step.taken = k;
        step.count = k * (k - 1) / 2 - places;
    }
    return steps;
}
constexpr window_steps front_steps = make_window_steps<false>();
constexpr window_steps back_steps = make_window_steps<true>();

// Whether both ends of a half have whole windows apart: eight values in
// each run.
bool windows_room(const merge_state &m)
{
    return m.ie - m.i >= 8 && m.je - m.j >= 8;
}

// The pattern of a window's places: bit P of each lane's base, 1 << (P0 + c)
// for lane c, shifted by the lane's negated count (a negative shift shifts
// right), is the bit of its place; places are distinct, so the lanes' sum
// has a bit for each, and the places 0 to 3, those that go now, are its
// last four bits.
std::uint32_t window_places(uint32x4_t base, int32x4_t negated_count)
{
    return vaddvq_u32(vshlq_u32(base, negated_count)) & 15;
}

// Four values at each end of a half.
[[gnu::always_inline]] inline void merge_windows(const std::int32_t *from, merge_state *m,
                                                 std::int32_t *to)
{
    static constexpr std::uint32_t front_base[4] = {1 << 4, 1 << 5, 1 << 6, 1 << 7};
    static constexpr std::uint32_t back_base[4] = {1 << 7, 1 << 6, 1 << 5, 1 << 4};
    // The front: g_b negated, summed from each left value's compare.
    {
        uint8x16x2_t window;
        window.val[0] = vld1q_u8(reinterpret_cast<const std::uint8_t *>(from + m->i));
        window.val[1] = vld1q_u8(reinterpret_cast<const std::uint8_t *>(from + m->j));
        const int32x4_t l = vreinterpretq_s32_u8(window.val[0]);
        const int32x4_t r = vreinterpretq_s32_u8(window.val[1]);
        const int32x4_t g =
            vaddq_s32(vaddq_s32(vreinterpretq_s32_u32(vcgtq_s32(vdupq_laneq_s32(l, 0), r)),
                                vreinterpretq_s32_u32(vcgtq_s32(vdupq_laneq_s32(l, 1), r))),
                      vaddq_s32(vreinterpretq_s32_u32(vcgtq_s32(vdupq_laneq_s32(l, 2), r)),
                                vreinterpretq_s32_u32(vcgtq_s32(vdupq_laneq_s32(l, 3), r))));
        const window_step &step = front_steps.at[window_places(vld1q_u32(front_base), g)];
        vst1q_u8(reinterpret_cast<std::uint8_t *>(to + m->k),
                 vqtbl2q_u8(window, vld1q_u8(step.control)));
        m->pairs += step.taken * static_cast<std::int64_t>(m->left_end - m->i) + step.count;
        m->i += 4 - static_cast<std::size_t>(step.taken);
        m->j += static_cast<std::size_t>(step.taken);
        m->k += 4;
    }
    // The back: t_a negated, summed from each right value's compare.
    {
        uint8x16x2_t window;
        window.val[0] = vld1q_u8(reinterpret_cast<const std::uint8_t *>(from + m->ie - 4));
        window.val[1] = vld1q_u8(reinterpret_cast<const std::uint8_t *>(from + m->je - 4));
        const int32x4_t l = vreinterpretq_s32_u8(window.val[0]);
        const int32x4_t r = vreinterpretq_s32_u8(window.val[1]);
        const int32x4_t t =
            vaddq_s32(vaddq_s32(vreinterpretq_s32_u32(vcgtq_s32(l, vdupq_laneq_s32(r, 0))),
                                vreinterpretq_s32_u32(vcgtq_s32(l, vdupq_laneq_s32(r, 1)))),
                      vaddq_s32(vreinterpretq_s32_u32(vcgtq_s32(l, vdupq_laneq_s32(r, 2))),
                                vreinterpretq_s32_u32(vcgtq_s32(l, vdupq_laneq_s32(r, 3)))));
        const window_step &step = back_steps.at[window_places(vld1q_u32(back_base), t)];
        m->ke -= 4;
        vst1q_u8(reinterpret_cast<std::uint8_t *>(to + m->ke),
                 vqtbl2q_u8(window, vld1q_u8(step.control)));
        m->pairs += step.taken * static_cast<std::int64_t>(m->je - m->right_begin) + step.count;
        m->ie -= static_cast<std::size_t>(step.taken);
        m->je -= 4 - static_cast<std::size_t>(step.taken);
    }
}

// As merge_pair_portable, cut in two halves merged side by side, each from
// both ends: four chains, each a window at a time, then merge_from for what
// is left when the windows no longer fit.
std::int64_t merge_pair_neon(const std::int32_t *from, std::size_t lo, std::size_t mid,
                             std::size_t hi, std::int32_t *to, std::uint32_t /*base*/)
{
    std::int64_t pairs = 0;
    auto [first, second] = split_merge(from, lo, mid, hi, &pairs);
    while (windows_room(first) && windows_room(second)) {
        merge_windows(from, &first, to);
        merge_windows(from, &second, to);
    }
    while (windows_room(first))
        merge_windows(from, &first, to);
    while (windows_room(second))
        merge_windows(from, &second, to);
    return pairs + merge_from(from, first, to) + merge_from(from, second, to);
}

} // namespace
