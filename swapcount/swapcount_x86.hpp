// swapcount's x86 kernels: the reader, the ranking, the split and the merge
// with SSE4.1, AVX2 and AVX-512, each the twin of a portable kernel in swapcount.cpp that
// it must agree with exactly. swapcount.cpp includes this file at its end,
// on x86 alone, and picks among the kernels at run time by the features
// named beside each (SWAPCOUNT_SCAN_SSE41_FEATURES and the like), the same list that
// the kernel is compiled for. GCC's avx2 and avx512f targets switch on
// POPCNT, and std::popcount compiles to it, so it is named where it is used.

// GCC 12 takes the undefined source register inside its own unmasked
// AVX-512 intrinsics for an uninitialized variable and warns about its own
// header; the warning is silenced around the functions that inline them.
#if defined(__GNUC__) && !defined(__clang__)
#define SWAPCOUNT_HEADER_WARNINGS_OFF                                                              \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")     \
        _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#define SWAPCOUNT_HEADER_WARNINGS_ON _Pragma("GCC diagnostic pop")
#else
#define SWAPCOUNT_HEADER_WARNINGS_OFF
#define SWAPCOUNT_HEADER_WARNINGS_ON
#endif

namespace {

// ---- Reading numbers

// The SSE4.1 parse: the token's 16 bytes in one register. Digits are the
// bytes whose value minus '0' is below 10; their run, the sign counted, ends
// at the first zero bit of the mask. One byte shuffle, its control a 16-byte
// window slid over a table by the run's length, moves the digits to the end
// of the register with zeros before them (the sign, already zeroed, and
// whatever followed the token fall outside the window); then multiply-adds
// join neighbours into 2-, 4- and 8-digit values, each lane below its width:
// the last eight digits and the (at most two) before them.
#define SWAPCOUNT_SCAN_SSE41_FEATURES "sse4.1,popcnt"

[[gnu::target(SWAPCOUNT_SCAN_SSE41_FEATURES)]] std::size_t parse_sse41(const char *p,
                                                                       std::int32_t *value)
{
    alignas(16) static constexpr std::uint8_t slide[32] = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0,    1,    2,    3,    4,    5,
        6,    7,    8,    9,    10,   11,   12,   13,   14,   15};
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i tens = _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1);
    const __m128i hundreds = _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1);
    const __m128i ten_thousands = _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1);
    __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), zero);
    __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    auto first = static_cast<unsigned char>(*p);
    unsigned signed_ = first == '+' || first == '-';
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(is_digit)) | signed_;
    int run = std::countr_zero(~mask);
    int digits = run - static_cast<int>(signed_);
    if (digits == 0 || digits > 10)
        return 0;
    __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i *>(slide + run));
    __m128i aligned = _mm_shuffle_epi8(_mm_and_si128(d, is_digit), window);
    __m128i quads = _mm_madd_epi16(_mm_maddubs_epi16(aligned, tens), hundreds);
    __m128i eights = _mm_madd_epi16(_mm_packus_epi32(quads, quads), ten_thousands);
    auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights)));
    auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1)));
    *value = saturate(static_cast<std::int64_t>(high * 100000000 + low), first == '-');
    return static_cast<std::size_t>(run);
}

// Aligned to a cache line: where the link happened to put its loop decided
// 2.5% of the time of 100,000 short cases with AVX2 (55.2 against 53.8 ms).
[[gnu::target(SWAPCOUNT_SCAN_SSE41_FEATURES), gnu::aligned(64)]] const char *
scan_sse41(const char *p, const char *limit, std::int32_t *dest, std::size_t n, std::size_t *got)
{
    return scan_with<parse_sse41>(p, limit, dest, n, got);
}

#define SWAPCOUNT_SCAN_AVX512_FEATURES                                                             \
    "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt,sse4.1"

// The AVX-512 reader: 64 bytes at a time, with no chain from one token to
// the next. The chunk's bytes become bit masks of digits, spaces, signs and
// minus signs. It is taken whole only when every byte is one of those and
// every sign is followed by a digit; then each digit run is a token, its
// sign the byte before it. A run that enters the chunk was taken by the one
// before (skip, below, steps over its digits); the runs starting in the
// chunk are those ending in it, and perhaps one more that ends in the next
// 64 bytes.
//
// The runs' first and last positions, compressed from the masks into byte
// lists, steer a byte permute over the two 64-byte registers: byte b of a
// 16-byte lane takes the byte at last - 15 + b, or zero where that is before
// the run's first digit. So each lane holds one number's digits, right
// aligned with zeros before them, four numbers to a register, and the same
// multiply-adds as in scan_sse41 give the top eight digits and the last
// eight. A run of more than ten digits would not fit that; a chunk with one,
// or with any other byte, goes to scan_sse41, which takes tokens as far as
// it can.
//
// Eight values at a time in 64-bit lanes: at most ten digits make less than
// 10^10, saturated to 2^31 before the sign is applied, as saturate() does.

// Four tokens of a chunk, one to a 16-byte lane, as four-digit groups (see
// scan_avx512); byte b of pick, in lane l, holds token l's place in the
// position lists.
[[gnu::target(SWAPCOUNT_SCAN_AVX512_FEATURES)]] __m512i
token_quads(__m512i a_digits, __m512i b_digits, __m512i first, __m512i last, __m512i pick)
{
    // Byte b of each 16-byte lane: b - 15, added to the run's last position.
    const __m512i back =
        _mm512_set_epi8(0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, 0, -1,
                        -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, 0, -1, -2, -3,
                        -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, 0, -1, -2, -3, -4, -5,
                        -6, -7, -8, -9, -10, -11, -12, -13, -14, -15);
    const __m512i tens = _mm512_set1_epi16(0x010a);         // bytes 10, 1
    const __m512i hundreds = _mm512_set1_epi32(0x00010064); // words 100, 1
    __m512i from = _mm512_add_epi8(_mm512_permutexvar_epi8(pick, last), back);
    __mmask64 in_run = _mm512_cmpge_epi8_mask(from, _mm512_permutexvar_epi8(pick, first));
    __m512i d = _mm512_maskz_permutex2var_epi8(in_run, a_digits, from, b_digits);
    return _mm512_madd_epi16(_mm512_maddubs_epi16(d, tens), hundreds);
}

