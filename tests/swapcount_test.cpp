#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answers.hpp"
#include "cases.hpp"
#include "process.hpp"

#define main swapcount_main
#include PROGRAM_SOURCE // NOLINT(bugprone-suspicious-include): tested from within
#undef main

namespace {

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
    {"UnreadableCaseCount", "x\n", ""},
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
    {"LetterStopsReading", "2\n3\n3 1 x 0\n", swapcount_line(1) + swapcount_line(0)},
    {"NulStopsReading", "1\n3\n3 2\0 1\n"s, swapcount_line(1)},
    {"SignWithoutDigit", "1\n3\n3 - 1\n", swapcount_line(0)},
    {"CutNumberAtEnd", "1\n3\n30 20 1", swapcount_line(3)},
    {"HighByteEndsNumber",
     "1\n3\n3 2\x80"
     "1\n",
     swapcount_line(1)},
    {"HundredDigits", "1\n2\n" + std::string(100, '9') + " -" + std::string(100, '9') + "\n",
     swapcount_line(1)},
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

TEST(Swapcount, CountNeedsSixtyFourBits)
{
    result r = run(program, "1\n" + descending(100000));
    EXPECT_EQ(r.out, "Optimal train swapping takes 4999950000 swaps.\n");
    EXPECT_EQ(r.status, 0);
}

std::vector<std::int32_t> random_sequence(std::mt19937 &rng, std::size_t length)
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
    return v;
}

TEST(Swapcount, BubbleMergeAndModelAgree)
{
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<std::size_t> length(
        0, static_cast<std::size_t>(3 * bubble_limit + 40));
    for (int round = 0; round < 3000; round++) {
        std::vector<std::int32_t> v = random_sequence(rng, length(rng));
        std::vector<std::int32_t> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        std::int64_t expected = model_pairs(v);

        std::vector<std::int32_t> a = v;
        std::vector<std::int32_t> b = v;
        std::vector<std::int32_t> scratch(v.size());
        auto n = static_cast<std::int32_t>(v.size());
        ASSERT_EQ(bubble(a.data(), n), expected);
        ASSERT_EQ(merge_count(b.data(), n, scratch.data()), expected);
        ASSERT_EQ(a, sorted);
        ASSERT_EQ(b, sorted);
    }
}

TEST(Swapcount, ProgramMatchesModelOnRandomBatches)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> length(0,
                                                      static_cast<std::size_t>(4 * bubble_limit));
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
