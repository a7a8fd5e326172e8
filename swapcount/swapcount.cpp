// swapcount: for each integer sequence, the number of exchanges of
// neighbouring values that a bubble sort makes to put it in ascending order.
//
// Input: a case count, then for each case a length and that many values.
// Output: one line per case, "Optimal train swapping takes N swaps.".

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SWAPCOUNT_X86 1
#include <immintrin.h>
// What the AVX-512 reader uses, all checked before it is picked.
#define SWAPCOUNT_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt,sse4.1"
// GCC 12 takes the undefined source register inside its own unmasked AVX-512
// intrinsics for an uninitialized variable. The warning is about its header,
// so it is silenced around the AVX-512 kernels alone.
#if defined(__GNUC__) && !defined(__clang__)
#define SWAPCOUNT_AVX512_BEGIN                                                                     \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define SWAPCOUNT_AVX512_END _Pragma("GCC diagnostic pop")
#else
#define SWAPCOUNT_AVX512_BEGIN
#define SWAPCOUNT_AVX512_END
#endif
#else
#define SWAPCOUNT_X86 0
#endif

// Bytes per read and per write; tests build the program with tiny blocks so
// that numbers and lines are split across them.
#ifndef SWAPCOUNT_BLOCK_SIZE
#define SWAPCOUNT_BLOCK_SIZE 65536
#endif
// Kernel choice for reading numbers and ranking short sequences: 0 picks the
// fastest the processor runs; 1 (portable), 2 (SSE4.1 and AVX2) and 3
// (AVX-512, with SSE4.1 for what its reader leaves) fix it.
#ifndef SWAPCOUNT_KERNEL
#define SWAPCOUNT_KERNEL 0
#endif
#ifndef CONSOLETOOLS_VERSION
#define CONSOLETOOLS_VERSION "unknown"
#endif

namespace {

constexpr std::size_t block_size = SWAPCOUNT_BLOCK_SIZE;
static_assert(block_size > 0);

struct input {
    char buf[block_size];
    std::size_t pos;
    std::size_t len;
    bool ended; // the end of input has been seen
    bool stuck; // a read found no number; nothing is consumed after it
    int error;  // errno of a failed read, 0 when none
};

struct output {
    char buf[block_size];
    std::size_t len;
    int error; // errno of a failed write, 0 when none
};

bool would_block(int e)
{
#if EWOULDBLOCK != EAGAIN
    if (e == EWOULDBLOCK)
        return true;
#endif
    return e == EAGAIN;
}

// A standard stream handed over in non-blocking mode answers EAGAIN where a
// blocking one would wait, so the wait happens here. The mode itself is left
// alone: it belongs to a file description that the parent shares.
int wait_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

bool flush(output *out)
{
    std::size_t done = 0;
    while (done < out->len && out->error == 0) {
        ssize_t n = write(STDOUT_FILENO, out->buf + done, out->len - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            out->error = EIO; // no progress and no reason: trying again could spin for ever
        else if (would_block(errno))
            out->error = wait_ready(STDOUT_FILENO, POLLOUT);
        else if (errno != EINTR)
            out->error = errno;
    }
    out->len = 0;
    return out->error == 0;
}

void put(output *out, const char *s, std::size_t n)
{
    while (n > block_size - out->len) {
        std::size_t room = block_size - out->len;
        std::memcpy(out->buf + out->len, s, room);
        out->len += room;
        s += room;
        n -= room;
        flush(out);
    }
    std::memcpy(out->buf + out->len, s, n);
    out->len += n;
}

void put_str(output *out, const char *s)
{
    put(out, s, std::strlen(s));
}

// Every number printed is a count or an unsigned bound: none is negative.
void put_num(output *out, std::uint64_t v)
{
    char digits[20];
    char *p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    put(out, p, static_cast<std::size_t>(digits + sizeof digits - p));
}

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

bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

constexpr std::int64_t cap = std::int64_t{1} << 31;

// The value of a magnitude read with its sign, saturated to 32 bits.
std::int32_t saturate(std::int64_t magnitude, bool negative)
{
    if (magnitude > cap)
        magnitude = cap;
    if (negative)
        return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(magnitude < cap ? magnitude : cap - 1);
}

// Eight bytes as a word, the first byte lowest, on any byte order.
std::uint64_t load_le64(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        w = (w << 32) | (w >> 32);
        w = ((w & 0x0000ffff0000ffff) << 16) | ((w >> 16) & 0x0000ffff0000ffff);
        w = ((w & 0x00ff00ff00ff00ff) << 8) | ((w >> 8) & 0x00ff00ff00ff00ff);
    }
    return w;
}

// For the eight bytes of w, each XORed with '0' (so that digits become 0 to
// 9), the number of leading bytes that were digits. A byte t is below 10
// exactly when neither its top bit nor that of (t & 0x7f) + 0x76 is set; the
// sum stays within the byte, so no byte disturbs its neighbour.
int digit_run(std::uint64_t t)
{
    std::uint64_t non_digit =
        (t | ((t & 0x7f7f7f7f7f7f7f7f) + 0x7676767676767676)) & 0x8080808080808080;
    return non_digit == 0 ? 8 : std::countr_zero(non_digit) / 8;
}

// The value of the first n digits (1 to 8) of t, most significant first.
// Shifting them to the top puts zeros, leading zeros of the number, below;
// then three multiplies join neighbouring digits into pairs, the pairs into
// fours and the fours into eight: each lane's product stays below its width.
std::uint64_t digits_value(std::uint64_t t, int n)
{
    t <<= 8 * (8 - n);
    t = (t * 10 + (t >> 8)) & 0x00ff00ff00ff00ff;
    t = (t * 100 + (t >> 16)) & 0x0000ffff0000ffff;
    return (t * 10000 + (t >> 32)) & 0xffffffff;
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
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in->pos++;
        c = peek(in, out);
    }
    if (!is_digit(c)) {
        in->stuck = true;
        return false;
    }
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
    *value = saturate(magnitude, negative);
    return true;
}

