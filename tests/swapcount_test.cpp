#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include "answers.hpp"
#include "cases.hpp"
#include "fenwick.hpp"
#include "kernels.hpp"
#include "process.hpp"
#include "train_model.hpp"

#include "swapcount_probe.hpp"
#include "version.hpp"

namespace {

using namespace swapcount_probe;
using namespace testing_process;
using namespace std::string_literals;

const std::string program = PROGRAM_PATH;

// The plain count of pairs of positions whose values stand in the wrong order.
std::int64_t model_pairs(const std::vector<std::int32_t> &v)
{
    std::int64_t pairs = 0;
    for (std::size_t p = 0; p < v.size(); p++)
        for (std::size_t q = p + 1; q < v.size(); q++)
            pairs += v[p] > v[q];
    return pairs;
}

std::string descending(int length)
{
    std::string s = std::to_string(length) + "\n";
    for (int k = length; k > 0; k--)
        s += std::to_string(k) + " ";
    return s + "\n";
}

const Case cases[] = {
    {"ThreeTwoOne", "1\n3\n3 2 1\n", swapcount_line(3)},
    {"Ascending", "1\n5\n1 2 3 4 5\n", swapcount_line(0)},
    {"DescendingTen", "1\n" + descending(10), swapcount_line(45)},
    {"DescendingHundred", "1\n" + descending(100), swapcount_line(4950)},
    {"EqualNeighboursStay", "1\n3\n2 1 1\n", swapcount_line(2)},
    {"AllEqual", "1\n12\n7 7 7 7 7 7 7 7 7 7 7 7\n", swapcount_line(0)},
    {"NegativesAreSigned", "1\n2\n0 -1\n", swapcount_line(1)},
    {"OneValue", "1\n1\n42\n", swapcount_line(0)},
    {"OneSwap", "1\n2\n2 1\n", swapcount_line(1)},
    {"LengthZero", "1\n0\n", swapcount_line(0)},
    {"NegativeLength", "2\n-4\n3\n2 1 0\n", swapcount_line(0) + swapcount_line(3)},
    {"NoCases", "0\n3\n3 2 1\n", ""},
    {"NegativeCaseCount", "-1\n3\n3 2 1\n", ""},
    {"EmptyInput", "", ""},
    {"UnreadableCaseCount", "x\n", "",
     "swapcount: stdin: byte 1: expected an integer, found 'x'\n"},
    {"FirstLengthMissing", "1\n", swapcount_line(0)},
    // The second case repeats length 3 with no values left: the slots hold
    // 1 2 3 as the first case sorted them.
    {"MissingValuesKeepSortedSlots", "2\n3\n3 2 1\n", swapcount_line(3) + swapcount_line(0)},
    // A partial second case overwrites the front of the sorted slots.
    {"PartialCaseReusesSlots", "2\n3\n1 2 3\n3\n9\n", swapcount_line(0) + swapcount_line(2)},
    // Slots never filled are left out: only the five values present count.
    {"HugeLengthFewValues", "1\n2000000000\n5 4 3 2 1\n", swapcount_line(10)},
    {"HugeLengthReachesEarlierSlots", "2\n6\n1 2 3 4 5 6\n2000000000\n9 8\n",
     swapcount_line(0) + swapcount_line(9)},
    {"SaturatedValues", "1\n4\n99999999999 2147483647 -99999999999 -2147483648\n",
     swapcount_line(4)},
    {"CarriageReturns", "2\r\n2\r\n2 1\r\n3\r\n1 3 2\r\n", swapcount_line(1) + swapcount_line(1)},
    {"LetterStopsReading", "2\n3\n3 1 x 0\n", swapcount_line(1) + swapcount_line(0),
     "swapcount: stdin: byte 9: expected an integer, found 'x'\n"},
    {"NulStopsReading", "1\n3\n3 2\0 1\n"s, swapcount_line(1),
     "swapcount: stdin: byte 8: expected an integer, found '\\x00'\n"},
    {"SignWithoutDigit", "1\n3\n3 - 1\n", swapcount_line(0),
     "swapcount: stdin: byte 7: expected an integer, found '-'\n"},
    {"CutNumberAtEnd", "1\n3\n30 20 1", swapcount_line(3)},
    {"HighByteEndsNumber",
     "1\n3\n3 2\x80"
     "1\n",
     swapcount_line(1), "swapcount: stdin: byte 8: expected an integer, found '\\x801'\n"},
    {"HundredDigits", "1\n2\n" + std::string(100, '9') + " -" + std::string(100, '9') + "\n",
     swapcount_line(1)},
    // A long token is cut; a sign at the end of input is a token too. (The
    // first four slots hold the first case, sorted.)
    {"LongTokenCut", "2\n4\n4 3 2 1\n3\n3 " + std::string(40, 'z') + "\n",
     swapcount_line(6) + swapcount_line(1),
     "swapcount: stdin: byte 17: expected an integer, found '" + std::string(32, 'z') + "'...\n"},
    {"SignAtEnd", "1\n3\n3 2 -", swapcount_line(1),
     "swapcount: stdin: byte 9: expected an integer, found '-'\n"},
};

class Lines : public ::testing::TestWithParam<Case> {};

TEST_P(Lines, ByteExact)
{
    expect_exact(program, GetParam());
}

// The same through reads and writes of 7 bytes.
TEST_P(Lines, ByteExactInTinyBlocks)
{
    expect_exact(TINY_BLOCKS_PATH, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Swapcount, Lines, ::testing::ValuesIn(cases),
                         [](const auto &info) { return case_name(info.param); });

// From a regular file, a token that is not a number is placed by line and
// column, found again from the file: whole, even where blocks cut it.
const Case from_file[] = {
    {"LetterStopsReading", "2\n3\n3 1 x1234567 0\n", swapcount_line(1) + swapcount_line(0),
     "swapcount: stdin:3:5: expected an integer, found 'x1234567'\n"},
    {"LongTokenCut", "1\r\n\r\n2\n\t" + std::string(40, 'z') + "\n", swapcount_line(0),
     "swapcount: stdin:4:2: expected an integer, found '" + std::string(32, 'z') + "'...\n"},
    {"SignAtEnd", "1\n3\n3 2\n-", swapcount_line(1),
     "swapcount: stdin:4:1: expected an integer, found '-'\n"},
};

class FromFile : public ::testing::TestWithParam<Case> {};

TEST_P(FromFile, ByteExact)
{
    expect_exact_from_file(program, GetParam());
}

TEST_P(FromFile, ByteExactInTinyBlocks)
{
    expect_exact_from_file(TINY_BLOCKS_PATH, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Swapcount, FromFile, ::testing::ValuesIn(from_file),
                         [](const auto &info) { return case_name(info.param); });

TEST(Swapcount, CountNeedsSixtyFourBits)
{
    result r = run(program, "1\n" + descending(100000));
    EXPECT_EQ(r.out, "Optimal train swapping takes 4999950000 swaps.\n");
    EXPECT_EQ(r.status, 0);
}

// Sequences of the shapes that matter: random with many equal values and the
// extremes, all equal, ascending, descending, and a few ascending runs.
std::vector<std::int32_t> random_sequence(std::mt19937 &rng, std::size_t length, int shape = 0)
{
    static const std::int32_t extremes[] = {-2147483647 - 1, 2147483647, 0, -1, 1};
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<std::int32_t> any(-2147483647 - 1, 2147483647);
    std::uniform_int_distribution<std::int32_t> few(-3, 3);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(extremes) - 1);
    std::vector<std::int32_t> v(length);
    for (auto &x : v) {
        switch (kind(rng)) {
        case 0:
            x = extremes[pick(rng)];
            break;
        case 1:
            x = few(rng); // many duplicates
            break;
        default:
            x = any(rng);
        }
    }
    switch (shape) {
    case 1:
        std::fill(v.begin(), v.end(), few(rng));
        break;
    case 2:
        std::sort(v.begin(), v.end());
        break;
    case 3:
        std::sort(v.begin(), v.end(), std::greater<>());
        break;
    case 4: { // a few ascending runs
        std::size_t cut = length / 3;
        std::sort(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(cut));
        std::sort(v.begin() + static_cast<std::ptrdiff_t>(cut), v.end());
        break;
    }
    case 5: // nearly sorted: a sorted sequence with a few values moved
        std::sort(v.begin(), v.end());
        for (std::size_t k = 0; k + 1 < length && k < 5; k++)
            std::swap(v[rng() % length], v[rng() % length]);
        break;
    default:
        break;
    }
    return v;
}

// The kernel sets, each run only where the processor has what they need.
using Kernel = ::Kernel<kernels>;

std::vector<Kernel> kernel_sets()
{
    std::vector<Kernel> k;
    for (const kernel_entry &e : kernel_table())
        k.push_back({e.name, e.run, kernel_runs_here(e.name)});
    return k;
}

class Kernels : public KernelTest<kernels> {};

// Every length the kernels take, and lengths up to a few hundred through
// runs, blocks and merges, against the quadratic count.
TEST_P(Kernels, CountsAndSortsAsTheModel)
{
    std::mt19937 rng(20261212);
    std::vector<std::size_t> starts(321);
    for (std::size_t length = 0; length <= 320; length++) {
        for (int shape = 0; shape <= 5; shape++) {
            std::vector<std::int32_t> v = random_sequence(rng, length, shape);
            std::vector<std::int32_t> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            std::int64_t expected = model_pairs(v);
            std::vector<std::int32_t> a = v;
            if (length <= rank_limit) {
                std::vector<std::int32_t> counted = v;
                ASSERT_EQ(GetParam().run.rank.count(counted.data(), length), expected)
                    << "length " << length;
                ASSERT_EQ(GetParam().run.rank.sort(a.data(), length), expected)
                    << "length " << length;
            } else {
                std::vector<std::int32_t> scratch(length);
                ASSERT_EQ(
                    merge_runs(a.data(), length, scratch.data(), starts.data(), GetParam().run),
                    expected)
                    << "length " << length << ", shape " << shape;
            }
            ASSERT_EQ(a, sorted) << "length " << length << ", shape " << shape;
            std::vector<std::int32_t> b = v;
            ASSERT_EQ(bubble(b.data(), static_cast<std::int32_t>(length)), expected);
        }
    }
}

// Two ascending runs of every length to 40 and some longer ones, with many
// equal values or few, interleaved or with one run below the other, merged
// by the kernel: the merge and the count of pairs across the runs.
// Each kind's kernels, once each, named as the last of the sets that use
// them (the portable merge as "portable", not as "avx2").
template <typename Run> std::vector<::Kernel<Run>> distinct(Run kernels::*kind)
{
    const std::vector<kernel_entry> table = kernel_table();
    std::vector<::Kernel<Run>> k;
    for (auto e = table.rbegin(); e != table.rend(); ++e) {
        const Run run = e->run.*kind;
        if (std::none_of(k.begin(), k.end(), [&](const auto &d) { return d.run == run; }))
            k.insert(k.begin(), {e->name, run, kernel_runs_here(e->name)});
    }
    return k;
}

std::vector<::Kernel<merge_kernel>> merge_kernels()
{
    return distinct(&kernels::merge);
}

// At run time the set chosen is the first of the table that runs here,
// whole, and its name is the one the program reports.
TEST(Swapcount, ChoosesTheFirstSetThatRunsHere)
{
    const kernels chosen = pick_kernels();
    const std::vector<kernel_entry> table = kernel_table();
    const kernel_entry *first = nullptr;
    for (const kernel_entry &e : table)
        if (first == nullptr && kernel_runs_here(e.name))
            first = &e;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(kernel_name(), first->name);
    EXPECT_EQ(chosen.scan, first->run.scan);
    EXPECT_EQ(chosen.rank.sort, first->run.rank.sort);
    EXPECT_EQ(chosen.rank.count, first->run.rank.count);
    EXPECT_EQ(chosen.rank.block, first->run.rank.block);
    EXPECT_EQ(chosen.split, first->run.split);
    EXPECT_EQ(chosen.merge, first->run.merge);
    EXPECT_STREQ(table.back().name, "portable");
}

class Merges : public KernelTest<merge_kernel> {};

// The runs lie after a few other values, and the merge must write its
// stretch of to alone and leave from as it was.
TEST_P(Merges, MergesTwoRunsAsTheModel)
{
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 40; n++)
        lengths.push_back(n);
    for (std::size_t n : {47U, 48U, 49U, 64U, 95U, 96U, 97U, 200U, 513U})
        lengths.push_back(n);
    std::mt19937 rng(5);
    // The merge takes values from base up to base + 2^31 - 1: both ends are
    // in every run of spread 0, and spread 3 at the top has many values
    // equal to the greatest, whose right keys equal the pad.
    const std::uint32_t bases[] = {0x80000000U, 0xfffffffbU, 0x92345678U}; // -2^31, -5, ...
    // (base + 2^31 - 1 must be a value too, so base is negative)
    static constexpr std::size_t before = 3;
    static constexpr std::int32_t untouched = 0x5a5a5a5a;
    auto framed = [](const std::vector<std::int32_t> &v) { // untouched slots on both sides
        std::vector<std::int32_t> f(before, untouched);
        f.insert(f.end(), v.begin(), v.end());
        f.resize(f.size() + before, untouched);
        return f;
    };
    struct spread_case {
        std::uint32_t spread; // 0: all of the range
        std::uint32_t least;  // above base
    };
    const spread_case spreads[] = {{3, 1000}, {100, 1000}, {0, 0}, {3, 0x7ffffffdU}};
    for (std::size_t left : lengths) {
        for (std::size_t right : lengths) {
            for (const spread_case c : spreads) {
                for (std::int32_t shift : {0, 1000, -1000}) { // added to the right run
                    if ((c.spread == 0 || c.least > 1000) && shift != 0)
                        continue;
                    const std::uint32_t base = bases[rng() % std::size(bases)];
                    std::vector<std::int32_t> v(left + right);
                    for (std::size_t k = 0; k < v.size(); k++) {
                        const auto above =
                            static_cast<std::uint32_t>(c.spread ? rng() % c.spread : rng() >> 1);
                        v[k] = static_cast<std::int32_t>(
                            base + c.least + above +
                            static_cast<std::uint32_t>(k < left ? 0 : shift));
                    }
                    if (c.spread == 0 && !v.empty()) {
                        v.front() = static_cast<std::int32_t>(base);
                        v.back() = static_cast<std::int32_t>(base + 0x7fffffffU);
                    }
                    auto mid = v.begin() + static_cast<std::ptrdiff_t>(left);
                    std::sort(v.begin(), mid);
                    std::sort(mid, v.end());
                    std::vector<std::int32_t> from = framed(v);
                    const std::vector<std::int32_t> kept = from;
                    std::vector<std::int32_t> to(from.size(), untouched);
                    ASSERT_EQ(GetParam().run(from.data(), before, before + left, before + v.size(),
                                             to.data(), base),
                              model_pairs(v))
                        << left << " + " << right << " values, spread " << c.spread << " from "
                        << c.least << ", shift " << shift << ", base " << base;
                    ASSERT_EQ(from, kept) << left << " + " << right << " values";
                    std::sort(v.begin(), v.end());
                    ASSERT_EQ(to, framed(v)) << left << " + " << right << " values, base " << base;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Swapcount, Merges, ::testing::ValuesIn(merge_kernels()),
                         [](const auto &info) { return std::string(info.param.name); });

class Splits : public KernelTest<split_kernel> {};

// Values spanning more than 2^31, split at base + 2^31 against the plain
// stable split: every length to 100 and a few longer, mostly one part or
// the other, or evenly mixed, with the least and the greatest values.
TEST_P(Splits, SplitsAsTheModel)
{
    std::mt19937 rng(31);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 100; n++)
        lengths.push_back(n);
    for (std::size_t n : {255U, 256U, 257U, 1000U, 4099U})
        lengths.push_back(n);
    for (std::size_t n : lengths) {
        for (std::uint32_t upper_share : {0U, 1U, 2U, 3U, 4U}) { // in quarters, roughly
            const std::uint32_t base =
                0x80000000U + static_cast<std::uint32_t>(rng() % 2 ? 0 : rng() % 1000);
            std::vector<std::int32_t> v(n);
            for (auto &x : v) {
                const bool upper = rng() % 4 < upper_share;
                const std::uint32_t offset = static_cast<std::uint32_t>(rng()) & 0x7fffffffU;
                x = static_cast<std::int32_t>(base + offset + (upper ? 0x80000000U : 0U));
            }
            v[rng() % n] = static_cast<std::int32_t>(base); // the least value
            std::vector<std::int32_t> lower_part;
            std::vector<std::int32_t> upper_part;
            std::int64_t expected = 0;
            for (std::int32_t x : v) {
                if (static_cast<std::uint32_t>(x) - base < 0x80000000U) {
                    lower_part.push_back(x);
                    expected += static_cast<std::int64_t>(upper_part.size());
                } else {
                    upper_part.push_back(x);
                }
            }
            std::vector<std::int32_t> to(n);
            ASSERT_EQ(GetParam().run(v.data(), n, base, lower_part.size(), to.data()), expected)
                << n << " values";
            lower_part.insert(lower_part.end(), upper_part.begin(), upper_part.end());
            ASSERT_EQ(to, lower_part) << n << " values";
        }
    }
}

// The portable split, which runs anywhere, and the vector splits of the
// sets that have one (a set whose merge takes any values has none).
std::vector<::Kernel<split_kernel>> split_kernels()
{
    std::vector<::Kernel<split_kernel>> k = distinct(&kernels::split);
    std::erase_if(k, [](const auto &e) { return e.run == nullptr || e.run == portable_split(); });
    k.push_back({"portable", portable_split(), true});
    return k;
}

INSTANTIATE_TEST_SUITE_P(Swapcount, Splits, ::testing::ValuesIn(split_kernels()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(Kernels, LongSequencesMatchFenwickCount)
{
    std::mt19937 rng(77);
    std::vector<std::size_t> starts;
    for (int shape = 0; shape <= 6; shape++) {
        std::vector<std::int32_t> v = random_sequence(rng, 200000 + rng() % 1000, shape % 6);
        if (shape == 6) // values of 0 to 10^9, merged with no split
            for (auto &x : v)
                x = static_cast<std::int32_t>(rng() % 1000000001);
        std::vector<std::int32_t> a = v;
        std::vector<std::int32_t> scratch(v.size());
        starts.resize(v.size() / GetParam().run.rank.block + 1);
        ASSERT_EQ(merge_runs(a.data(), a.size(), scratch.data(), starts.data(), GetParam().run),
                  fenwick_pairs(v))
            << "shape " << shape;
        ASSERT_TRUE(std::is_sorted(a.begin(), a.end()));
    }
}

// Sequences whose values span just below, at and just above 2^31, where the
// merge either takes them whole or splits them first, and the widest span;
// the least and the greatest values are placed at random.
TEST_P(Kernels, SpansAroundTwoToThe31)
{
    std::mt19937 rng(2147483647);
    std::vector<std::size_t> starts;
    const std::uint32_t bases[] = {0x80000000U, 0xc0000000U, 0xfffffc18U}; // -2^31, -2^30, -1000
    const std::uint64_t spans[] = {0x7ffffffeU, 0x7fffffffU, 0x80000000U, 0x80000001U, 0xffffffffU};
    for (std::uint32_t base : bases) {
        for (std::uint64_t span : spans) {
            if (static_cast<std::int32_t>(base) + static_cast<std::int64_t>(span) > 2147483647)
                continue; // the greatest value would be past the int32 range
            // Half of the values near the split's edge (base + 2^31) or at
            // the ends, so that both parts of a split are long.
            const std::uint32_t near[] = {0, 0x7fffffffU, 0x80000000U,
                                          static_cast<std::uint32_t>(span)};
            std::vector<std::int32_t> v(3000 + rng() % 100);
            for (auto &x : v) {
                const std::uint64_t pick = rng() % 8;
                const std::uint64_t above =
                    pick < 4 ? std::min<std::uint64_t>(near[pick], span) : rng() % (span + 1);
                x = static_cast<std::int32_t>(base + static_cast<std::uint32_t>(above));
            }
            const std::size_t least_at = rng() % v.size();
            v[least_at] = static_cast<std::int32_t>(base);
            v[(least_at + 1 + rng() % (v.size() - 1)) % v.size()] =
                static_cast<std::int32_t>(base + static_cast<std::uint32_t>(span));
            std::vector<std::int32_t> a = v;
            std::vector<std::int32_t> scratch(v.size());
            starts.resize(v.size() / GetParam().run.rank.block + 1);
            ASSERT_EQ(merge_runs(a.data(), a.size(), scratch.data(), starts.data(), GetParam().run),
                      fenwick_pairs(v))
                << "base " << base << ", span " << span;
            std::sort(v.begin(), v.end());
            ASSERT_EQ(a, v) << "base " << base << ", span " << span;
        }
    }
}

// Ten million values of the whole range. The count was found by
// fenwick_pairs on the same sequence (mt19937's outputs are fixed by the
// standard), which takes seconds; the sorted values are checked by their
// order and their sum.
TEST_P(Kernels, TenMillionValues)
{
    std::mt19937 rng(10000000);
    std::vector<std::int32_t> v(10000000);
    std::int64_t sum = 0;
    for (auto &x : v) {
        x = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
        sum += x;
    }
    ASSERT_EQ(sum, 7551160421117); // the sequence the count belongs to
    std::vector<std::int32_t> scratch(v.size());
    std::vector<std::size_t> starts(v.size() / GetParam().run.rank.block + 1);
    ASSERT_EQ(merge_runs(v.data(), v.size(), scratch.data(), starts.data(), GetParam().run),
              25008511655517);
    ASSERT_TRUE(std::is_sorted(v.begin(), v.end()));
    std::int64_t sorted_sum = 0;
    for (std::int32_t x : v)
        sorted_sum += x;
    EXPECT_EQ(sorted_sum, sum);
}

// Each set end to end, run by the test build that takes it by name, against
// the model.
TEST_P(Kernels, EndToEndMatchesModel)
{
    std::mt19937 rng(8);
    std::string input = "300\n";
    std::string expected;
    for (int k = 0; k < 300; k++) {
        std::size_t n = k == 0 ? 5000 : rng() % 200;
        std::vector<std::int32_t> v = random_sequence(rng, n, k % 6);
        input += std::to_string(n) + "\n";
        for (std::int32_t x : v)
            input += std::to_string(x) + " ";
        input += "\n";
        expected += swapcount_line(model_pairs(v));
    }
    result r = run(BY_NAME_PATH, input, with_kernel(GetParam().name));
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
}

// --version names the set the build runs.
TEST_P(Kernels, BuildNamesItsKernel)
{
    options o = with_kernel(GetParam().name);
    o.args = {"--version"};
    const std::string name = GetParam().name;
    result r = run(BY_NAME_PATH, "", o);
    EXPECT_EQ(r.out, "swapcount " CONSOLETOOLS_VERSION " (kernel: " + name + ")\n");
    EXPECT_EQ(r.status, 0);
}

// A case cut short keeps the previous case's values in the slots it does
// not read: over a thousand zeros, three hundred fives and then the end of
// input leave 700 zeros after them. Read ahead or straight into place, and
// with the case before only counted: a case of four values over one of five
// leaves the fifth, the largest, last.
TEST_P(Kernels, CaseCutShortKeepsTheRest)
{
    const options o = with_kernel(GetParam().name);
    auto repeated = [](const std::string &unit, std::size_t times) {
        std::string s;
        for (std::size_t k = 0; k < times; k++)
            s += unit;
        return s;
    };
    for (std::size_t fives : {256U, 300U, 303U, 329U}) {
        const std::string input = "2\n1000\n" + repeated("0 ", 1000) + "\n1000\n" +
                                  repeated("5 ", fives) + std::string(200, ' ');
        result r = run(BY_NAME_PATH, input, o);
        EXPECT_EQ(r.out,
                  swapcount_line(0) + swapcount_line(static_cast<std::int64_t>(fives) *
                                                     static_cast<std::int64_t>(1000 - fives)))
            << fives << " fives";
    }
    result r = run(BY_NAME_PATH, "3\n5\n5 4 3 2 1\n4\n3 3 3 3\n5" + std::string(40, ' '), o);
    EXPECT_EQ(r.out, swapcount_line(10) + swapcount_line(0) + swapcount_line(0));
    // The last value missing after the reader has read ahead, far from the
    // end of what it holds: the slot keeps the 5 the first case sorted last.
    r = run(BY_NAME_PATH, "2\n5\n1 5 4 3 2\n5\n3 3 3 3 x" + std::string(40, ' '), o);
    EXPECT_EQ(r.out, swapcount_line(6) + swapcount_line(0));
}

INSTANTIATE_TEST_SUITE_P(Swapcount, Kernels, ::testing::ValuesIn(kernel_sets()),
                         [](const auto &info) { return std::string(info.param.name); });

// The input text for a list of tokens.
std::string text(const std::vector<std::int64_t> &tokens)
{
    std::string s;
    for (std::int64_t x : tokens)
        s += std::to_string(x) + " ";
    return s + "\n";
}

// The train across cases with values missing, against the model of the train.
TEST(Swapcount, TrainStateAcrossMissingValues)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 200; round++) {
        // Cases that fill, refill partly and reuse the train, the input then
        // ending with cases still announced.
        int given = 1 + static_cast<int>(rng() % 5);
        int announced = given + static_cast<int>(rng() % 4);
        std::vector<std::int64_t> tokens = {announced};
        for (int c = 0; c < given; c++) {
            std::size_t length = rng() % (round % 2 ? 150 : 12);
            std::vector<std::int32_t> v = random_sequence(rng, length, static_cast<int>(rng() % 6));
            // the last case's values cut short, its length perhaps raised:
            // the reading stops there
            if (c == given - 1) {
                v.resize(v.size() / 2);
                if (rng() % 2)
                    length += rng() % 200;
            }
            tokens.push_back(static_cast<std::int64_t>(length));
            tokens.insert(tokens.end(), v.begin(), v.end());
        }
        result r = run(program, text(tokens));
        ASSERT_EQ(r.out, swapcount_model(tokens, model_pairs)) << text(tokens);
    }
}

// A case that reads no value but reaches past what the previous case sorted
// counts the new sorted values followed by the older sorted tail.
TEST(Swapcount, RepeatOverOlderTailIsCounted)
{
    const std::vector<std::int64_t> tokens = {3, 10, 10, 9,  8,  7,  6,  5,  4, 3,
                                              2, 1,  5,  50, 40, 30, 20, 10, 10};
    EXPECT_EQ(run(program, text(tokens)).out, swapcount_model(tokens, model_pairs));
    // the same with long sequences, through the runs and merges
    std::vector<std::int64_t> long_tokens = {3, 1000};
    for (int k = 1000; k > 0; k--)
        long_tokens.push_back(k);
    long_tokens.push_back(500);
    for (int k = 0; k < 500; k++)
        long_tokens.push_back(5000 - k);
    long_tokens.push_back(1000);
    EXPECT_EQ(run(program, text(long_tokens)).out, swapcount_model(long_tokens, model_pairs));
}

// The train from case to case, around the length where ranking gives way to
// merging: a first case below, at or above rank_limit, a second one shorter,
// as long or longer, with its values or with none left, and a third with
// none left, shorter, as long as either or longer. What a case leaves
// sorted, and what the program knows to be in order, must carry over as the
// model of the train says.
TEST(Swapcount, TrainCarriesOverAroundTheRankLimit)
{
    const auto r = static_cast<std::int64_t>(rank_limit);
    std::mt19937 rng(19);
    for (std::int64_t first : {r - 1, r, r + 1, 2 * r + 6}) {
        for (std::int64_t second : {std::int64_t{3}, first - 1, first, first + 5}) {
            for (bool second_values : {true, false}) {
                for (std::int64_t third : {std::int64_t{2}, second, first, first + second}) {
                    std::vector<std::int64_t> tokens = {3, first};
                    for (std::int64_t k = first; k > 0; k--)
                        tokens.push_back(k);
                    tokens.push_back(second);
                    for (std::int64_t k = 0; second_values && k < second; k++)
                        tokens.push_back(first / 2 + static_cast<std::int64_t>(rng() % 7));
                    tokens.push_back(third);
                    ASSERT_EQ(run(program, text(tokens)).out, swapcount_model(tokens, model_pairs))
                        << text(tokens);
                }
            }
        }
    }
}

// The number reader, run in process on standard input with read blocks of
// 64 bytes (this test binary is built so): every token rule, and each token
// placed at every offset across a block edge.
std::int64_t model_token(const std::string &token)
{
    std::size_t i = 0;
    bool negative = false;
    if (token[i] == '+' || token[i] == '-')
        negative = token[i++] == '-';
    std::int64_t v = 0;
    for (; i < token.size(); i++)
        v = std::min<std::int64_t>(v * 10 + (token[i] - '0'), std::int64_t{1} << 31);
    return negative ? -v : std::min<std::int64_t>(v, 2147483647);
}

// The scanner kernels, each where the processor has it, named as the last
// build that uses it.
std::vector<std::pair<const char *, scanner>> scan_kernels()
{
    std::vector<std::pair<const char *, scanner>> k;
    for (const auto &e : distinct(&kernels::scan))
        if (e.supported)
            k.emplace_back(e.name, e.run);
    return k;
}

// A token as the plain reading finds it: its value and where it ends.
struct token {
    std::int32_t value;
    std::size_t end;
};

// The tokens of text up to the first thing that is not one.
std::vector<token> model_tokens(const std::string &text)
{
    std::vector<token> out;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            i++;
        std::size_t start = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            i++;
        std::size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            i++;
        if (i == digits)
            return out;
        out.push_back({static_cast<std::int32_t>(model_token(text.substr(start, i - start))), i});
    }
}

// Random text of the kind the scanners meet: numbers of 1 to 12 digits,
// with leading zeros, signs, signs straight after a number, runs of the six
// spaces; and, rarely, a byte that ends the reading.
std::string random_text(std::mt19937 &rng, std::size_t length)
{
    const std::string spaces = " \t\n\v\f\r";
    const std::string stoppers[] = {"x", "-", "+ ", "--1", std::string(1, '\0'), "\xff", "1.5"};
    std::string s;
    while (s.size() < length) {
        auto r = static_cast<unsigned>(rng() % 1000);
        if (r == 0) {
            s += stoppers[rng() % std::size(stoppers)];
            continue;
        }
        if (r % 7 == 0)
            s += "-+"[rng() % 2];
        std::size_t digits = 1 + rng() % (r % 5 == 0 ? 12 : 10);
        for (std::size_t d = 0; d < digits; d++)
            s += static_cast<char>('0' + (r % 11 == 0 ? 0 : rng() % 10));
        if (r % 13 == 0)
            continue; // the next sign, or the next digits after a sign, follow at once
        for (std::size_t gap = 1 + (r % 17 == 0 ? rng() % 70 : rng() % 3); gap > 0; gap--)
            s += spaces[rng() % spaces.size()];
    }
    return s;
}

// A scanner straight on a text (with the room the program keeps after it),
// stopping after n tokens at a time. What it reads must be the plain
// reading's next tokens, and it may stop only after a token or on
// whitespace before one; where it stops before a token, the harness takes
// that token itself, as the program's slow reader does.
::testing::AssertionResult scans_as_model(scanner scan, const std::string &text, std::size_t n)
{
    const std::vector<token> expected = model_tokens(text.substr(0, text.size() - scan_room));
    const char *limit = text.data() + text.size() - scan_room;
    std::size_t next = 0; // tokens read so far
    const char *p = text.data();
    while (next < expected.size() && p < limit) {
        // Slots past the last token read keep what they held.
        constexpr std::int32_t untouched = 0x5a5a5a5a;
        std::int32_t values[1024];
        std::fill(std::begin(values), std::end(values), untouched);
        std::size_t got = 0;
        const char *q = scan(p, limit, values, n, &got);
        if (next + got > expected.size())
            return ::testing::AssertionFailure() << "read past the last token";
        if (!std::all_of(values + got, values + std::min<std::size_t>(n, 1024),
                         [](std::int32_t v) { return v == untouched; }))
            return ::testing::AssertionFailure() << "wrote past the last token read";
        for (std::size_t k = 0; k < got; k++)
            if (values[k] != expected[next + k].value)
                return ::testing::AssertionFailure()
                       << "token " << next + k << " read as " << values[k] << ", not "
                       << expected[next + k].value;
        next += got;
        std::size_t done = next > 0 ? expected[next - 1].end : 0;
        auto at = static_cast<std::size_t>(q - text.data());
        if (at < done || !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(done),
                                      text.begin() + static_cast<std::ptrdiff_t>(at),
                                      [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }))
            return ::testing::AssertionFailure() << "stopped inside a token, at " << at;
        if (got < n && q < limit) { // refused a token: take it as the slow reader would
            if (next == expected.size())
                break;
            p = text.data() + expected[next++].end;
        } else {
            p = q;
        }
    }
    return ::testing::AssertionSuccess();
}

// The scanner tests below run each scanner this processor has; the others
// show here, as skipped, rather than pass unseen.
TEST(Swapcount, EveryScannerRunsHere)
{
    std::string missing;
    for (const auto &e : distinct(&kernels::scan))
        if (!e.supported)
            missing += std::string(missing.empty() ? "" : ", ") + e.name;
    if (!missing.empty())
        GTEST_SKIP() << "the scanner tests leave out what this processor lacks: " << missing;
}

TEST(Swapcount, ScannersMatchModelOnRandomText)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 400; round++) {
        const std::string text = random_text(rng, 200 + rng() % 3000) + std::string(scan_room, ' ');
        for (auto [name, scan] : scan_kernels())
            for (std::size_t n : {1U, 3U, 8U, 9U, 1024U})
                ASSERT_TRUE(scans_as_model(scan, text, n))
                    << name << ", round " << round << ", " << n << " at a time";
    }
}