SWAPCOUNT_HEADER_WARNINGS_OFF
[[gnu::target(SWAPCOUNT_SCAN_AVX512_FEATURES)]] const char *
scan_avx512(const char *p, const char *limit, std::int32_t *dest, std::size_t n, std::size_t *got)
{
    const __m512i zero = _mm512_set1_epi8('0');
    const __m512i nine = _mm512_set1_epi8(9);
    const __m512i iota = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i ten_thousands = _mm512_set1_epi32(0x00012710); // words 10000, 1
    // Tokens 0 to 3, one to a lane, for token_quads; four more is tokens 4 to 7.
    const __m512i first_four =
        _mm512_set_epi8(3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                        2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i four = _mm512_set1_epi8(4);
    // The low halves of the values, tokens k to k + 7 in order.
    const __m512i in_order = _mm512_setr_epi32(0, 4, 8, 12, 2, 6, 10, 14, 0, 0, 0, 0, 0, 0, 0, 0);
    std::size_t g = *got;
    // What a chunk leaves to the next: the digits that finish a run it took,
    // and a sign in its last byte, of a run that starts in the next. With
    // those carried, each chunk starts 64 bytes after the last, so no chunk
    // waits on its predecessor's masks.
    unsigned skip = 0;
    std::uint64_t sign_before = 0;
    std::uint64_t minus_before = 0;
    // The chunk and the 64 bytes after it lie before limit + 32, the end.
    // Each chunk's second half is the next chunk: its bytes and digits are
    // carried over too, and loaded afresh only after a detour.
    if (limit - p < 96)
        return scan_sse41(p, limit, dest, n, got);
    __m512i a = _mm512_loadu_si512(p);
    __m512i a_digits = _mm512_sub_epi8(a, zero);
    std::uint64_t digit = _mm512_cmple_epu8_mask(a_digits, nine);
    // A chunk the loop cannot take leaves it for scan_sse41, out here so
    // that the loop itself makes no call and keeps its constants in
    // registers.
    for (;;) {
        bool detour = false;
        while (g < n && limit - p >= 96) {
            __m512i b = _mm512_loadu_si512(p + 64);
            __m512i b_digits = _mm512_sub_epi8(b, zero);
            std::uint64_t next_digit = _mm512_cmple_epu8_mask(b_digits, nine);
            std::uint64_t space = _mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8(' ')) |
                                  _mm512_cmple_epu8_mask(_mm512_sub_epi8(a, _mm512_set1_epi8('\t')),
                                                         _mm512_set1_epi8(4));
            std::uint64_t minus = _mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8('-'));
            std::uint64_t sign = minus | _mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8('+'));
            std::uint64_t digit_follows = (digit >> 1) | (next_digit << 63);
            std::uint64_t own = digit & (~std::uint64_t{0} << skip); // the runs starting here
            std::uint64_t firsts_mask = own & ~(own << 1);
            std::uint64_t lasts_mask = own & ~digit_follows;
            auto count = static_cast<std::size_t>(std::popcount(firsts_mask));
            auto closed = static_cast<std::size_t>(std::popcount(lasts_mask));
            // The run open at the chunk's end goes on through the next digits.
            auto tail = static_cast<unsigned>(std::countr_one(next_digit));
            __m512i first = _mm512_maskz_compress_epi8(firsts_mask, iota);
            __m512i last =
                _mm512_mask_set1_epi8(_mm512_maskz_compress_epi8(lasts_mask, iota),
                                      std::uint64_t{1} << closed, static_cast<char>(63 + tail));
            // Any other byte, a sign without its digits, or a run of more than
            // ten digits (lengths minus one above nine) sends the chunk on.
            if ((~(digit | space | sign) | (sign & ~digit_follows)) != 0 || tail == 64 ||
                _mm512_mask_cmpgt_epu8_mask(
                    _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count)),
                    _mm512_sub_epi8(last, first), nine) != 0) {
                detour = true;
                break;
            }
            std::uint64_t negative = _pext_u64((minus << 1) | minus_before, firsts_mask);
            std::size_t take = std::min(count, n - g);
            __m512i pick = first_four;
            for (std::size_t k = 0; k < take; k += 8) {
                // Packing two sets of four interleaves them: each lane's 64-bit
                // halves hold tokens k + l and k + 4 + l.
                __m512i eights = _mm512_madd_epi16(
                    _mm512_packus_epi32(
                        token_quads(a_digits, b_digits, first, last, pick),
                        token_quads(a_digits, b_digits, first, last, _mm512_add_epi8(pick, four))),
                    ten_thousands);
                pick = _mm512_add_epi8(pick, _mm512_add_epi8(four, four));
                __m512i magnitude =
                    _mm512_add_epi64(_mm512_mul_epu32(eights, _mm512_set1_epi64(100000000)),
                                     _mm512_srli_epi64(eights, 32));
                magnitude = _mm512_min_epu64(magnitude, _mm512_set1_epi64(std::int64_t{1} << 31));
                auto minus_lanes = static_cast<__mmask8>(_pdep_u64(negative >> k, 0x55) |
                                                         _pdep_u64(negative >> (k + 4), 0xaa));
                __m512i value = _mm512_mask_sub_epi64(
                    _mm512_min_epu64(magnitude, _mm512_set1_epi64((std::int64_t{1} << 31) - 1)),
                    minus_lanes, _mm512_setzero_si512(), magnitude);
                __m256i eight = _mm512_castsi512_si256(_mm512_permutexvar_epi32(in_order, value));
                // Lanes past the tokens taken hold junk, kept out of dest:
                // the slots after the last token read keep what they held.
                if (take - k >= 8) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dest + g + k), eight);
                } else {
                    auto stored =
                        static_cast<__mmask8>(_bzhi_u32(0xff, static_cast<unsigned>(take - k)));
                    _mm256_mask_storeu_epi32(dest + g + k, stored, eight);
                }
            }
            g += take;
            if (take < count) { // stopped at n: after the last run taken
                std::size_t end = take <= closed
                                      ? static_cast<std::size_t>(std::countr_zero(_pdep_u64(
                                            std::uint64_t{1} << ((take - 1) & 63), lasts_mask)))
                                      : 63 + tail;
                *got = g;
                return p + end + 1;
            }
            skip = count > closed ? tail : 0;
            sign_before = sign >> 63;
            minus_before = minus >> 63;
            p += 64;
            a = b;
            a_digits = b_digits;
            digit = next_digit;
        }
        if (!detour)
            break;
        const char *resume = p + skip - sign_before;
        p = scan_sse41(resume, std::min(limit, resume + 64), dest, n, &g);
        skip = 0;
        sign_before = 0;
        minus_before = 0;
        if (p == resume || limit - p < 96)
            break;
        a = _mm512_loadu_si512(p);
        a_digits = _mm512_sub_epi8(a, zero);
        digit = _mm512_cmple_epu8_mask(a_digits, nine);
    }
    p += skip;
    p -= sign_before;
    *got = g;
    if (g < n && p < limit)
        return scan_sse41(p, limit, dest, n, got);
    return p;
}
SWAPCOUNT_HEADER_WARNINGS_ON