// The scanner kernels take the common token, whole in the buffer with room to
// spare: whitespace, an optional sign and 1 to 10 digits. Each reads tokens
// from p, up to limit (at least 16 bytes before the end of the data), into
// dest until *got reaches n, and returns where it stopped: at limit, after the
// n-th token, or before anything else, which read_int then takes.
using scanner = const char *(*)(const char *p, const char *limit, std::int32_t *dest, std::size_t n,
                                std::size_t *got);

// The portable kernel. The token's 16 bytes are loaded as two words at once
// and classified eight digits at a time; signs and digit counts, random in a
// random sequence, select by arithmetic rather than by branches that would
// be mispredicted.
[[maybe_unused]] const char *scan_portable(const char *p, const char *limit, std::int32_t *dest,
                                           std::size_t n, std::size_t *got)
{
    constexpr std::uint64_t zeros = 0x3030303030303030;
    static constexpr std::uint64_t scale[3] = {1, 10, 100};
    std::size_t g = *got;
    while (g < n && p < limit) {
        while (p < limit && is_space(static_cast<unsigned char>(*p)))
            p++;
        if (p == limit)
            break;
        std::uint64_t t1 = load_le64(p) ^ zeros;
        std::uint64_t t2 = load_le64(p + 8) ^ zeros;
        auto first = static_cast<unsigned char>(*p);
        int signed_ = first == '+' || first == '-';
        // The run of digits from the first byte, a sign counted as one: its
        // byte is cleared to look like a digit.
        int r1 = digit_run(t1 & ~(std::uint64_t{0xff} * static_cast<std::uint64_t>(signed_)));
        int run = r1 < 8 ? r1 : 8 + digit_run(t2);
        int digits = run - signed_;
        if (digits == 0 || digits > 10)
            break;
        // The digits alone, from the byte after the sign.
        unsigned shift = 8 * static_cast<unsigned>(signed_);
        std::uint64_t lo = (t1 >> shift) | ((t2 << (63 - shift)) << 1);
        std::uint64_t hi = t2 >> shift;
        std::uint64_t magnitude = digits_value(lo, digits < 8 ? digits : 8);
        int more = digits > 8 ? digits - 8 : 0; // 0, 1 or 2
        std::uint64_t any_more = 0 - static_cast<std::uint64_t>(more != 0);
        magnitude = magnitude * scale[more] + digits_value(hi & any_more, more | (more == 0));
        dest[g++] = saturate(static_cast<std::int64_t>(magnitude), first == '-');
        p += run;
    }
    *got = g;
    return p;
}

#if SWAPCOUNT_X86

