// Holds swapcount's NEON kernels to their portable twins, in process, on
// random inputs and edges: the count and the ranking of every short length,
// the merge of two runs of lengths 0 to 200, whole merge sorts, and the
// reader on random text cut at every limit. Built for aarch64 and run under
// the emulator, on a processor without optional features and on one with
// all of them:
//
//   aarch64-linux-gnu-g++ -std=c++20 -O2 -static -o check tests/swapcount_arm64_check.cpp
//   QEMU_CPU=cortex-a53 qemu-aarch64 ./check && QEMU_CPU=max qemu-aarch64 ./check
//
// Exit status 0 when every kernel agrees, 1 with the first disagreement.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

int program_main(int argc, char **argv); // the program's main, renamed below
#define main program_main
#if !defined(__aarch64__)
#error "the NEON kernels build for aarch64 alone"
#endif
#include "../swapcount/swapcount.cpp" // NOLINT(bugprone-suspicious-include): kernels and twins
#undef main

namespace {

int failures = 0;

void fail(const char *what, std::size_t n, int shape)
{
    if (failures++ < 10)
        std::fprintf(stderr, "%s differs: length %zu, shape %d\n", what, n, shape);
}

// Values of a shape: 0 any, 1 few distinct, 2 all equal, 3 ascending,
// 4 descending, 5 the extremes and their neighbours, 6 ascending with ties.
std::vector<std::int32_t> sequence(std::mt19937 &rng, std::size_t n, int shape)
{
    std::vector<std::int32_t> v(n);
    const std::int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    for (std::size_t i = 0; i < n; i++) {
        const auto r = static_cast<std::int32_t>(rng());
        const auto k = static_cast<std::int32_t>(i);
        switch (shape) {
        case 0:
            v[i] = r;
            break;
        case 1:
            v[i] = r & 3;
            break;
        case 2:
            v[i] = 7;
            break;
        case 3:
            v[i] = k * 1000 - 30000;
            break;
        case 4:
            v[i] = INT32_MAX - k;
            break;
        case 5:
            v[i] = extremes[rng() % std::size(extremes)];
            break;
        default:
            v[i] = k / 3;
            break;
        }
    }
    return v;
}

constexpr int shapes = 7;

void check_ranking(std::mt19937 &rng)
{
    for (std::size_t n = 0; n <= rank_limit; n++) {
        for (int shape = 0; shape < shapes; shape++) {
            for (int round = 0; round < 20; round++) {
                const std::vector<std::int32_t> v = sequence(rng, n, shape);
                std::vector<std::int32_t> expected = v;
                const std::int64_t pairs = rank_portable<true>(expected.data(), n);
                std::vector<std::int32_t> counted = v;
                if (count_neon(counted.data(), n) != pairs || counted != v)
                    fail("count_neon", n, shape);
                std::vector<std::int32_t> sorted = v;
                if (rank_neon(sorted.data(), n) != pairs || sorted != expected)
                    fail("rank_neon", n, shape);
            }
        }
    }
}

// Two ascending runs side by side, of every pair of lengths in lengths,
// merged by both kernels into arrays filled alike around the merge.
void check_merge(std::mt19937 &rng)
{
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 40; n++)
        lengths.push_back(n);
    for (std::size_t n : {47U, 48U, 63U, 64U, 65U, 95U, 96U, 97U, 128U, 150U, 199U, 200U})
        lengths.push_back(n);
    for (std::size_t left : lengths) {
        for (std::size_t right : lengths) {
            for (int shape = 0; shape < shapes; shape++) {
                std::vector<std::int32_t> a = sequence(rng, left, shape);
                std::vector<std::int32_t> b = sequence(rng, right, shape == 3 ? 1 : shape);
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                std::vector<std::int32_t> from{-5, -6, -7};
                from.insert(from.end(), a.begin(), a.end());
                from.insert(from.end(), b.begin(), b.end());
                from.push_back(3);
                const std::size_t lo = 3;
                const std::size_t mid = lo + left;
                const std::size_t hi = mid + right;
                std::vector<std::int32_t> want(from.size(), 99);
                std::vector<std::int32_t> got(from.size(), 99);
                const std::int64_t pairs =
                    merge_pair_portable(from.data(), lo, mid, hi, want.data());
                if (merge_pair_neon(from.data(), lo, mid, hi, got.data()) != pairs || got != want)
                    fail("merge_pair_neon", left * 1000 + right, shape);
            }
        }
    }
}