// ---- Ranking short sequences

#define SWAPCOUNT_RANK_AVX2_FEATURES "avx2"

// Eight i at a time against every j. A compare gives -1 where it holds, so
// subtracting it counts; for the j inside the lanes' own stretch, lane masks
// keep G to the lanes after j and B to the lanes before it. Lanes past n hold
// padding and are left out of the sum and the placing.
template <bool sort>
[[gnu::target(SWAPCOUNT_RANK_AVX2_FEATURES)]] std::int64_t rank_avx2(std::int32_t *v, std::size_t n)
{
    alignas(32) std::int32_t in[rank_limit + 8];
    alignas(32) std::int32_t place[rank_limit + 8];
    std::int32_t sorted[rank_limit];
    std::copy_n(v, n, in);
    for (std::size_t k = n; k < n + 8; k++)
        in[k] = 0;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i pairs = _mm256_setzero_si256();
    for (std::size_t a = 0; a < n; a += 8) {
        __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i *>(in + a));
        __m256i greater_before = _mm256_setzero_si256();
        __m256i smaller_after = _mm256_setzero_si256();
        if constexpr (sort) {
            for (std::size_t j = 0; j < a; j++) {
                __m256i y = _mm256_set1_epi32(in[j]);
                greater_before = _mm256_sub_epi32(greater_before, _mm256_cmpgt_epi32(y, x));
            }
        }
        for (std::size_t j = a; j < a + 8 && j < n; j++) {
            __m256i y = _mm256_set1_epi32(in[j]);
            __m256i at = _mm256_set1_epi32(static_cast<int>(j - a));
            __m256i before_j = _mm256_cmpgt_epi32(at, lane);
            smaller_after = _mm256_sub_epi32(smaller_after,
                                             _mm256_and_si256(before_j, _mm256_cmpgt_epi32(x, y)));
            if constexpr (sort) {
                __m256i after_j = _mm256_cmpgt_epi32(lane, at);
                greater_before = _mm256_sub_epi32(
                    greater_before, _mm256_and_si256(after_j, _mm256_cmpgt_epi32(y, x)));
            }
        }
        for (std::size_t j = a + 8; j < n; j++) {
            __m256i y = _mm256_set1_epi32(in[j]);
            smaller_after = _mm256_sub_epi32(smaller_after, _mm256_cmpgt_epi32(x, y));
        }
        __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n - a)), lane);
        pairs = _mm256_add_epi32(pairs, _mm256_and_si256(valid, smaller_after));
        if constexpr (sort) {
            __m256i at =
                _mm256_add_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(static_cast<int>(a))),
                                 _mm256_sub_epi32(smaller_after, greater_before));
            _mm256_store_si256(reinterpret_cast<__m256i *>(place + a), at);
        }
    }
    if constexpr (sort) {
        for (std::size_t i = 0; i < n; i++)
            sorted[place[i]] = in[i];
        std::copy_n(sorted, n, v);
    }
    // At most 64 * 63 / 2 pairs in all: the lanes' sums cannot overflow.
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), pairs);
    std::int64_t total = 0;
    for (std::int32_t l : lanes)
        total += l;
    return total;
}

#define SWAPCOUNT_RANK_AVX512_FEATURES "avx512f,avx512bw,avx512vl,avx512bitalg"