// The SSE4.1 kernel: the token's 16 bytes in one register. Digits are the
// bytes whose value minus '0' is below 10; their run, the sign counted, ends
// at the first zero bit of the mask. One byte shuffle, its control a 16-byte
// window slid over a table by the run's length, moves the digits to the end
// of the register with zeros before them (the sign, already zeroed, and
// whatever followed the token fall outside the window); then multiply-adds
// join neighbours into 2-, 4- and 8-digit values, each lane below its width:
// the last eight digits and the (at most two) before them.
[[gnu::target("sse4.1,popcnt"), maybe_unused]] const char *
scan_sse41(const char *p, const char *limit, std::int32_t *dest, std::size_t n, std::size_t *got)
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
    std::size_t g = *got;
    while (g < n && p < limit) {
        while (p < limit && is_space(static_cast<unsigned char>(*p)))
            p++;
        if (p == limit)
            break;
        __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), zero);
        __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
        auto first = static_cast<unsigned char>(*p);
        unsigned signed_ = first == '+' || first == '-';
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(is_digit)) | signed_;
        int run = std::countr_zero(~mask);
        int digits = run - static_cast<int>(signed_);
        if (digits == 0 || digits > 10)
            break;
        __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i *>(slide + run));
        __m128i aligned = _mm_shuffle_epi8(_mm_and_si128(d, is_digit), window);
        __m128i quads = _mm_madd_epi16(_mm_maddubs_epi16(aligned, tens), hundreds);
        __m128i eights = _mm_madd_epi16(_mm_packus_epi32(quads, quads), ten_thousands);
        auto high =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights)));
        auto low =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1)));
        dest[g++] = saturate(static_cast<std::int64_t>(high * 100000000 + low), first == '-');
        p += run;
    }
    *got = g;
    return p;
}

// The AVX-512 kernel: 64 bytes at a time, with no chain from one token to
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
SWAPCOUNT_AVX512_BEGIN

// Four tokens of a chunk, one to a 16-byte lane, as four-digit groups (see
// scan_avx512); byte b of pick, in lane l, holds token l's place in the
// position lists.
[[gnu::target(SWAPCOUNT_AVX512)]] __m512i token_quads(__m512i a_digits, __m512i b_digits,
                                                      __m512i first, __m512i last, __m512i pick)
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

[[gnu::target(SWAPCOUNT_AVX512), maybe_unused]] const char *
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
    while (g < n && limit - p >= 96) {
        __m512i b = _mm512_loadu_si512(p + 64);
        __m512i b_digits = _mm512_sub_epi8(b, zero);
        std::uint64_t next_digit = _mm512_cmple_epu8_mask(b_digits, nine);
        std::uint64_t space =
            _mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8(' ')) |
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(a, _mm512_set1_epi8('\t')), _mm512_set1_epi8(4));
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
            _mm512_mask_cmpgt_epu8_mask(_bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count)),
                                        _mm512_sub_epi8(last, first), nine) != 0) {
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
            continue;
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
            auto stored = static_cast<__mmask8>(_bzhi_u32(0xff, static_cast<unsigned>(take - k)));
            _mm256_mask_storeu_epi32(dest + g + k, stored, eight);
        }
        g += take;
        if (take < count) { // stopped at n: after the last run taken
            std::size_t end =
                take <= closed ? static_cast<std::size_t>(std::countr_zero(
                                     _pdep_u64(std::uint64_t{1} << ((take - 1) & 63), lasts_mask)))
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
    p += skip;
    p -= sign_before;
    *got = g;
    if (g < n && p < limit)
        return scan_sse41(p, limit, dest, n, got);
    return p;
}
SWAPCOUNT_AVX512_END

#endif

// Reads up to n numbers into dest, as n calls of read_int would, and returns
// how many it read (fewer only when a read fails). The scanner takes the
// common tokens where the buffer has room; everything else goes to read_int.
std::size_t read_ints(input *in, output *out, std::int32_t *dest, std::size_t n, scanner scan)
{
    std::size_t got = 0;
    while (got < n && !in->stuck) {
        constexpr std::size_t room = 32; // the token's 16 bytes and more
        if (in->len - in->pos >= room) {
            const char *p = scan(in->buf + in->pos, in->buf + in->len - room, dest, n, &got);
            in->pos = static_cast<std::size_t>(p - in->buf);
        }
        if (got == n || !read_int(in, out, dest + got))
            break;
        got++;
    }
    return got;
}

// Sorts values[0..count) ascending in place by bubble sort, stopping after a
// pass without exchanges, and returns the number of exchanges made. This is
// the count's definition; the program counts faster below, and the tests and
// the fuzzing hold those counts to this one.
[[maybe_unused]] std::int64_t bubble(std::int32_t *values, std::int32_t count)
{
    std::int64_t exchanges = 0;
    bool swapped = true;
    for (std::int32_t i = 0; i < count - 1 && swapped; i++) {
        swapped = false;
        for (std::int32_t j = 0; j < count - i - 1; j++) {
            if (values[j] > values[j + 1]) {
                std::int32_t t = values[j];
                values[j] = values[j + 1];
                values[j + 1] = t;
                swapped = true;
                exchanges++;
            }
        }
    }
    return exchanges;
}

