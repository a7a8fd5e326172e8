// swapcount: for each integer sequence, the number of exchanges of
// neighbouring values that a bubble sort makes to put it in ascending order.
//
// Input: a case count, then for each case a length and that many values.
// Output: one line per case, "Optimal train swapping takes N swaps.".
//
// A bubble sort exchanges only neighbours in the wrong order, and each
// exchange puts exactly one pair of positions right, so its count is the
// number of pairs p < q with v[p] > v[q]. That number is counted here while
// the values are sorted faster: short sequences are ranked by comparing
// pairs, long ones merged run by run. The values live in one array, the
// train, kept from case to case.
//
// The file reads top down: a case and the train, the count, reading
// numbers, output and the command line, and last the choice of kernels. The
// x86 vector kernels are in swapcount_x86.hpp and the ARM64 ones in
// swapcount_arm64.hpp, each one the twin of a portable kernel here and held
// to it by the tests.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Bytes per read and per write; tests build the program with tiny blocks so
// that numbers and lines are split across them.
#ifndef SWAPCOUNT_BLOCK_SIZE
#define SWAPCOUNT_BLOCK_SIZE 65536
#endif

// The command line, standard output and the messages, as all four programs
// have them; the integer reader; the choice of kernels. The kernels that
// read numbers, rank short sequences and merge long ones come in sets,
// named in the table at the end of this file; the fastest set this
// processor runs is picked at run time, unless -DSWAPCOUNT_KERNEL=NAME
// fixes one at build time for testing and measuring it.
#define CONSOLE_PROGRAM "swapcount"
#include "../common/console.hpp"
#include "../common/reader.hpp"
#ifdef SWAPCOUNT_KERNEL
#define KERNEL_FIXED SWAPCOUNT_KERNEL
#endif
#include "../common/kernels.hpp"