// Loads the block of v[0..n) that starts at a into *x, zero past the end,
// and returns how many of its lanes hold values.
[[gnu::target(SWAPCOUNT_RANK_AVX512_FEATURES), gnu::always_inline]] inline std::size_t
load_block(const std::int32_t *v, std::size_t n, std::size_t a, __m512i *x)
{
    const std::size_t lanes = std::min<std::size_t>(n - a, 16);
    *x = _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1U << lanes) - 1), v + a);
    return lanes;
}

// Sixteen values to a block, and each pair compared once. For each j of
// block q and each block p up to q, one compare gives the lanes i of p
// (before j) with v_i > v_j: a mask that adds one to those lanes' B_i, and
// whose bit count adds to G_j. The masks of block q's sixteen j are stored
// as words, so that one vector bit count gives their G at once.
SWAPCOUNT_HEADER_WARNINGS_OFF
[[gnu::target(SWAPCOUNT_RANK_AVX512_FEATURES)]] std::int64_t rank_avx512(std::int32_t *v,
                                                                         std::size_t n)
{
    constexpr std::size_t blocks = rank_limit / 16;
    __m512i x[blocks];
    __m512i smaller_after[blocks];
    // The masks for block q's j against block p, counted only after all
    // compares: a load right after its sixteen small stores would wait for
    // them to reach the cache.
    alignas(32) std::uint16_t masks[blocks][blocks][16];
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i one = _mm512_set1_epi32(1);
    const std::size_t used = (n + 15) / 16;
    for (std::size_t q = 0; q < used; q++) {
        const std::size_t a = 16 * q;
        const std::size_t lanes = load_block(v, n, a, &x[q]);
        for (std::size_t p = 0; p < q; p++) {
            const __m512i xp = x[p];
            __m512i b = smaller_after[p];
            for (std::size_t l = 0; l < lanes; l++) {
                __mmask16 m = _mm512_cmpgt_epi32_mask(xp, _mm512_set1_epi32(v[a + l]));
                b = _mm512_mask_add_epi32(b, m, b, one);
                masks[q][p][l] = m;
            }
            smaller_after[p] = b;
        }
        // In block q itself, only the lanes before j come before it.
        __m512i b = _mm512_setzero_si512();
        unsigned before = 0;
        for (std::size_t l = 0; l < lanes; l++) {
            __mmask16 m = _mm512_mask_cmpgt_epi32_mask(static_cast<__mmask16>(before), x[q],
                                                       _mm512_set1_epi32(v[a + l]));
            b = _mm512_mask_add_epi32(b, m, b, one);
            masks[q][q][l] = m;
            before = 2 * before + 1;
        }
        smaller_after[q] = b;
    }
    // Each pair is in both sums; sixteen lanes of at most 63 each do not
    // overflow.
    __m512i pairs = _mm512_setzero_si512();
    for (std::size_t q = 0; q < used; q++) {
        pairs = _mm512_add_epi32(pairs, smaller_after[q]);
        const std::size_t a = 16 * q;
        const auto valid = static_cast<__mmask16>((1U << std::min<std::size_t>(n - a, 16)) - 1);
        __m512i greater_before = _mm512_setzero_si512();
        for (std::size_t p = 0; p <= q; p++)
            greater_before = _mm512_add_epi32(greater_before,
                                              _mm512_cvtepu16_epi32(_mm256_popcnt_epi16(
                                                  _mm256_maskz_loadu_epi16(valid, masks[q][p]))));
        __m512i at =
            _mm512_add_epi32(_mm512_add_epi32(lane, _mm512_set1_epi32(static_cast<int>(a))),
                             _mm512_sub_epi32(smaller_after[q], greater_before));
        // Every value is in x by now, so the places are written in v itself.
        _mm512_mask_i32scatter_epi32(v, valid, at, x[q], 4);
    }
    return _mm512_reduce_add_epi32(pairs); // at most 64 * 63 / 2
}

// The count alone, from the same compares. With no lane's B to keep apart,
// the masks of neighbouring values against an earlier block add into two
// vectors in turn (those within a block into one), so that two chains of
// adds run side by side: 13%
// faster than rank_avx512's sums, 5.7 against 6.6 ms for 100,000 cases of
// 49 values. Each lane of each vector counts at most 64 * 63 / 2 pairs.
[[gnu::target(SWAPCOUNT_RANK_AVX512_FEATURES)]] std::int64_t count_avx512(std::int32_t *v,
                                                                          std::size_t n)
{
    constexpr std::size_t blocks = rank_limit / 16;
    __m512i x[blocks];
    const __m512i one = _mm512_set1_epi32(1);
    __m512i even = _mm512_setzero_si512();
    __m512i odd = _mm512_setzero_si512();
    const std::size_t used = (n + 15) / 16;
    for (std::size_t q = 0; q < used; q++) {
        const std::size_t a = 16 * q;
        const std::size_t lanes = load_block(v, n, a, &x[q]);
        for (std::size_t p = 0; p < q; p++) {
            const __m512i xp = x[p];
            std::size_t l = 0;
            for (; l + 1 < lanes; l += 2) {
                __mmask16 m = _mm512_cmpgt_epi32_mask(xp, _mm512_set1_epi32(v[a + l]));
                even = _mm512_mask_add_epi32(even, m, even, one);
                m = _mm512_cmpgt_epi32_mask(xp, _mm512_set1_epi32(v[a + l + 1]));
                odd = _mm512_mask_add_epi32(odd, m, odd, one);
            }
            if (l < lanes) {
                __mmask16 m = _mm512_cmpgt_epi32_mask(xp, _mm512_set1_epi32(v[a + l]));
                even = _mm512_mask_add_epi32(even, m, even, one);
            }
        }
        // In block q itself, only the lanes before j come before it.
        unsigned before = 0;
        for (std::size_t l = 0; l < lanes; l++) {
            __mmask16 m = _mm512_mask_cmpgt_epi32_mask(static_cast<__mmask16>(before), x[q],
                                                       _mm512_set1_epi32(v[a + l]));
            odd = _mm512_mask_add_epi32(odd, m, odd, one);
            before = 2 * before + 1;
        }
    }
    return _mm512_reduce_add_epi32(_mm512_add_epi32(even, odd)); // at most 64 * 63 / 2
}
SWAPCOUNT_HEADER_WARNINGS_ON