// Short sequences: ranks by comparison. For n values, let G_i count the
// j < i with v_j > v_i and B_i the j > i with v_j < v_i. Each pair of
// positions in the wrong order is counted once in each sum, so both sums are
// the answer, and i - G_i + B_i (the values before v_i that do not exceed
// it, plus the smaller ones after it) is v_i's place in a stable sort. The
// kernels compute G and B, with no branch on the data, and place the values.
// Each takes n <= rank_limit values, leaves them sorted in v and returns the
// count.
// Measured: 32 and 128 are no faster on a million random values, and slower
// on cases of 50 to 150 values, than 64.
constexpr std::size_t rank_limit = 64;

[[maybe_unused]] std::int64_t rank_sort_portable(std::int32_t *v, std::size_t n)
{
    std::int32_t sorted[rank_limit];
    std::int64_t pairs = 0;
    for (std::size_t i = 0; i < n; i++) {
        std::size_t greater_before = 0;
        std::size_t smaller_after = 0;
        for (std::size_t j = 0; j < i; j++)
            greater_before += v[j] > v[i];
        for (std::size_t j = i + 1; j < n; j++)
            smaller_after += v[j] < v[i];
        pairs += static_cast<std::int64_t>(smaller_after);
        sorted[i - greater_before + smaller_after] = v[i];
    }
    std::copy_n(sorted, n, v);
    return pairs;
}

#if SWAPCOUNT_X86

// Eight i at a time against every j. A compare gives -1 where it holds, so
// subtracting it counts; for the j inside the lanes' own stretch, lane masks
// keep G to the lanes after j and B to the lanes before it. Lanes past n hold
// padding and are left out of the sum and the placing.
[[gnu::target("avx2"), maybe_unused]] std::int64_t rank_sort_avx2(std::int32_t *v, std::size_t n)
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
        for (std::size_t j = 0; j < a; j++) {
            __m256i y = _mm256_set1_epi32(in[j]);
            greater_before = _mm256_sub_epi32(greater_before, _mm256_cmpgt_epi32(y, x));
        }
        for (std::size_t j = a; j < a + 8 && j < n; j++) {
            __m256i y = _mm256_set1_epi32(in[j]);
            __m256i at = _mm256_set1_epi32(static_cast<int>(j - a));
            __m256i after_j = _mm256_cmpgt_epi32(lane, at);
            __m256i before_j = _mm256_cmpgt_epi32(at, lane);
            greater_before = _mm256_sub_epi32(greater_before,
                                              _mm256_and_si256(after_j, _mm256_cmpgt_epi32(y, x)));
            smaller_after = _mm256_sub_epi32(smaller_after,
                                             _mm256_and_si256(before_j, _mm256_cmpgt_epi32(x, y)));
        }
        for (std::size_t j = a + 8; j < n; j++) {
            __m256i y = _mm256_set1_epi32(in[j]);
            smaller_after = _mm256_sub_epi32(smaller_after, _mm256_cmpgt_epi32(x, y));
        }
        __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n - a)), lane);
        pairs = _mm256_add_epi32(pairs, _mm256_and_si256(valid, smaller_after));
        __m256i at =
            _mm256_add_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(static_cast<int>(a))),
                             _mm256_sub_epi32(smaller_after, greater_before));
        _mm256_store_si256(reinterpret_cast<__m256i *>(place + a), at);
    }
    for (std::size_t i = 0; i < n; i++)
        sorted[place[i]] = in[i];
    std::copy_n(sorted, n, v);
    // At most 64 * 63 / 2 pairs in all: the lanes' sums cannot overflow.
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), pairs);
    std::int64_t total = 0;
    for (std::int32_t l : lanes)
        total += l;
    return total;
}

SWAPCOUNT_AVX512_BEGIN
// Sixteen values to a block, and each pair compared once. For each j of
// block q and each block p up to q, one compare gives the lanes i of p (before
// j) with v_i > v_j: a mask that adds one to those lanes' B_i, and whose bit
// count adds to G_j. The masks of block q's sixteen j are stored as words,
// so that one vector bit count gives their G at once.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512bitalg"), maybe_unused]] std::int64_t
rank_sort_avx512(std::int32_t *v, std::size_t n)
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
        const std::size_t lanes = std::min<std::size_t>(n - a, 16);
        x[q] = _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1U << lanes) - 1), v + a);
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
        pairs = _mm512_add_epi32(pairs, smaller_after[q]);
    }
    return _mm512_reduce_add_epi32(pairs); // at most 64 * 63 / 2
}
SWAPCOUNT_AVX512_END