// Whole merge sorts, with the NEON ranking's blocks and merge.
void check_merge_runs(std::mt19937 &rng)
{
    const kernels portable{
        scan_portable, {rank_portable<true>, rank_portable<false>, 16}, merge_pair_portable};
    for (std::size_t block : {16U, 32U, 64U}) {
        const kernels neon{scan_neon, {rank_neon, count_neon, block}, merge_pair_neon};
        for (std::size_t n : {65U, 100U, 129U, 200U, 333U, 1000U, 4099U, 20000U}) {
            for (int shape = 0; shape < shapes; shape++) {
                std::vector<std::int32_t> want = sequence(rng, n, shape);
                std::vector<std::int32_t> got = want;
                std::vector<std::int32_t> scratch(n);
                std::vector<std::size_t> starts(n + 1);
                const std::int64_t pairs =
                    merge_runs(want.data(), n, scratch.data(), starts.data(), portable);
                if (merge_runs(got.data(), n, scratch.data(), starts.data(), neon) != pairs ||
                    got != want)
                    fail("merge_runs with NEON kernels", n, shape);
            }
        }
    }
}

// Text of the kind the reader meets: numbers of 1 to 12 digits, leading
// zeros, signs, runs of every space, and now and then a byte that stops it.
std::string random_text(std::mt19937 &rng, std::size_t length)
{
    const std::string spaces = " \t\n\v\f\r";
    const std::string stoppers[] = {"x",    "-",   "+ ", "--1", std::string(1, '\0'),
                                    "\xff", "1.5", "/",  ":"};
    std::string s;
    while (s.size() < length) {
        const auto r = static_cast<unsigned>(rng() % 1000);
        if (r < 2) {
            s += stoppers[rng() % std::size(stoppers)];
            continue;
        }
        if (r % 7 == 0)
            s += "-+"[rng() % 2];
        if (r % 29 == 0) {
            s += r % 2 ? "2147483647" : r % 3 ? "2147483648" : "9999999999";
        } else {
            const std::size_t digits = 1 + rng() % (r % 5 == 0 ? 12 : 10);
            for (std::size_t d = 0; d < digits; d++)
                s += static_cast<char>('0' + (r % 11 == 0 ? 0 : rng() % 10));
        }
        if (r % 13 == 0)
            continue;
        for (std::size_t gap = 1 + (r % 17 == 0 ? rng() % 40 : rng() % 3); gap > 0; gap--)
            s += spaces[rng() % spaces.size()];
    }
    return s;
}

// The reader on text whose limit falls at every place, with room after it,
// asked for few numbers or many: where it stops, how many it reads, and
// every slot of dest, those it must not write included.
void check_scan(std::mt19937 &rng)
{
    for (int round = 0; round < 300; round++) {
        std::string text = random_text(rng, 1 + rng() % 300);
        const std::size_t size = text.size();
        text += random_text(rng, scan_room); // the room past the limit: anything
        for (std::size_t start = 0; start < std::min<std::size_t>(size, 24); start++) {
            for (std::size_t end = start; end <= size; end++) {
                for (std::size_t n : {1U, 3U, 256U}) {
                    const std::size_t got_before = n == 3 ? 1 : 0;
                    std::vector<std::int32_t> want(n + 1, 12345);
                    std::vector<std::int32_t> got(n + 1, 12345);
                    std::size_t want_got = got_before;
                    std::size_t got_got = got_before;
                    const char *p = text.data() + start;
                    const char *limit = text.data() + end;
                    const char *want_p = scan_portable(p, limit, want.data(), n, &want_got);
                    const char *got_p = scan_neon(p, limit, got.data(), n, &got_got);
                    if (want_p != got_p || want_got != got_got || want != got)
                        fail("scan_neon", end, static_cast<int>(start));
                }
            }
        }
    }
    // Every token of up to 16 characters, at every offset of a window.
    const char *tokens[] = {"0",           "-0",          "+7",
                            "0000000000",  "00000000001", "2147483647",
                            "2147483648",  "-2147483648", "-2147483649",
                            "9999999999",  "99999999999", "1234567890",
                            "-1234567890", "+0123456789", "-",
                            "+",           "x",           "12345678901234567"};
    for (const char *token : tokens) {
        for (std::size_t offset = 0; offset < 20; offset++) {
            std::string text = std::string(offset, ' ') + token + " 5 " + std::string(40, ' ');
            std::int32_t want[4] = {1, 1, 1, 1};
            std::int32_t got[4] = {1, 1, 1, 1};
            std::size_t want_got = 0;
            std::size_t got_got = 0;
            const char *limit = text.data() + text.size() - scan_room;
            if (scan_portable(text.data(), limit, want, 3, &want_got) !=
                    scan_neon(text.data(), limit, got, 3, &got_got) ||
                want_got != got_got || !std::equal(want, want + 4, got))
                fail(token, offset, -1);
        }
    }
}

} // namespace

int main()
{
    std::mt19937 rng(20261213);
    check_ranking(rng);
    check_merge(rng);
    check_merge_runs(rng);
    check_scan(rng);
    if (failures != 0) {
        std::fprintf(stderr, "%d disagreements\n", failures);
        return 1;
    }
    std::puts("the NEON kernels agree with their portable twins");
    return 0;
}