// ---- Splitting long sequences that span 2^31 or more

#define SWAPCOUNT_SPLIT_AVX512_FEATURES "avx512f,popcnt"

// The sum of sixteen counts, each weighed by its lane's number, in 64 bits:
// the split's and the merge's deferred sums. Each count must be below 2^28,
// so that its product fits in 32 bits.
[[gnu::target("avx512f"), gnu::always_inline]] inline std::int64_t weighed_by_lane(__m512i counts)
{
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i weighed = _mm512_mullo_epi32(counts, lane);
    return _mm512_reduce_add_epi64(
        _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_castsi512_si256(weighed)),
                         _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(weighed, 1))));
}

// Sixteen values at a time: a compare gives the lanes of the lower part, and
// each part's lanes are compressed to the front of a register and stored
// with a mask at its cursor, so that nothing is written past a part's
// values (the other part may be there already). A lower value in lane t
// follows the upper values of the blocks before and the upper lanes below
// t: t - (lower lanes below t) of them. Summed over a block's lower lanes
// that is lows * upper_seen + sum(t) - lows * (lows - 1) / 2; sum(t) is
// deferred, each lane counting the lower values it holds, weighed by its
// number at the end.
SWAPCOUNT_HEADER_WARNINGS_OFF
[[gnu::target(SWAPCOUNT_SPLIT_AVX512_FEATURES)]] std::int64_t
split_avx512(const std::int32_t *values, std::size_t n, std::uint32_t base, std::size_t lower,
             std::int32_t *to)
{
    const __m512i least = _mm512_set1_epi32(static_cast<std::int32_t>(base));
    const __m512i top = _mm512_set1_epi32(INT32_MIN);
    const __m512i one = _mm512_set1_epi32(1);
    __m512i lows_in_lane = _mm512_setzero_si512();
    std::size_t below = 0;
    std::size_t above = lower;
    std::int64_t pairs = 0;
    for (std::size_t i = 0; i < n; i += 16) {
        const std::size_t lanes = std::min<std::size_t>(16, n - i);
        const auto valid = static_cast<__mmask16>((1U << lanes) - 1);
        const __m512i v = _mm512_maskz_loadu_epi32(valid, values + i);
        const __mmask16 low = _mm512_mask_testn_epi32_mask(valid, _mm512_sub_epi32(v, least), top);
        const auto high = static_cast<__mmask16>(valid & ~low);
        const auto lows = static_cast<std::size_t>(std::popcount(unsigned{low}));
        const std::size_t highs = lanes - lows;
        _mm512_mask_storeu_epi32(to + below, static_cast<__mmask16>((1U << lows) - 1),
                                 _mm512_maskz_compress_epi32(low, v));
        _mm512_mask_storeu_epi32(to + above, static_cast<__mmask16>((1U << highs) - 1),
                                 _mm512_maskz_compress_epi32(high, v));
        lows_in_lane = _mm512_mask_add_epi32(lows_in_lane, low, lows_in_lane, one);
        const auto l = static_cast<std::int64_t>(lows);
        pairs += l * static_cast<std::int64_t>(above - lower) - l * (l - 1) / 2;
        below += lows;
        above += highs;
    }
    return pairs + weighed_by_lane(lows_in_lane); // each lane holds at most 2^27 values
}
SWAPCOUNT_HEADER_WARNINGS_ON

// ---- Merging long sequences

// The vector merges compare keys (see merge_runs): a value v is loaded as
// 2 (v - base) + 2^31 + tag in 32 bits, the tag 1 for the right run. With v
// in [base, base + 2^31) this is 2 (v - base) + tag with its top bit flipped,
// so that signed compares order keys as the values, equal values left
// first, and every key tells its run; (key ^ 2^31) / 2 + base is v again,
// written out. Each merge is cut in two halves at its middle output
// (split_merge), and the halves are merged side by side, two chains that do
// not wait on each other.
//
// A half keeps a register of keys, ascending, loaded and not yet written.
// Each round it loads a register's worth from the run whose next value is
// smaller (the left on a tie), reversed so that with the kept keys they
// rise and then fall; one compare-exchange and a bitonic sort make the
// lower half the next keys of the merge, written out, and the upper half
// the new kept keys. The keys written are at or below every key not yet
// loaded: every kept key is at most its run's next value, and the other
// run's next value is at least the loaded run's. A run with fewer keys left
// than lanes is loaded once more, padded with keys above all others (pad),
// and is then spent; the rounds go on while the half has keys not yet
// written, and a round's lanes past those are left unwritten. At most one
// short load per run, so a register's worth of real keys is at hand
// whenever that many are left: the lanes written each round are real keys
// (a real key equal to pad is written in its place, the same key).
//
// The count: each right key stands in the wrong order with every left key
// of its half written after it. In a half of left + right keys, the r-th
// right key (from 0), written at place p of the half, has p - r left keys
// before it and left - (p - r) after it; summed over the right keys that is
// right * left + right * (right - 1) / 2 - (the sum of their places). A
// round adds its first lane's place once for each right key it writes; the
// lanes' own numbers are added at the end: each lane counts the right keys
// it writes. The pairs across the halves are split_merge's.
constexpr std::int32_t pad = 2147483647;