#endif

// Merges the ascending runs from[lo..mid) and from[mid..hi) into to[lo..hi)
// and returns how many pairs of a left value and a right value stand in the
// wrong order. It is stable: of equal values, the left one comes first.
//
// Branch-free, as which run gives the next value is data and a branch on it
// would be mispredicted every other time; and from both ends at once, so that
// two independent chains of loads and compares keep the processor busy. The
// front takes the smaller head and counts, for each right value r it takes,
// the left values not yet taken by the front, all above r. The back takes the
// larger tail and counts, for each left value l it takes, the right values
// not yet taken by the back, all below l. A pair of a right value taken by
// the front and a left value taken by the back is counted by both (and is in
// the wrong order: the left value comes later and is not equal, or stability
// would have put it first), so their product is taken off once. What the two
// leave in the middle is merged forward, counting as the front does within
// it; its right values' pairs with the back's left values are the back's.
//
// The merge may start part way, as the vector kernel below leaves it: the
// front at i, j and k, the back (one past) at ie, je and ke, with what both
// took written and counted in pairs as above; the product is taken off here,
// and all the formulas hold from there on.
struct merge_state {
    std::size_t i, j, k;    // front
    std::size_t ie, je, ke; // back, one past
    std::int64_t pairs;
};

std::int64_t merge_from(const std::int32_t *from, std::size_t mid, merge_state m, std::int32_t *to)
{
    std::size_t i = m.i; // plain copies: lambdas below capture them
    std::size_t j = m.j;
    std::size_t k = m.k;
    std::size_t ie = m.ie;
    std::size_t je = m.je;
    std::size_t ke = m.ke;
    std::int64_t pairs = m.pairs;
    // One step of the front; the left values not yet taken are those below
    // left_end.
    auto front = [&](std::size_t left_end) {
        std::int32_t l = from[i];
        std::int32_t r = from[j];
        bool right_first = r < l;
        to[k++] = right_first ? r : l;
        pairs += right_first ? static_cast<std::int64_t>(left_end - i) : 0;
        j += right_first;
        i += !right_first;
    };
    // Two values left on each side: the front and the back cannot take the
    // same value in one round.
    while (ie - i >= 2 && je - j >= 2) {
        front(mid);

        std::int32_t lt = from[ie - 1];
        std::int32_t rt = from[je - 1];
        bool left_last = lt > rt;
        to[--ke] = left_last ? lt : rt;
        pairs += left_last ? static_cast<std::int64_t>(je - mid) : 0;
        ie -= left_last;
        je -= !left_last;
    }
    pairs -= static_cast<std::int64_t>((j - mid) * (mid - ie));
    while (i < ie && j < je)
        front(ie);
    std::copy(from + i, from + ie, to + k);
    std::copy(from + j, from + je, to + k + (ie - i));
    return pairs;
}

[[maybe_unused]] std::int64_t merge_pair_portable(const std::int32_t *from, std::size_t lo,
                                                  std::size_t mid, std::size_t hi, std::int32_t *to)
{
    return merge_from(from, mid, {lo, mid, lo, mid, hi, hi, 0}, to);
}

#if SWAPCOUNT_X86

SWAPCOUNT_AVX512_BEGIN

// Eight values of from, ascending, as 64-bit keys: the value above, the tag
// below (0 for the left run, 1 for the right), so that the keys of equal
// values order the left one first and every key tells its run.
[[gnu::target("avx512f")]] __m512i merge_keys(const std::int32_t *from, __m512i tag)
{
    const __m512i high = _mm512_setr_epi32(0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7);
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
    return _mm512_mask_permutexvar_epi32(tag, 0xaaaa, high, _mm512_castsi256_si512(v));
}