// Each scanner straight on texts of a few 64-byte chunks, so that the
// AVX-512 reader takes them chunk by chunk: every token at every offset
// across the chunk edges, with signs and spaces in a chunk's last byte, a
// number it cannot take whole (eleven digits) after it, and perhaps a
// token that ends the reading.
TEST(Swapcount, ScannersTakeEveryTokenAcrossChunkEdges)
{
    const std::string tokens[] = {"0",         "-7",          "+7",          "12345678",
                                  "123456789", "-1234567890", "-2147483648", "2147483648",
                                  "-0",        "+0001",       "9999999999",  "99999999999"};
    for (const std::string &token : tokens) {
        for (std::size_t offset = 0; offset < 200; offset++) {
            for (const char *after : {" 5 ", "\n-1 99999999999 -3 ", " +5\t-x "}) {
                std::string text = std::string(offset, ' ') + token + after + token + " ";
                while (text.size() < 260)
                    text += "-12 3 ";
                text += std::string(scan_room, ' ');
                for (auto [name, scan] : scan_kernels())
                    for (std::size_t n : {2U, 1024U})
                        ASSERT_TRUE(scans_as_model(scan, text, n))
                            << name << ": token " << token << " at offset " << offset << ", then \""
                            << after << "\", " << n << " at a time";
            }
        }
    }
}

