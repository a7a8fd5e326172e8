#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "answers.hpp"
#include "cases.hpp"
#include "process.hpp"

namespace {

using namespace testing_process;
using namespace std::string_literals;

const std::string program = PROGRAM_PATH;

const std::string &row2 = halfsquares_row2;
const std::string &row4 = halfsquares_row4;
const std::string &row6 = halfsquares_row6;
const std::string &row8 = halfsquares_row8;

const Case cases[] = {
    {"Two", "2\n", row2},
    {"Four", "4\n", row4},
    {"Six", "6\n", row6},
    {"Eight", "8\n", row8},
    {"OddRowsPrintZero", "0 1 3 5\n", "0\n0\n0\n0\n"},
    {"SevenPrintsEmptyLine", "7\n", "\n"},
    {"SeveralPerLine", "2 4\n7 2", row2 + row4 + "\n" + row2},
    {"OnePerLineSame", "2\n4\n7\n2\n", row2 + row4 + "\n" + row2},
    {"RepeatPrintsAgain", "4 4 4", row4 + row4 + row4},
    {"OutOfRangeSkipped", "9 -1 2 100 2147483647 -2147483648 99999999999 4", row2 + row4},
    {"SignsAndWhitespace", "\t+2\r\n\v\f-0\n", row2 + "0\n"},
    {"NonNumberEnds", "2 four 4\n", row2,
     "halfsquares: stdin: byte 3: expected an integer, found 'four'\n"},
    {"SignWithoutDigitEnds", "2 - 4\n", row2,
     "halfsquares: stdin: byte 3: expected an integer, found '-'\n"},
    {"NulEnds", "2 \0 4\n"s, row2,
     "halfsquares: stdin: byte 3: expected an integer, found '\\x00'\n"},
    {"TokenEndsAtNonDigit", "2x 4\n", row2,
     "halfsquares: stdin: byte 2: expected an integer, found 'x'\n"},
    {"EmptyInput", "", ""},
    {"OnlyWhitespace", " \n\n\t", ""},
    {"CutNumberAtEnd", "4\n1", row4 + "0\n"},
    {"NulEndsNumber",
     "4\0"
     "2\n"s,
     row4, "halfsquares: stdin: byte 2: expected an integer, found '\\x002'\n"},
    {"HighByteEndsNumber",
     "2\xff"
     "4\n",
     row2, "halfsquares: stdin: byte 2: expected an integer, found '\\xff4'\n"},
    // The first count always goes through the full reader; the ones after it
    // meet the one-digit shortcut, which must end a number where it does.
    {"NulEndsLaterNumber",
     "2 4\0"
     "2\n"s,
     row2 + row4, "halfsquares: stdin: byte 4: expected an integer, found '\\x002'\n"},
    {"LetterEndsLaterNumber", "2 4x 2\n", row2 + row4,
     "halfsquares: stdin: byte 4: expected an integer, found 'x'\n"},
    {"ControlByteEndsLaterNumber", "4\n2\x01 4\n", row4 + row2,
     "halfsquares: stdin: byte 4: expected an integer, found '\\x01'\n"},
    {"HundredDigits",
     std::string(99, '0') + "4 " + std::string(100, '9') + " -" + std::string(100, '9') + "\n",
     row4},
    // A long token is cut; a sign at the end of input is a token too.
    {"LongTokenCut", "2 " + std::string(40, 'z') + " 4\n", row2,
     "halfsquares: stdin: byte 3: expected an integer, found '" + std::string(32, 'z') + "'...\n"},
    // The quote, the backslash and bytes that are not printable ASCII are
    // escaped.
    {"TokenEscaped", "2 \\'\x7f\x80~ 4\n", row2,
     "halfsquares: stdin: byte 3: expected an integer, found '\\\\\\'\\x7f\\x80~'\n"},
    {"SignAtEnd", "2 4 +", row2 + row4,
     "halfsquares: stdin: byte 5: expected an integer, found '+'\n"},
};

class Rows : public ::testing::TestWithParam<Case> {};

TEST_P(Rows, ByteExact)
{
    expect_exact(program, GetParam());
}

// The same through reads and writes of 7 bytes.
TEST_P(Rows, ByteExactInTinyBlocks)
{
    expect_exact(TINY_BLOCKS_PATH, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Halfsquares, Rows, ::testing::ValuesIn(cases),
                         [](const auto &info) { return case_name(info.param); });

// From a regular file, a token that is not a number is placed by line and
// column, found again from the file: whole, even where blocks cut it.
const Case from_file[] = {
    {"LetterEndsLaterNumber", "2\n\n 4 6\t4four\n", row2 + row4 + row6 + row4,
     "halfsquares: stdin:3:7: expected an integer, found 'four'\n"},
    {"LongTokenCut", "2\r\n" + std::string(40, 'z') + " 4\n", row2,
     "halfsquares: stdin:2:1: expected an integer, found '" + std::string(32, 'z') + "'...\n"},
    {"SignAtEnd", "4\n-", row4, "halfsquares: stdin:2:1: expected an integer, found '-'\n"},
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

INSTANTIATE_TEST_SUITE_P(Halfsquares, FromFile, ::testing::ValuesIn(from_file),
                         [](const auto &info) { return case_name(info.param); });

// Tries every digit string of the length and keeps those equal to the square
// of the sum of their halves.
std::string brute_force(int digits)
{
    std::uint64_t half = 1;
    for (int k = 0; k < digits / 2; k++)
        half *= 10;
    std::string rows;
    for (std::uint64_t v = 0; v < half * half; v++) {
        std::uint64_t sum = v / half + v % half;
        if (sum * sum != v)
            continue;
        std::string s = std::to_string(v);
        rows += std::string(static_cast<std::size_t>(digits) - s.size(), '0') + s + "\n";
    }
    return rows;
}

TEST(Halfsquares, StoredRowsAreExactlyTheSquares)
{
    for (int digits : {2, 4, 6, 8}) {
        result r = run(program, std::to_string(digits) + "\n");
        EXPECT_EQ(r.out, brute_force(digits)) << digits << " digits";
    }
}

TEST(Halfsquares, ManyQueries)
{
    std::string in;
    std::string expected;
    const std::string rows[] = {"0\n", "0\n", row2, "0\n", row4, "0\n", row6, "\n", row8};
    for (int k = 0; k < 200000; k++) {
        int n = (k * 7) % 11;
        in += std::to_string(n) + (k % 3 == 0 ? "\n" : " ");
        if (n <= 8)
            expected += rows[n];
    }
    result r = run(program, in);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
}

} // namespace