// Sorts eight keys that rise and then fall (or fall and then rise): three
// rounds of compare-exchange at distances 4, 2 and 1.
[[gnu::target("avx512f")]] __m512i sort_bitonic(__m512i x)
{
    __m512i t = _mm512_shuffle_i64x2(x, x, _MM_SHUFFLE(1, 0, 3, 2));
    x = _mm512_mask_max_epi64(_mm512_min_epi64(x, t), 0xf0, x, t);
    t = _mm512_permutex_epi64(x, _MM_SHUFFLE(1, 0, 3, 2));
    x = _mm512_mask_max_epi64(_mm512_min_epi64(x, t), 0xcc, x, t);
    t = _mm512_permutex_epi64(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm512_mask_max_epi64(_mm512_min_epi64(x, t), 0xaa, x, t);
}

// The merge eight values at a time, from both ends. The front holds eight
// keys in top; each round it loads eight more from the run whose next value
// is smaller (the left on a tie), merges the sixteen with a bitonic network
// and writes out the lower eight. They are the next eight of the merge:
// every key in top is at most its run's next value, and the other run's next
// value is at least the loaded run's, so all of top, and the eight written,
// lie at or below every value not loaded yet. The back does the same from
// the other end: it keeps the lower eight in bottom, loads from the run with
// the larger last value (the right on a tie) and writes the upper eight. The
// two are independent chains, and each round leaves both at least sixteen
// values apart in each run, so they never load the same values.
//
// The counts, with places p from lo: a right value at p that is the r-th of
// its run has p - r left values before it and mid - lo - (p - r) after it,
// all greater. A left value at p that is the l-th of its run has p - l right
// values before it, all smaller (the right values after it are the rest:
// their number and the left values after it add up to hi - 1 - p). The
// places of the front's right keys and the back's left keys are summed in
// vector lanes. When the runs get too short, the keys still in top and
// bottom go back to their runs (in each run, they are the last ones loaded
// at that end) and merge_from finishes from there.
[[gnu::target("avx512f"), maybe_unused]] std::int64_t
merge_pair_avx512(const std::int32_t *from, std::size_t lo, std::size_t mid, std::size_t hi,
                  std::int32_t *to)
{
    if (mid - lo < 16 || hi - mid < 16)
        return merge_pair_portable(from, lo, mid, hi, to);
    std::size_t i = lo; // front cursors
    std::size_t j = mid;
    std::size_t ie = mid; // back cursors, one past
    std::size_t je = hi;
    const __m512i left = _mm512_setzero_si512();
    const __m512i right = _mm512_set1_epi64(1);
    const __m512i reverse = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i values = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i eight = _mm512_set1_epi64(8);
    __m512i front_place = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    __m512i back_place =
        _mm512_add_epi64(front_place, _mm512_set1_epi64(static_cast<std::int64_t>(hi - lo - 8)));
    __m512i right_places = _mm512_setzero_si512();
    __m512i left_places = _mm512_setzero_si512();
    __m512i top = merge_keys(from + i, left);
    i += 8;
    __m512i bottom = merge_keys(from + je - 8, right);
    je -= 8;
    std::int32_t *front = to + lo;
    std::int32_t *back = to + hi;
    while (ie - i >= 16 && je - j >= 16) {
        bool left_next = from[i] <= from[j];
        __m512i next = merge_keys(from + (left_next ? i : j), left_next ? left : right);
        i += left_next ? 8 : 0;
        j += left_next ? 0 : 8;
        bool left_last = from[ie - 1] > from[je - 1];
        __m512i last = merge_keys(from + (left_last ? ie : je) - 8, left_last ? left : right);
        ie -= left_last ? 8 : 0;
        je -= left_last ? 0 : 8;

        next = _mm512_permutexvar_epi64(reverse, next);
        __m512i low = sort_bitonic(_mm512_min_epi64(top, next));
        top = sort_bitonic(_mm512_max_epi64(top, next));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(front),
                            _mm512_castsi512_si256(_mm512_permutexvar_epi32(values, low)));
        front += 8;
        right_places = _mm512_mask_add_epi64(right_places, _mm512_test_epi64_mask(low, right),
                                             right_places, front_place);
        front_place = _mm512_add_epi64(front_place, eight);

        last = _mm512_permutexvar_epi64(reverse, last);
        __m512i high = sort_bitonic(_mm512_max_epi64(bottom, last));
        bottom = sort_bitonic(_mm512_min_epi64(bottom, last));
        back -= 8;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(back),
                            _mm512_castsi512_si256(_mm512_permutexvar_epi32(values, high)));
        left_places = _mm512_mask_add_epi64(left_places, _mm512_testn_epi64_mask(high, right),
                                            left_places, back_place);
        back_place = _mm512_sub_epi64(back_place, eight);
    }
    auto top_right = static_cast<std::size_t>(
        std::popcount(static_cast<unsigned>(_mm512_test_epi64_mask(top, right))));
    i -= 8 - top_right;
    j -= top_right;
    auto bottom_right = static_cast<std::size_t>(
        std::popcount(static_cast<unsigned>(_mm512_test_epi64_mask(bottom, right))));
    ie += 8 - bottom_right;
    je += bottom_right;
    // The front's right values are r = 0 .. taken - 1 of their run, the
    // back's left values l = left - given .. left - 1 of theirs; every
    // product is below 2^63 for runs that fit in memory.
    auto left_run = static_cast<std::int64_t>(mid - lo);
    auto taken = static_cast<std::int64_t>(j - mid);
    auto given = static_cast<std::int64_t>(mid - ie);
    std::int64_t pairs =
        taken * left_run + taken * (taken - 1) / 2 - _mm512_reduce_add_epi64(right_places) +
        _mm512_reduce_add_epi64(left_places) - (given * (left_run - 1) - given * (given - 1) / 2);
    return merge_from(from, mid,
                      {i, j, static_cast<std::size_t>(front - to), ie, je,
                       static_cast<std::size_t>(back - to), pairs},
                      to);
}

