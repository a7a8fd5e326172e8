#include <random>
#include <string>

#include <gtest/gtest.h>

#include "cases.hpp"
#include "process.hpp"

namespace {

using namespace testing_process;
using namespace std::string_literals;

const std::string program = PROGRAM_PATH;

// One byte at a time, as obviously as it can be said.
std::string model(const std::string &in)
{
    std::string out;
    bool opening = true;
    for (char c : in) {
        if (c == '"') {
            out += opening ? "``" : "''";
            opening = !opening;
        } else {
            out += c;
        }
    }
    return out;
}

std::string all_bytes()
{
    std::string s;
    for (int b = 0; b < 256; b++)
        s += static_cast<char>(b);
    return s;
}

std::string all_bytes_paired()
{
    std::string s = all_bytes();
    return s.substr(0, 0x22) + "``" + s.substr(0x23);
}

const Case cases[] = {
    {"NoQuotes", "plain text, no quotes at all\nsecond line\n",
     "plain text, no quotes at all\nsecond line\n"},
    {"OnePair", "say \"hi\" now\n", "say ``hi'' now\n"},
    {"PairAcrossLines", "a \"first\nsecond\" b\n", "a ``first\nsecond'' b\n"},
    {"NotResetAtBlankLine", "\"a\n\n\"\n", "``a\n\n''\n"},
    {"OddCountLeavesOpening", "\"one\" \"two\n", "``one'' ``two\n"},
    {"AdjacentQuotes", "\"\"\"\"", "``''``''"},
    {"ExistingMarksDoNotCount", "``x'' \"y\" `z'\n", "``x'' ``y'' `z'\n"},
    {"AllByteValues", all_bytes(), all_bytes_paired()},
    {"NulAndHighBytes", "\0\"\xff\"\x80"s, "\0``\xff''\x80"s},
    {"CarriageReturnsKept", "\"a\"\r\n", "``a''\r\n"},
    {"NoFinalLineFeed", "end \"here\"", "end ``here''"},
    {"EmptyInput", "", ""},
};

class Bytes : public ::testing::TestWithParam<Case> {};

TEST_P(Bytes, ByteExact)
{
    expect_exact(program, GetParam());
}

// The same through reads and writes of 7 bytes.
TEST_P(Bytes, ByteExactInTinyBlocks)
{
    expect_exact(TINY_BLOCKS_PATH, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Quotepair, Bytes, ::testing::ValuesIn(cases),
                         [](const auto &info) { return case_name(info.param); });

// Inputs several times the program's read block, dense with quotes, so that
// quotes fall on block and word edges in every position.
TEST(Quotepair, RandomBytesMatchModel)
{
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int density : {2, 7, 18, 1000}) {
        std::uniform_int_distribution<int> quote(0, density - 1);
        std::string in(700001, '\0');
        for (char &c : in)
            c = quote(rng) == 0 ? '"' : static_cast<char>(byte(rng));
        result r = run(program, in);
        ASSERT_EQ(r.out, model(in)) << "one quote in " << density;
        EXPECT_EQ(r.status, 0);
    }
}

// Every length up to a few words, quotes in every position.
TEST(Quotepair, ShortInputsMatchModel)
{
    std::mt19937 rng(5);
    for (std::size_t length = 0; length < 40; length++) {
        for (int round = 0; round < 20; round++) {
            std::string in(length, 'a');
            for (char &c : in)
                c = "\"#!a\n"[rng() % 5];
            result r = run(program, in);
            ASSERT_EQ(r.out, model(in)) << in;
        }
    }
}

} // namespace