TEST(Swapcount, ReaderTakesEveryTokenAtEveryOffset)
{
    ASSERT_EQ(block_size, 64u) << "built with 64-byte blocks";
    const std::string tokens[] = {"0",           "7",          "-7",          "+7",
                                  "12345678",    "123456789",  "1234567890",  "-2147483648",
                                  "2147483647",  "2147483648", "-2147483649", "99999999999",
                                  "00000000042", "-0",         "+0001",       "9999999999"};
    for (const std::string &token : tokens) {
        for (std::size_t offset = 0; offset < 140; offset++) {
            for (const char *gap : {" ", "\t\r\n", "\v\f  "}) {
                std::string text =
                    std::string(offset, ' ') + token + gap + "5" + gap + token + "\n";
                std::vector<std::int32_t> expected = {
                    static_cast<std::int32_t>(model_token(token)), 5,
                    static_cast<std::int32_t>(model_token(token))};
                for (auto [name, scan] : scan_kernels())
                    ASSERT_EQ(read_all(text, {offset % 2 ? 1U : 64U}, scan), expected)
                        << name << ": token " << token << " at offset " << offset;
            }
        }
    }
}

// Reads of every size in turn, short ones through the numbers scanned ahead
// and long ones straight into place, over blocks of 64 bytes: every token
// once, in order, up to the first thing that is not one.
TEST(Swapcount, ReaderMixesShortAndLongReads)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 200; round++) {
        const std::string text = random_text(rng, 200 + rng() % 6000);
        std::vector<std::int32_t> expected;
        for (const token &t : model_tokens(text))
            expected.push_back(t.value);
        const std::vector<std::size_t> batches = {1 + rng() % 3, ahead_size - 1, ahead_size,
                                                  1 + rng() % 60, ahead_size + 1 + rng() % 300};
        for (auto [name, scan] : scan_kernels())
            ASSERT_EQ(read_all(text, batches, scan), expected) << name << ", round " << round;
    }
}