// A half of a merge as the vector kernels run it.
struct half_merge {
    const std::int32_t *from;
    std::size_t i, left_end;  // the left run's keys not yet loaded
    std::size_t j, right_end; // the right run's
    std::int32_t *out;        // where the half is written
    std::size_t written;
    std::size_t size;
    std::uint64_t places;               // of the rounds' first lanes, once per right key
    std::int32_t head_left, head_right; // from[i] and from[j], in full rounds
    std::int64_t pairs;                 // every right key's left keys after it
};

// The half of merge_state m.
half_merge half_of(const std::int32_t *from, const merge_state &m, std::int32_t *to)
{
    const auto left = static_cast<std::int64_t>(m.ie - m.i);
    const auto right = static_cast<std::int64_t>(m.je - m.j);
    // One initializer: assigned field by field, the AVX2 merge ran a third
    // slower with GCC 12, which then kept its cursors on the stack. (The
    // rounds are that sensitive to register allocation; measure a change.)
    return {.from = from,
            .i = m.i,
            .left_end = m.ie,
            .j = m.j,
            .right_end = m.je,
            .out = to + m.k,
            .written = 0,
            .size = m.ke - m.k,
            .places = 0,
            .head_left = 0,
            .head_right = 0,
            .pairs = right * left + right * (right - 1) / 2};
}

// How many full rounds the half can surely take: rounds in which both runs
// have more than a register's worth left, so that a round loads and writes
// whole registers, with no pad and no spent run to think of, and the value
// after each run's next register can be read. Each round takes from one
// run only. Before the first of them, it reads the heads they keep.
[[gnu::always_inline]] inline std::size_t full_rounds(half_merge *h, std::size_t lanes)
{
    const std::size_t fewer = std::min(h->left_end - h->i, h->right_end - h->j);
    if (fewer <= lanes)
        return 0;
    h->head_left = h->from[h->i];
    h->head_right = h->from[h->j];
    return (fewer - 1) / lanes;
}

// The half's next load: from the right run when its next key is strictly
// smaller; from a spent run, nothing. Returns where it starts, sets *count
// to how many keys it takes, and moves that run's cursor past them. Which
// run is data, so a branch on it would be mispredicted every other round;
// masks leave the compiler no branch to make, and plain selects let it make
// one (it does, here). Measured on a million values in full rounds, masks
// win with eight lanes, 29.3 against 36.8 ms, and branches with sixteen,
// 15.5 against 17.0 ms: a mispredicted round of sixteen lanes costs less
// per value, and the masks' extra work competes with the vector work for
// the two ports that run 512-bit instructions.
template <bool full, bool by_mask>
[[gnu::always_inline]] inline std::size_t next_load(half_merge *h, std::size_t lanes, bool *right,
                                                    std::size_t *count)
{
    std::size_t take_right = 0;
    if constexpr (full) {
        take_right = h->head_right < h->head_left;
        *count = lanes;
        // The heads after this round are read now, for either choice, so
        // that the choice waits on no load, only on the cursors' sums.
        const std::int32_t after_left = h->from[h->i + lanes];
        const std::int32_t after_right = h->from[h->j + lanes];
        if constexpr (by_mask) {
            const auto keep =
                static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(take_right));
            h->head_left ^= (h->head_left ^ after_left) & ~keep;
            h->head_right ^= (h->head_right ^ after_right) & keep;
        } else {
            h->head_left = take_right != 0 ? h->head_left : after_left;
            h->head_right = take_right != 0 ? after_right : h->head_right;
        }
    } else {
        const std::int64_t spent = std::int64_t{1} << 32;
        const std::int64_t l = h->i < h->left_end ? h->from[h->i] : spent;
        const std::int64_t r = h->j < h->right_end ? h->from[h->j] : spent;
        take_right = r < l;
        *count = std::min(lanes, take_right != 0 ? h->right_end - h->j : h->left_end - h->i);
    }
    std::size_t start = 0;
    std::size_t step = 0;
    if constexpr (by_mask) {
        const std::size_t mask = 0 - take_right;
        start = h->i + ((h->j - h->i) & mask);
        step = *count & mask;
    } else {
        start = take_right != 0 ? h->j : h->i;
        step = take_right != 0 ? *count : 0;
    }
    h->j += step;
    h->i += *count - step;
    *right = take_right != 0;
    return start;
}

// The count of a round in which valid keys were written, rights of them
// from the right run.
[[gnu::always_inline]] inline void count_round(half_merge *h, std::size_t valid, std::size_t rights)
{
    h->places += rights * h->written;
    h->written += valid;
}

// What is added to twice a value to make its key, for a run's tag.
std::int32_t key_bias(std::uint32_t base, bool right)
{
    return static_cast<std::int32_t>(half_range - 2 * base + static_cast<std::uint32_t>(right));
}

#define SWAPCOUNT_MERGE_AVX512_FEATURES "avx512f,popcnt"