SWAPCOUNT_AVX512_END

#endif

using rank_kernel = std::int64_t (*)(std::int32_t *v, std::size_t n);

using merge_kernel = std::int64_t (*)(const std::int32_t *from, std::size_t lo, std::size_t mid,
                                      std::size_t hi, std::int32_t *to);

struct kernels {
    scanner scan;
    rank_kernel rank;
    merge_kernel merge;
};

// The fastest kernels this processor runs, or the ones the build fixes.
kernels pick_kernels()
{
#if SWAPCOUNT_KERNEL == 1 || !SWAPCOUNT_X86
    return {scan_portable, rank_sort_portable, merge_pair_portable};
#elif SWAPCOUNT_KERNEL == 2
    return {scan_sse41, rank_sort_avx2, merge_pair_portable};
#elif SWAPCOUNT_KERNEL == 3
    return {scan_avx512, rank_sort_avx512, merge_pair_avx512};
#else
    __builtin_cpu_init();
    scanner scan = scan_portable;
    if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt"))
        scan = scan_sse41;
    if (scan == scan_sse41 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
        __builtin_cpu_supports("bmi2"))
        scan = scan_avx512;
    rank_kernel rank = rank_sort_portable;
    if (__builtin_cpu_supports("avx2"))
        rank = rank_sort_avx2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bitalg"))
        rank = rank_sort_avx512;
    merge_kernel merge = merge_pair_portable;
    if (__builtin_cpu_supports("avx512f"))
        merge = merge_pair_avx512;
    return {scan, rank, merge};
#endif
}

// Long sequences: the count a merge sort finds while it merges. Every
// exchange a bubble sort makes removes exactly one pair of positions in the
// wrong order, so the count is the number of such pairs. Ascending runs are
// found first: a sorted sequence costs one pass, and only what is out of
// order is merged. Stretches with no run of rank_limit values are cut into
// blocks of that length and ranked. Leaves values[0..n) sorted, as bubble
// does; scratch must hold n values.
std::int64_t merge_runs(std::int32_t *values, std::size_t n, std::int32_t *scratch,
                        std::vector<std::size_t> *starts, const kernels &kernel)
{
    std::int64_t pairs = 0;
    starts->clear();
    for (std::size_t i = 0; i < n;) {
        starts->push_back(i);
        std::size_t j = i + 1;
        while (j < n && values[j - 1] <= values[j])
            j++;
        if (j - i < rank_limit && j < n) {
            j = n - i > rank_limit ? i + rank_limit : n;
            pairs += kernel.rank(values + i, j - i);
        }
        i = j;
    }
    std::int32_t *from = values;
    std::int32_t *to = scratch;
    while (starts->size() > 1) {
        std::size_t runs = starts->size();
        std::size_t kept = 0;
        for (std::size_t r = 0; r < runs; r += 2) {
            std::size_t lo = (*starts)[r];
            std::size_t mid = r + 1 < runs ? (*starts)[r + 1] : n;
            std::size_t hi = r + 2 < runs ? (*starts)[r + 2] : n;
            (*starts)[kept++] = lo;
            pairs += kernel.merge(from, lo, mid, hi, to);
        }
        starts->resize(kept);
        std::swap(from, to);
    }
    if (from != values)
        std::memcpy(values, from, n * sizeof *values);
    return pairs;
}