// A read that finds no number is final: what stands in the way stays.
TEST(Swapcount, ReaderStopsForGood)
{
    for (const std::string &text :
         {std::string("1 2 x 3"), std::string("1 2 - 3"), std::string("1 2 +"),
          std::string("1 2 3x 4"), std::string("1 2\0 3", 6), std::string("1 2 \xff 3")}) {
        for (std::size_t offset = 0; offset < 80; offset++) {
            std::vector<std::int32_t> expected = {1, 2};
            if (text == "1 2 3x 4")
                expected.push_back(3);
            for (auto [name, scan] : scan_kernels())
                ASSERT_EQ(
                    read_all(std::string(offset, ' ') + text + std::string(40, ' '), {64}, scan),
                    expected)
                    << name << ": " << text << " at offset " << offset;
        }
    }
}

TEST(Swapcount, ProgramMatchesModelOnRandomBatches)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> length(0, 4 * rank_limit);
    std::string input = "400\n";
    std::string expected;
    for (int k = 0; k < 400; k++) {
        std::size_t n = k == 0 ? 5000 : length(rng);
        std::vector<std::int32_t> v = random_sequence(rng, n);
        input += std::to_string(n) + "\n";
        for (std::int32_t x : v)
            input += std::to_string(x) + " ";
        input += "\n";
        expected += swapcount_line(model_pairs(v));
    }
    result r = run(program, input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
}

} // namespace