// Sorts sixteen keys that rise and then fall (or fall and then rise): four
// rounds of compare-exchange at distances 8, 4, 2 and 1.
[[gnu::target(SWAPCOUNT_MERGE_AVX512_FEATURES), gnu::always_inline]] inline __m512i
sort_bitonic16(__m512i x)
{
    __m512i t = _mm512_shuffle_i64x2(x, x, _MM_SHUFFLE(1, 0, 3, 2));
    x = _mm512_mask_max_epi32(_mm512_min_epi32(x, t), 0xff00, x, t);
    t = _mm512_shuffle_i64x2(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    x = _mm512_mask_max_epi32(_mm512_min_epi32(x, t), 0xf0f0, x, t);
    t = _mm512_shuffle_epi32(x, _MM_PERM_BADC);
    x = _mm512_mask_max_epi32(_mm512_min_epi32(x, t), 0xcccc, x, t);
    t = _mm512_shuffle_epi32(x, _MM_PERM_CDAB);
    return _mm512_mask_max_epi32(_mm512_min_epi32(x, t), 0xaaaa, x, t);
}

// A half merged sixteen keys a round: its kept keys, and how many right
// keys each lane has written.
struct half_merge16 {
    half_merge h;
    __m512i kept;
    __m512i rights;
};

SWAPCOUNT_HEADER_WARNINGS_OFF
// The keys of count values at from, pad after them.
[[gnu::target(SWAPCOUNT_MERGE_AVX512_FEATURES), gnu::always_inline]] inline __m512i
load16(const std::int32_t *from, std::size_t count, std::int32_t bias)
{
    const auto lanes = static_cast<__mmask16>((1U << count) - 1);
    const __m512i twice = _mm512_slli_epi32(_mm512_maskz_loadu_epi32(lanes, from), 1);
    return _mm512_mask_add_epi32(_mm512_set1_epi32(pad), lanes, twice, _mm512_set1_epi32(bias));
}

[[gnu::target(SWAPCOUNT_MERGE_AVX512_FEATURES)]] half_merge16
start16(const std::int32_t *from, std::uint32_t base, const merge_state &m, std::int32_t *to)
{
    half_merge h = half_of(from, m, to);
    const std::size_t count = std::min<std::size_t>(16, h.left_end - h.i);
    const __m512i kept = load16(from + h.i, count, key_bias(base, false));
    h.i += count;
    return {h, kept, _mm512_setzero_si512()};
}

template <bool full>
[[gnu::target(SWAPCOUNT_MERGE_AVX512_FEATURES), gnu::always_inline]] inline void
round16(half_merge16 *m, std::uint32_t base)
{
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i one = _mm512_set1_epi32(1);
    bool right = false;
    std::size_t count = 0;
    const std::int32_t *at = m->h.from + next_load<full, !full>(&m->h, 16, &right, &count);
    const std::int32_t bias = key_bias(base, right);
    const __m512i keys = full ? _mm512_add_epi32(_mm512_slli_epi32(_mm512_loadu_si512(at), 1),
                                                 _mm512_set1_epi32(bias))
                              : load16(at, count, bias);
    const __m512i next = _mm512_permutexvar_epi32(reverse, keys);
    const __m512i out = sort_bitonic16(_mm512_min_epi32(m->kept, next));
    m->kept = sort_bitonic16(_mm512_max_epi32(m->kept, next));
    const __m512i value =
        _mm512_add_epi32(_mm512_srli_epi32(_mm512_xor_si512(out, _mm512_set1_epi32(INT32_MIN)), 1),
                         _mm512_set1_epi32(static_cast<std::int32_t>(base)));
    const std::size_t valid =
        full ? 16 : std::min<std::size_t>(16, static_cast<std::size_t>(m->h.size - m->h.written));
    const auto written = static_cast<__mmask16>((1U << valid) - 1);
    const __mmask16 from_right = _mm512_mask_test_epi32_mask(written, out, one);
    if constexpr (full)
        _mm512_storeu_si512(m->h.out + m->h.written, value);
    else
        _mm512_mask_storeu_epi32(m->h.out + m->h.written, written, value);
    m->rights = _mm512_mask_add_epi32(m->rights, from_right, m->rights, one);
    count_round(&m->h, valid, static_cast<std::size_t>(std::popcount(unsigned{from_right})));
}

// The rest of a half, and its count.
[[gnu::target(SWAPCOUNT_MERGE_AVX512_FEATURES)]] std::int64_t finish16(half_merge16 m,
                                                                       std::uint32_t base)
{
    for (std::size_t rounds = full_rounds(&m.h, 16); rounds > 0; rounds = full_rounds(&m.h, 16))
        for (; rounds > 0; rounds--)
            round16<true>(&m, base);
    while (m.h.written < m.h.size)
        round16<false>(&m, base);
    // Each lane counts at most one key a round.
    return m.h.pairs - static_cast<std::int64_t>(m.h.places) - weighed_by_lane(m.rights);
}

[[gnu::target(SWAPCOUNT_MERGE_AVX512_FEATURES)]] std::int64_t
merge_pair_avx512(const std::int32_t *from, std::size_t lo, std::size_t mid, std::size_t hi,
                  std::int32_t *to, std::uint32_t base)
{
    std::int64_t pairs = 0;
    const auto [first, second] = split_merge(from, lo, mid, hi, &pairs);
    half_merge16 a = start16(from, base, first, to);
    half_merge16 b = start16(from, base, second, to);
    // Both halves a round at a time, as long as both have full rounds.
    for (std::size_t rounds = std::min(full_rounds(&a.h, 16), full_rounds(&b.h, 16)); rounds > 0;
         rounds = std::min(full_rounds(&a.h, 16), full_rounds(&b.h, 16))) {
        for (; rounds > 0; rounds--) {
            round16<true>(&a, base);
            round16<true>(&b, base);
        }
    }
    return pairs + finish16(a, base) + finish16(b, base);
}
SWAPCOUNT_HEADER_WARNINGS_ON

#define SWAPCOUNT_MERGE_AVX2_FEATURES "avx2,popcnt"

// The same with eight keys a round: sorts eight keys that rise and then
// fall in three rounds of compare-exchange, at distances 4, 2 and 1.
[[gnu::target(SWAPCOUNT_MERGE_AVX2_FEATURES), gnu::always_inline]] inline __m256i
sort_bitonic8(__m256i x)
{
    __m256i t = _mm256_permute2x128_si256(x, x, 1);
    x = _mm256_blend_epi32(_mm256_min_epi32(x, t), _mm256_max_epi32(x, t), 0xf0);
    t = _mm256_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2));
    x = _mm256_blend_epi32(_mm256_min_epi32(x, t), _mm256_max_epi32(x, t), 0xcc);
    t = _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm256_blend_epi32(_mm256_min_epi32(x, t), _mm256_max_epi32(x, t), 0xaa);
}