constexpr char usage[] = "usage: swapcount < input\n";
constexpr char help[] =
    "usage: swapcount < input\n"
    "Reads a case count, then for each case a length and that many integers, and\n"
    "writes for each sequence how many neighbour exchanges a bubble sort makes:\n"
    "  Optimal train swapping takes N swaps.\n"
    "Options: --help, --version; '-' and '--' are accepted and change nothing.\n"
    "See swapcount(1).\n";

enum class request { run, help, version, usage };

// The program takes no operands. --help wins over --version, and both over a
// stray argument; '-' names standard input and '--' ends the options.
request parse_args(int argc, char **argv)
{
    bool help_seen = false;
    bool version_seen = false;
    bool stray = false;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        if (options && a == "--")
            options = false;
        else if (options && a == "--help")
            help_seen = true;
        else if (options && a == "--version")
            version_seen = true;
        else if (a != "-")
            stray = true;
    }
    if (help_seen)
        return request::help;
    if (version_seen)
        return request::version;
    return stray ? request::usage : request::run;
}

// True when standard input and output are one regular file, which would have
// the program read back what it writes.
bool input_is_output()
{
    struct stat i {};
    struct stat o {};
    if (fstat(STDIN_FILENO, &i) != 0 || fstat(STDOUT_FILENO, &o) != 0)
        return false;
    return S_ISREG(i.st_mode) && S_ISREG(o.st_mode) && i.st_dev == o.st_dev && i.st_ino == o.st_ino;
}

void answer(input *in, output *out)
{
    // train keeps its values from case to case: a value that cannot be read
    // leaves its slot as the previous case sorted it. Slots that no case has
    // filled are not part of any sequence. train[0..in_order) is known to be
    // ascending, so that a case that reads no value and stays within it is
    // answered at once.
    std::vector<std::int32_t> train;
    std::vector<std::int32_t> scratch;
    std::vector<std::size_t> starts;
    std::size_t in_order = 0;
    const kernels kernel = pick_kernels();
    std::int32_t cases = 0;
    std::int32_t length = 0;

    read_int(in, out, &cases);
    for (; cases > 0 && in->error == 0 && out->error == 0; cases--) {
        read_int(in, out, &length);
        // Slots the train has take the values in place (a value that cannot
        // be read leaves its slot alone); beyond them the values go through
        // a small batch, so that the train grows only by the values present.
        const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
        std::size_t read = 0;
        while (read < wanted) {
            std::size_t want = wanted - read;
            std::size_t got = 0;
            if (read < train.size()) {
                want = std::min(want, train.size() - read);
                got = read_ints(in, out, train.data() + read, want, kernel.scan);
            } else {
                std::int32_t batch[1024];
                want = std::min(want, std::size(batch));
                got = read_ints(in, out, batch, want, kernel.scan);
                train.insert(train.end(), batch, batch + got);
            }
            read += got;
            if (got < want)
                break; // a read failed: every later one fails too
        }
        if (in->error != 0)
            break;
        std::size_t count = 0;
        if (length > 0)
            count = std::min(static_cast<std::size_t>(length), train.size());
        std::int64_t swaps = 0;
        if (read == 0 && count <= in_order) {
            swaps = 0; // nothing new, and what is there is in order
        } else if (count <= rank_limit) {
            swaps = kernel.rank(train.data(), count);
            in_order = count;
        } else {
            scratch.resize(count);
            swaps = merge_runs(train.data(), count, scratch.data(), &starts, kernel);
            in_order = count;
        }
        put_str(out, "Optimal train swapping takes ");
        put_num(out, static_cast<std::uint64_t>(swaps));
        put_str(out, " swaps.\n");
    }
}

// The exit status, decided once the output has been flushed.
int finish(output *out, const input *in)
{
    flush(out);
    if (out->error != 0) {
        std::fprintf(stderr, "swapcount: write error: %s\n", std::strerror(out->error));
        return 1;
    }
    if (in->error != 0) {
        std::fprintf(stderr, "swapcount: read error: %s\n", std::strerror(in->error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    input in{};
    output out{};
    switch (parse_args(argc, argv)) {
    case request::help:
        put_str(&out, help);
        return finish(&out, &in);
    case request::version:
        put_str(&out, "swapcount " CONSOLETOOLS_VERSION "\n");
        return finish(&out, &in);
    case request::usage:
        std::fputs(usage, stderr);
        return 1;
    case request::run:
        break;
    }
    if (input_is_output()) {
        std::fputs("swapcount: input file is output file\n", stderr);
        return 1;
    }
    answer(&in, &out);
    return finish(&out, &in);
}