namespace {

// ---- A case and the train

// Reads up to n numbers from p, short of limit, into dest (see scan_with).
using scanner = const char *(*)(const char *p, const char *limit, std::int32_t *dest, std::size_t n,
                                std::size_t *got);
// Sorts v[0..n), n at most rank_limit, and returns its count; or only
// counts.
using rank_kernel = std::int64_t (*)(std::int32_t *v, std::size_t n);
// Splits values[0..n) stably at base + 2^31 into to: the values below it
// (lower of them) to to[0..lower), the others after; returns the pairs of
// an upper value before a lower one (see merge_runs). Null in a set whose
// merge takes values of any span.
using split_kernel = std::int64_t (*)(const std::int32_t *values, std::size_t n, std::uint32_t base,
                                      std::size_t lower, std::int32_t *to);
// Merges two neighbouring ascending runs and counts the pairs across them;
// every value v of the runs lies in [base, base + 2^31) (see merge_runs).
using merge_kernel = std::int64_t (*)(const std::int32_t *from, std::size_t lo, std::size_t mid,
                                      std::size_t hi, std::int32_t *to, std::uint32_t base);

// A ranking kernel, which sorts and counts, its twin that only counts, and
// the blocks merge_runs cuts for it: ranking costs a compare per value and
// pair, a pass of the merge a few per value, so the cheaper a kernel's
// compares, the longer its blocks. Measured on a million random values: the
// x86 vector kernels are fastest with blocks of 64, the portable one with 16
// (a third faster than with 64); modelled, NEON with 32.
struct ranking {
    rank_kernel sort;
    rank_kernel count;
    std::size_t block;
};

struct kernels {
    scanner scan;
    ranking rank;
    split_kernel split;
    merge_kernel merge;
};

// Sequences up to this length are ranked, longer ones merged. Measured: 32
// and 128 are no faster on a million random values, and slower on cases of
// 50 to 150 values, than 64.
constexpr std::size_t rank_limit = 64;

// A growable array on the C library's heap, uninitialized past size (see
// reserve, under Memory). It is freed by hand: a destructor would have the
// compiler unwind through every call, and that alone links the C++ library.
template <typename T> struct array {
    T *data;
    std::size_t size;
    std::size_t capacity;
};

// The train keeps its values from case to case: a value that cannot be read
// leaves its slot as the previous case sorted it. Slots that no case has
// filled are not part of any sequence, so memory follows the values present,
// never an announced length.
//
// Short cases are counted without being sorted: their order shows only when
// a later case leaves some of their slots unread, and only then are they
// sorted (settle), before that case's values go in.
struct train {
    array<std::int32_t> values;
    std::size_t in_order;         // values[0..in_order) is known to be ascending, once settled
    std::size_t unsorted;         // values[0..unsorted) are a counted case yet to be sorted
    array<std::int32_t> scratch;  // the merge's second array
    array<std::size_t> run_start; // the merge's runs
};

struct input;
using output = basic_output<SWAPCOUNT_BLOCK_SIZE>;
kernels pick_kernels();
std::size_t read_ints(input *in, output *out, std::int32_t *dest, std::size_t n, scanner scan);
bool read_failed(const input *in);
bool write_failed(const output *out);
void put_line(output *out, std::int64_t swaps);
std::size_t values_in_file(const input *in);
std::size_t numbers_at_hand(const input *in);
template <typename T> bool reserve(array<T> *a, std::size_t n);
template <typename T> bool grow(array<T> *a, std::size_t n);
void release(train *t);
template <bool sort> std::int64_t rank_portable(std::int32_t *v, std::size_t n);
std::int64_t merge_runs(std::int32_t *values, std::size_t n, std::int32_t *scratch,
                        std::size_t *run_start, const kernels &kernel);

// Sorts the last case's values, if it was only counted.
void settle(train *t, const kernels &kernel)
{
    if (t->unsorted > 0)
        kernel.rank.sort(t->values.data, t->unsorted);
    t->unsorted = 0;
}

// Reads a case's values into the train and returns how many it read. Slots
// the train has take them in place; beyond those it grows by a batch at a
// time, so that it holds only the values present. When the input is a file
// that can hold the case, the train is sized for it at once instead of
// grown step by step, each step a copy. Running out of memory stops it
// early, as a failed read does, with *fits false.
//
// A short case is read before it goes in: when it reads as many values as
// the last case left unsorted, or more, that case's order is never seen.
std::size_t read_values(input *in, output *out, train *t, std::size_t wanted, const kernels &kernel,
                        bool *fits)
{
    constexpr std::size_t batch = 1024;
    array<std::int32_t> *values = &t->values;
    if (wanted <= rank_limit) {
        // Values all at hand cannot fail to be read, so they go straight into
        // place; otherwise they are read aside, to learn how many come first.
        const bool at_hand = numbers_at_hand(in) >= wanted;
        std::int32_t fresh[rank_limit];
        const std::size_t read = at_hand ? wanted : read_ints(in, out, fresh, wanted, kernel.scan);
        if (read < t->unsorted)
            settle(t, kernel);
        *fits = grow(values, read);
        if (!*fits)
            return read;
        if (at_hand)
            read_ints(in, out, values->data, read, kernel.scan);
        else
            std::copy_n(fresh, read, values->data);
        values->size = std::max(values->size, read);
        return read;
    }
    settle(t, kernel); // read in place: the last case's order must be there first
    // A hint: when the room cannot be had, the train grows as values come.
    if (wanted > values->size)
        reserve(values, std::min(wanted, values_in_file(in)));
    *fits = true;
    std::size_t read = 0;
    while (read < wanted && *fits) {
        std::size_t want = wanted - read;
        if (read < values->size) {
            want = std::min(want, values->size - read);
        } else {
            want = std::min(want, batch);
            *fits = grow(values, read + want);
            if (!*fits)
                break;
        }
        std::size_t got = read_ints(in, out, values->data + read, want, kernel.scan);
        values->size = std::max(values->size, read + got);
        read += got;
        if (got < want)
            break; // a read failed: every later one fails too
    }
    return read;
}

// Room for the merge of count values: its second array and its runs, at
// most one for each block the ranking cuts and one more.
bool merge_room(train *t, std::size_t count, const kernels &kernel)
{
    return reserve(&t->scratch, count) && reserve(&t->run_start, count / kernel.rank.block + 1);
}

// The count of values[0..count), which it leaves sorted, as a bubble sort
// would (a short case once settled). A case that read nothing and stays
// within the sorted prefix is answered at once.
std::int64_t count_case(train *t, std::size_t count, std::size_t read, const kernels &kernel)
{
    if (read == 0 && count <= t->in_order)
        return 0;
    t->in_order = count;
    if (count <= rank_limit) {
        t->unsorted = count;
        return kernel.rank.count(t->values.data, count);
    }
    return merge_runs(t->values.data, count, t->scratch.data, t->run_start.data, kernel);
}

// Answers every announced case, one line each, until the count runs out, a
// read or a write fails, or memory runs out; returns false for the last.
// A length that cannot be read keeps the last one.
bool answer(input *in, output *out)
{
    const kernels kernel = pick_kernels();
    train t{};
    std::int32_t cases = 0;
    std::int32_t length = 0;
    bool fits = true;
    read_ints(in, out, &cases, 1, kernel.scan);
    for (; cases > 0 && !read_failed(in) && !write_failed(out); cases--) {
        read_ints(in, out, &length, 1, kernel.scan);
        const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
        const std::size_t read = read_values(in, out, &t, wanted, kernel, &fits);
        const std::size_t count = std::min(wanted, t.values.size);
        if (fits && count > rank_limit)
            fits = merge_room(&t, count, kernel);
        if (!fits || read_failed(in))
            break;
        put_line(out, count_case(&t, count, read, kernel));
    }
    release(&t);
    return fits;
}

// ---- The count

// Short sequences: ranks by comparison. For n values, let G_i count the
// j < i with v_j > v_i and B_i the j > i with v_j < v_i. Each pair of
// positions in the wrong order is counted once in each sum, so both sums are
// the answer, and i - G_i + B_i (the values before v_i that do not exceed
// it, plus the smaller ones after it) is v_i's place in a stable sort. The
// kernels compute B, and G when they sort, with no branch on the data, and
// place the values.
template <bool sort> std::int64_t rank_portable(std::int32_t *v, std::size_t n)
{
    std::int32_t sorted[rank_limit];
    std::int64_t pairs = 0;
    for (std::size_t i = 0; i < n; i++) {
        std::size_t smaller_after = 0;
        for (std::size_t j = i + 1; j < n; j++)
            smaller_after += v[j] < v[i];
        pairs += static_cast<std::int64_t>(smaller_after);
        if constexpr (sort) {
            std::size_t greater_before = 0;
            for (std::size_t j = 0; j < i; j++)
                greater_before += v[j] > v[i];
            sorted[i - greater_before + smaller_after] = v[i];
        }
    }
    if constexpr (sort)
        std::copy_n(sorted, n, v);
    return pairs;
}

// Merges the ascending runs from[lo..mid) and from[mid..hi) into to[lo..hi)
// and returns how many pairs of a left value and a right value stand in the
// wrong order. It is stable: of equal values, the left one comes first.
//
// The portable merge is cut in two at its middle output first
// (split_merge), and the halves are merged side by side: each half is a
// chain of loads and compares that waits on itself, and the processor runs
// independent chains at once. The x86 vector merges are cut the same way.
//
// Each half is merged branch-free, as which run gives the next value is
// data and a branch on it would be mispredicted every other time; and from
// both ends at once, two more independent chains. The front takes the
// smaller head and counts, for each right value r it takes, the left values
// not yet taken by the front, all above r. The back takes the larger tail
// and counts, for each left value l it takes, the right values not yet taken
// by the back, all below l. A pair of a right value taken by the front and a
// left value taken by the back is counted by both (and is in the wrong
// order: the left value comes later and is not equal, or stability would
// have put it first), so their product is taken off once. What the two
// leave in the middle is merged forward, counting as the front does within
// it; its right values' pairs with the back's left values are the back's.
//
// A half merges the runs from[i..left_end) and from[right_begin..je) into
// to[k..ke). It may start part way, as the NEON kernel leaves it: the
// front at i, j and k, the back (one past) at ie, je and ke, with what both
// took written and counted in pairs as above; the product is taken off in
// merge_from, and all the formulas hold from there on.
struct merge_state {
    std::size_t i, j, k;    // front
    std::size_t ie, je, ke; // back, one past
    std::size_t left_end, right_begin;
    std::int64_t pairs;
};

// A half that has not started: left run from[lo..left_end), right run
// from[right_begin..hi), written from to[k] on.
merge_state merge_start(std::size_t lo, std::size_t left_end, std::size_t right_begin,
                        std::size_t hi, std::size_t k)
{
    std::size_t ke = k + (left_end - lo) + (hi - right_begin);
    return {lo, right_begin, k, left_end, hi, ke, left_end, right_begin, 0};
}

// Cuts the merge of from[lo..mid) and from[mid..hi) at output h = half of
// its values: the first h values of the merge are from[lo..lo + l) and
// from[mid..mid + h - l) for the l found here, the least that puts no left
// value after a right one it precedes. Every right value of the first half
// stands in the wrong order with every left value of the second (it comes
// first in the merge, and is not equal, or stability would have put the left
// one first); their product is added to *pairs, and the halves count the
// rest.
std::pair<merge_state, merge_state> split_merge(const std::int32_t *from, std::size_t lo,
                                                std::size_t mid, std::size_t hi,
                                                std::int64_t *pairs)
{
    const std::size_t left = mid - lo;
    const std::size_t h = (hi - lo) / 2;
    // The number of left values in the first half lies in [a, b); the left
    // value l belongs to the second half when it is above the right value
    // that the first half would otherwise end with.
    // The halving goes by arithmetic, not by branches that the data would
    // mispredict half the time.
    std::size_t a = h > hi - mid ? h - (hi - mid) : 0;
    std::size_t count = std::min(h, left) - std::min(a, std::min(h, left));
    while (count > 0) {
        const std::size_t step = count / 2;
        const std::size_t l = a + step;
        const std::size_t after = from[lo + l] > from[mid + (h - l) - 1] ? 0 : step + 1;
        a += after;
        count = after != 0 ? count - after : step;
    }
    const std::size_t cut_left = lo + a;
    const std::size_t cut_right = mid + (h - a);
    *pairs += static_cast<std::int64_t>((cut_right - mid) * (mid - cut_left));
    return {merge_start(lo, cut_left, mid, cut_right, lo),
            merge_start(cut_left, mid, cut_right, hi, lo + h)};
}

// One step at one end of the merge. At the front the cursors point at the
// next values and move up; at the back they point one past and move down.
// x is the run whose value goes out first only when it is strictly first
// (the right run at the front, the left at the back: of equal values the
// left one comes first); a value taken from x stands in the wrong order
// with each value of y that this end has not taken, from y's cursor to
// y_end.
template <bool back>
[[gnu::always_inline]] inline void merge_step(const std::int32_t *from, std::size_t *x,
                                              std::size_t *y, std::size_t y_end, std::int32_t *to,
                                              std::size_t *k, std::int64_t *pairs)
{
    constexpr std::size_t at = back ? 1 : 0;
    const std::int32_t vx = from[*x - at];
    const std::int32_t vy = from[*y - at];
    const bool take_x = back ? vx > vy : vx < vy;
    const std::size_t y_left = back ? *y - y_end : y_end - *y;
    *pairs += take_x ? static_cast<std::int64_t>(y_left) : 0;
    if constexpr (back) {
        to[--*k] = take_x ? vx : vy;
        *x -= take_x;
        *y -= !take_x;
    } else {
        to[(*k)++] = take_x ? vx : vy;
        *x += take_x;
        *y += !take_x;
    }
}

// Whether both ends of a half can take a value without meeting: two values
// left in each run.
bool both_ends_room(const merge_state &m)
{
    return m.ie - m.i >= 2 && m.je - m.j >= 2;
}

// One value at each end of a half.
[[gnu::always_inline]] inline void merge_both_ends(const std::int32_t *from, merge_state *m,
                                                   std::int32_t *to)
{
    merge_step<false>(from, &m->j, &m->i, m->left_end, to, &m->k, &m->pairs);
    merge_step<true>(from, &m->ie, &m->je, m->right_begin, to, &m->ke, &m->pairs);
}

std::int64_t merge_from(const std::int32_t *from, merge_state m, std::int32_t *to)
{
    while (both_ends_room(m))
        merge_both_ends(from, &m, to);
    m.pairs -= static_cast<std::int64_t>((m.j - m.right_begin) * (m.left_end - m.ie));
    while (m.i < m.ie && m.j < m.je)
        merge_step<false>(from, &m.j, &m.i, m.ie, to, &m.k, &m.pairs);
    std::copy(from + m.i, from + m.ie, to + m.k);
    std::copy(from + m.j, from + m.je, to + m.k + (m.ie - m.i));
    return m.pairs;
}

std::int64_t merge_pair_portable(const std::int32_t *from, std::size_t lo, std::size_t mid,
                                 std::size_t hi, std::int32_t *to, std::uint32_t /*base*/)
{
    std::int64_t pairs = 0;
    auto [first, second] = split_merge(from, lo, mid, hi, &pairs);
    while (both_ends_room(first) && both_ends_room(second)) {
        merge_both_ends(from, &first, to);
        merge_both_ends(from, &second, to);
    }
    return pairs + merge_from(from, first, to) + merge_from(from, second, to);
}

// Long sequences: the count a merge sort finds while it merges. The x86
// vector merges compare 32-bit keys that carry, in their lowest bit, the run
// a value came from: it orders equal values left first and tells which
// values crossed which. There is room for that bit when the values span
// less than 2^31, as real data nearly always does: from the least value,
// base, v becomes the key 2 (v - base) + tag in a register, and is a value
// again when written. Values that span more are split first, stably, at
// base + 2^31: every value of the upper part is above every value of the
// lower one, so the pairs across the parts are those of an upper value
// before a lower one, counted by the split, and each part spans less than
// 2^31 and is sorted alone. Finding the least and greatest values, counting
// the lower part and the split cost a pass each (a sorted sequence, one);
// the split saves one of the merge's. Sets whose merge takes plain values
// (the portable one, which sse41 shares, and NEON's, which merge from both
// ends without keys) skip all of it: they have no split. Leaves
// values[0..n) sorted; scratch must hold n values, run_start n / block + 1.
constexpr std::uint32_t half_range = std::uint32_t{1} << 31;

void merge_sort(std::int32_t *values, std::size_t n, std::int32_t *other, std::int32_t *dest,
                std::uint32_t base, std::size_t *run_start, const kernels &kernel,
                std::int64_t *pairs);

std::int64_t merge_runs(std::int32_t *values, std::size_t n, std::int32_t *scratch,
                        std::size_t *run_start, const kernels &kernel)
{
    std::int64_t pairs = 0;
    if (kernel.split == nullptr) { // a merge of plain values, with no base
        merge_sort(values, n, scratch, values, 0, run_start, kernel, &pairs);
        return pairs;
    }
    if (std::is_sorted(values, values + n))
        return 0;
    std::int32_t least = values[0];
    std::int32_t most = values[0];
    for (std::size_t i = 1; i < n; i++) {
        least = std::min(least, values[i]);
        most = std::max(most, values[i]);
    }
    const auto base = static_cast<std::uint32_t>(least);
    if (static_cast<std::uint32_t>(most) - base < half_range) {
        merge_sort(values, n, scratch, values, base, run_start, kernel, &pairs);
        return pairs;
    }
    std::size_t lower = 0; // the lower part's values, below base + 2^31
    for (std::size_t i = 0; i < n; i++)
        lower += static_cast<std::uint32_t>(values[i]) - base < half_range;
    pairs += kernel.split(values, n, base, lower, scratch);
    // Each part is sorted in scratch and the same stretch of values, and
    // left in values.
    merge_sort(scratch, lower, values, values, base, run_start, kernel, &pairs);
    merge_sort(scratch + lower, n - lower, values + lower, values + lower, base + half_range,
               run_start, kernel, &pairs);
    return pairs;
}

// Both parts written in one pass with no branch on the data (it would be
// mispredicted every other value): each value goes to the cursor of its
// part, chosen by a mask.
// (The portable, sse41 and NEON sets need no split; on ARM64 this one is
// the tests' alone.)
[[maybe_unused]] std::int64_t split_portable(const std::int32_t *values, std::size_t n,
                                             std::uint32_t base, std::size_t lower,
                                             std::int32_t *to)
{
    std::size_t below = 0;
    std::size_t above = lower;
    std::size_t upper_seen = 0; // each above every later lower value
    std::int64_t pairs = 0;
    for (std::size_t i = 0; i < n; i++) {
        const std::size_t upper = (static_cast<std::uint32_t>(values[i]) - base) >> 31;
        const std::size_t mask = 0 - upper;
        to[(below & ~mask) | (above & mask)] = values[i];
        pairs += static_cast<std::int64_t>(upper_seen & ~mask);
        upper_seen += upper;
        above += upper;
        below += 1 - upper;
    }
    return pairs;
}

// Sorts values[0..n), ping-ponging with other[0..n), leaves them in dest
// (one of the two) and adds its count to *pairs; all values lie in
// [base, base + 2^31). Ascending runs are found first, so only what
// is out of order is merged. Stretches with no run as long as the ranking's
// block are cut into blocks of that length and ranked, so every run but the
// last is a block long or longer.
void merge_sort(std::int32_t *values, std::size_t n, std::int32_t *other, std::int32_t *dest,
                std::uint32_t base, std::size_t *run_start, const kernels &kernel,
                std::int64_t *pairs)
{
    std::size_t runs = 0;
    for (std::size_t i = 0; i < n;) {
        run_start[runs++] = i;
        std::size_t j = i + 1;
        while (j < n && values[j - 1] <= values[j])
            j++;
        const std::size_t block = kernel.rank.block;
        if (j - i < block && j < n) {
            j = n - i > block ? i + block : n;
            *pairs += kernel.rank.sort(values + i, j - i);
        }
        i = j;
    }
    std::int32_t *from = values;
    std::int32_t *to = other;
    while (runs > 1) {
        std::size_t kept = 0;
        for (std::size_t r = 0; r < runs; r += 2) {
            std::size_t lo = run_start[r];
            std::size_t mid = r + 1 < runs ? run_start[r + 1] : n;
            std::size_t hi = r + 2 < runs ? run_start[r + 2] : n;
            run_start[kept++] = lo;
            *pairs += kernel.merge(from, lo, mid, hi, to, base);
        }
        runs = kept;
        std::swap(from, to);
    }
    if (from != dest)
        std::memcpy(dest, from, n * sizeof *dest);
}

// ---- Reading numbers

constexpr std::size_t block_size = SWAPCOUNT_BLOCK_SIZE;

// How many numbers are scanned ahead at once for short reads (see
// read_ints).
constexpr std::size_t ahead_size = 256;

// The reader's block, and numbers scanned from it ahead of their use.
struct input : basic_input<block_size> {
    std::int32_t ahead[ahead_size]; // numbers scanned from buf but not yet taken:
    std::size_t ahead_pos;          // ahead[ahead_pos..ahead_len)
    std::size_t ahead_len;
};

bool read_failed(const input *in)
{
    return in->error != 0;
}

bool write_failed(const output *out)
{
    return out->error != 0;
}

// At most how many values the rest of the input holds, besides those
// scanned ahead, when it is a regular file: each takes two bytes or more (a
// digit and a separator, but for the last). 0 when that is not known.
std::size_t values_in_file(const input *in)
{
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (at < 0)
        return 0;
    const std::uintmax_t unread =
        st.st_size > at ? static_cast<std::uintmax_t>(st.st_size - at) : 0;
    const std::uintmax_t most = (unread + (in->len - in->pos)) / 2 + 1;
    return most < SIZE_MAX ? static_cast<std::size_t>(most) : SIZE_MAX;
}

// What a scanner may read past its limit: it takes the common token whole
// from the 16 bytes at its start, and the AVX-512 reader reads 64-byte
// chunks up to 32 bytes past the limit.
constexpr std::size_t scan_room = 32;

// How many numbers have been scanned ahead and not yet taken: a read of as
// many cannot fail.
std::size_t numbers_at_hand(const input *in)
{
    return in->ahead_len - in->ahead_pos;
}

// Takes up to n of the numbers scanned ahead; returns how many.
std::size_t take_ahead(input *in, std::int32_t *dest, std::size_t n)
{
    const std::size_t take = std::min(n, in->ahead_len - in->ahead_pos);
    const std::int32_t *from = in->ahead + in->ahead_pos;
    for (std::size_t k = 0; k < take; k++) // a length, or a short case: a call costs more
        dest[k] = from[k];
    in->ahead_pos += take;
    return take;
}

// Reads up to n numbers into dest, as n calls of read_int would, and returns
// how many it read (fewer only when a read fails). The scanner takes the
// common tokens where the buffer has room; everything else goes to read_int.
// A short read (a length, a short case) has the scanner take a batch of
// numbers ahead, from the bytes already read, so that a case costs no call
// of its own: the scanner's start and finish cost as much as a few numbers.
// Only bytes at hand are scanned, so nothing waits for input sooner.
std::size_t read_ints(input *in, output *out, std::int32_t *dest, std::size_t n, scanner scan)
{
    std::size_t got = 0;
    while (got < n && !in->stuck) {
        got += take_ahead(in, dest + got, n - got);
        if (got == n)
            break;
        if (in->len - in->pos >= scan_room) {
            const char *from = in->buf + in->pos;
            const char *limit = in->buf + in->len - scan_room;
            const char *p = nullptr;
            if (n - got >= ahead_size) {
                p = scan(from, limit, dest, n, &got);
            } else {
                in->ahead_pos = 0;
                in->ahead_len = 0;
                p = scan(from, limit, in->ahead, ahead_size, &in->ahead_len);
                got += take_ahead(in, dest + got, n - got);
            }
            in->pos = static_cast<std::size_t>(p - in->buf);
        }
        // Nothing is left ahead when the scanner has not reached n.
        if (got == n || !read_int(in, out, dest + got))
            break;
        got++;
    }
    return got;
}

// The scanners take the common token: whitespace, an optional sign and 1 to
// 10 digits. Each reads tokens from p, up to limit (the data goes on for at
// least scan_room bytes after it), into dest until *got reaches n, writing
// nothing past the last token it reads, and returns where it stopped: at limit, after the n-th
// token, or before anything else, which read_int then takes. The loop is the same for all; they
// differ in how they parse one token: parse(p, value) stores the value of the common token at p and
// returns its length, or returns 0 when p holds something else.
using token_parser = std::size_t (*)(const char *p, std::int32_t *value);

template <token_parser parse>
[[gnu::always_inline]] inline const char *
scan_with(const char *p, const char *limit, std::int32_t *dest, std::size_t n, std::size_t *got)
{
    std::size_t g = *got;
    while (g < n && p < limit) {
        while (p < limit && is_space(static_cast<unsigned char>(*p)))
            p++;
        if (p == limit)
            break;
        std::size_t run = parse(p, dest + g);
        if (run == 0)
            break;
        g++;
        p += run;
    }
    *got = g;
    return p;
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

// The portable parse. The token's 16 bytes are loaded as two words at once
// and classified eight digits at a time; signs and digit counts, random in a
// random sequence, select by arithmetic rather than by branches that would
// be mispredicted.
std::size_t parse_portable(const char *p, std::int32_t *value)
{
    constexpr std::uint64_t zeros = 0x3030303030303030;
    static constexpr std::uint64_t scale[3] = {1, 10, 100};
    std::uint64_t t1 = load_le64(p) ^ zeros;
    std::uint64_t t2 = load_le64(p + 8) ^ zeros;
    auto first = static_cast<unsigned char>(*p);
    int signed_ = first == '+' || first == '-';
    // The run of digits from the first byte, a sign counted as one: its byte
    // is cleared to look like a digit.
    int r1 = digit_run(t1 & ~(std::uint64_t{0xff} * static_cast<std::uint64_t>(signed_)));
    int run = r1 < 8 ? r1 : 8 + digit_run(t2);
    int digits = run - signed_;
    if (digits == 0 || digits > 10)
        return 0;
    // The digits alone, from the byte after the sign.
    unsigned shift = 8 * static_cast<unsigned>(signed_);
    std::uint64_t lo = (t1 >> shift) | ((t2 << (63 - shift)) << 1);
    std::uint64_t hi = t2 >> shift;
    std::uint64_t magnitude = digits_value(lo, digits < 8 ? digits : 8);
    int more = digits > 8 ? digits - 8 : 0; // 0, 1 or 2
    std::uint64_t any_more = 0 - static_cast<std::uint64_t>(more != 0);
    magnitude = magnitude * scale[more] + digits_value(hi & any_more, more | (more == 0));
    *value = saturate(static_cast<std::int64_t>(magnitude), first == '-');
    return static_cast<std::size_t>(run);
}

const char *scan_portable(const char *p, const char *limit, std::int32_t *dest, std::size_t n,
                          std::size_t *got)
{
    return scan_with<parse_portable>(p, limit, dest, n, got);
}

// ---- Memory

// Arrays come from the C library's heap rather than the C++ library's, so
// the program loads the C library alone, half a millisecond less per run.
// An array of a million values costs about a thousand page faults, as much
// as a pass of the merge; a long one is asked for in huge pages, where the
// kernel offers them, which cuts that 512-fold.
constexpr std::size_t huge_page = std::size_t{2} << 20;

// Makes room for n elements, keeping the first size; false when memory runs
// out.
template <typename T> bool reserve(array<T> *a, std::size_t n)
{
    if (n <= a->capacity)
        return true;
    if (n > (SIZE_MAX - huge_page) / sizeof(T))
        return false;
    std::size_t bytes = n * sizeof(T);
    void *p = nullptr;
    if (bytes < huge_page) {
        p = std::malloc(bytes);
    } else {
        bytes = (bytes + huge_page - 1) / huge_page * huge_page;
        p = std::aligned_alloc(huge_page, bytes);
#ifdef MADV_HUGEPAGE
        if (p != nullptr)
            madvise(p, bytes, MADV_HUGEPAGE); // a hint: refused, small pages serve
#endif
    }
    if (p == nullptr)
        return false;
    if (a->size != 0)
        std::memcpy(p, a->data, a->size * sizeof(T));
    std::free(a->data);
    a->data = static_cast<T *>(p);
    a->capacity = bytes / sizeof(T);
    return true;
}

// Makes room for n elements as an array grows: at least doubled, so that
// growing a batch at a time copies each element about once.
template <typename T> bool grow(array<T> *a, std::size_t n)
{
    return n <= a->capacity || reserve(a, std::max(n, std::min(2 * a->capacity, SIZE_MAX / 2)));
}

void release(train *t)
{
    std::free(t->values.data);
    std::free(t->scratch.data);
    std::free(t->run_start.data);
}

// ---- Output

void put_line(output *out, std::int64_t swaps)
{
    put_str(out, "Optimal train swapping takes ");
    put_num(out, static_cast<std::uint64_t>(swaps));
    put_str(out, " swaps.\n");
}

// ---- The command line and the exit status

constexpr char help[] =
    "usage: swapcount < input\n"
    "Reads a case count, then for each case a length and that many integers, and\n"
    "writes for each sequence how many neighbour exchanges a bubble sort makes:\n"
    "  Optimal train swapping takes N swaps.\n";

const char *set_name();
bool kernel_refused_here();

} // namespace

int main(int argc, char **argv)
{
    input in{};
    output out{};
    if (int status = command_line(argc, argv, help, set_name, &out); status >= 0)
        return status;
    if (kernel_refused_here())
        return 1;
    const bool fits = answer(&in, &out);
    int status = finish(&out, in.error);
    if (status == 0 && !fits) {
        message("out of memory");
        status = 1;
    }
    return status;
}

// ---- Vector kernels and the choice among them

// The vector kernels, each the twin of a portable kernel above.
#if KERNELS_X86
#include "swapcount_x86.hpp"
#endif
#if KERNELS_ARM64
#include "swapcount_arm64.hpp"
#endif

namespace {

// The sets, fastest first; the portable one, last, runs anywhere, and each
// vector kernel is the twin of its portable kernel. A set is chosen whole,
// so that --version names exactly what runs: each combination a processor
// may run has its row (avx512f, for the processors with AVX-512's
// foundation but not its byte and bit instructions; sse41, for those with
// SSE4.1 but not AVX2). This table is the one place a set is named: the
// choice, the fixed builds and the tests all take it from here.
// clang-format off
// A set's features are every feature its reader, ranking and merge are
// compiled for.
constexpr kernel_entry<kernels> kernel_table[] = {
    ON_X86({"avx512", SWAPCOUNT_SCAN_AVX512_FEATURES "," SWAPCOUNT_RANK_AVX512_FEATURES
                      "," SWAPCOUNT_SPLIT_AVX512_FEATURES "," SWAPCOUNT_MERGE_AVX512_FEATURES,
            {scan_avx512, {rank_avx512, count_avx512, 64}, split_avx512, merge_pair_avx512}})
    ON_X86({"avx512f", SWAPCOUNT_SCAN_SSE41_FEATURES "," SWAPCOUNT_RANK_AVX2_FEATURES
                       "," SWAPCOUNT_SPLIT_AVX512_FEATURES "," SWAPCOUNT_MERGE_AVX512_FEATURES,
            {scan_sse41, {rank_avx2<true>, rank_avx2<false>, 64}, split_avx512, merge_pair_avx512}})
    ON_X86({"avx2", SWAPCOUNT_SCAN_SSE41_FEATURES "," SWAPCOUNT_RANK_AVX2_FEATURES
                    "," SWAPCOUNT_MERGE_AVX2_FEATURES,
            {scan_sse41, {rank_avx2<true>, rank_avx2<false>, 64}, split_portable, merge_pair_avx2}})
    ON_X86({"sse41", SWAPCOUNT_SCAN_SSE41_FEATURES,
            {scan_sse41, {rank_portable<true>, rank_portable<false>, 16}, nullptr,
             merge_pair_portable}})
    ON_ARM64({"neon", "", {scan_neon, {rank_neon, count_neon, 32}, nullptr, merge_pair_neon}})
    {"portable", "", {scan_portable, {rank_portable<true>, rank_portable<false>, 16}, nullptr,
                      merge_pair_portable}}};
// clang-format on

// The kernels this run uses.
kernels pick_kernels()
{
    return chosen_kernel<kernel_table>().run;
}

// The name of the set this run uses, for --version.
const char *set_name()
{
    return kernel_name<kernel_table>();
}

// True, once said why, when this build's set needs what this processor
// lacks: the choice at run time picks only what runs here; a fixed build
// may not.
bool kernel_refused_here()
{
    return kernel_refused<kernel_table>();
}

} // namespace