struct half_merge8 {
    half_merge h;
    __m256i kept;
    __m256i rights;
};

// The lanes below count, as a vector mask.
[[gnu::target(SWAPCOUNT_MERGE_AVX2_FEATURES), gnu::always_inline]] inline __m256i
lanes_below(std::size_t count)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(count)), lane);
}

[[gnu::target(SWAPCOUNT_MERGE_AVX2_FEATURES), gnu::always_inline]] inline __m256i
load8(const std::int32_t *from, std::size_t count, std::int32_t bias)
{
    const __m256i lanes = lanes_below(count);
    const __m256i keys = _mm256_add_epi32(_mm256_slli_epi32(_mm256_maskload_epi32(from, lanes), 1),
                                          _mm256_set1_epi32(bias));
    return _mm256_blendv_epi8(_mm256_set1_epi32(pad), keys, lanes);
}

[[gnu::target(SWAPCOUNT_MERGE_AVX2_FEATURES)]] half_merge8
start8(const std::int32_t *from, std::uint32_t base, const merge_state &m, std::int32_t *to)
{
    half_merge h = half_of(from, m, to);
    const std::size_t count = std::min<std::size_t>(8, h.left_end - h.i);
    const __m256i kept = load8(from + h.i, count, key_bias(base, false));
    h.i += count;
    return {h, kept, _mm256_setzero_si256()};
}

template <bool full>
[[gnu::target(SWAPCOUNT_MERGE_AVX2_FEATURES), gnu::always_inline]] inline void
round8(half_merge8 *m, std::uint32_t base)
{
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i one = _mm256_set1_epi32(1);
    bool right = false;
    std::size_t count = 0;
    const std::int32_t *at = m->h.from + next_load<full, true>(&m->h, 8, &right, &count);
    const std::int32_t bias = key_bias(base, right);
    const __m256i keys =
        full ? _mm256_add_epi32(
                   _mm256_slli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)), 1),
                   _mm256_set1_epi32(bias))
             : load8(at, count, bias);
    const __m256i next = _mm256_permutevar8x32_epi32(keys, reverse);
    const __m256i out = sort_bitonic8(_mm256_min_epi32(m->kept, next));
    m->kept = sort_bitonic8(_mm256_max_epi32(m->kept, next));
    const __m256i value =
        _mm256_add_epi32(_mm256_srli_epi32(_mm256_xor_si256(out, _mm256_set1_epi32(INT32_MIN)), 1),
                         _mm256_set1_epi32(static_cast<std::int32_t>(base)));
    __m256i from_right = _mm256_and_si256(out, one);
    std::size_t valid = 8;
    if constexpr (full) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(m->h.out + m->h.written), value);
    } else {
        valid = std::min<std::size_t>(8, static_cast<std::size_t>(m->h.size - m->h.written));
        const __m256i written = lanes_below(valid);
        _mm256_maskstore_epi32(m->h.out + m->h.written, written, value);
        from_right = _mm256_and_si256(from_right, written);
    }
    m->rights = _mm256_add_epi32(m->rights, from_right);
    const auto mask = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(from_right, 31))));
    count_round(&m->h, valid, static_cast<std::size_t>(std::popcount(mask)));
}

[[gnu::target(SWAPCOUNT_MERGE_AVX2_FEATURES)]] std::int64_t finish8(half_merge8 m,
                                                                    std::uint32_t base)
{
    for (std::size_t rounds = full_rounds(&m.h, 8); rounds > 0; rounds = full_rounds(&m.h, 8))
        for (; rounds > 0; rounds--)
            round8<true>(&m, base);
    while (m.h.written < m.h.size)
        round8<false>(&m, base);
    alignas(32) std::int32_t rights[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(rights), m.rights);
    std::int64_t weighed = 0;
    for (std::int32_t t = 0; t < 8; t++)
        weighed += std::int64_t{t} * rights[t];
    return m.h.pairs - static_cast<std::int64_t>(m.h.places) - weighed;
}

[[gnu::target(SWAPCOUNT_MERGE_AVX2_FEATURES)]] std::int64_t
merge_pair_avx2(const std::int32_t *from, std::size_t lo, std::size_t mid, std::size_t hi,
                std::int32_t *to, std::uint32_t base)
{
    std::int64_t pairs = 0;
    const auto [first, second] = split_merge(from, lo, mid, hi, &pairs);
    half_merge8 a = start8(from, base, first, to);
    half_merge8 b = start8(from, base, second, to);
    // Both halves a round at a time, as long as both have full rounds.
    for (std::size_t rounds = std::min(full_rounds(&a.h, 8), full_rounds(&b.h, 8)); rounds > 0;
         rounds = std::min(full_rounds(&a.h, 8), full_rounds(&b.h, 8))) {
        for (; rounds > 0; rounds--) {
            round8<true>(&a, base);
            round8<true>(&b, base);
        }
    }
    return pairs + finish8(a, base) + finish8(b, base);
}

} // namespace
