#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cases.hpp"
#include "kernels.hpp"
#include "process.hpp"

int quotepair_main(int argc, char **argv); // the program's main, renamed below
#define main quotepair_main
#include PROGRAM_SOURCE // NOLINT(bugprone-suspicious-include): tested from within
#undef main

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

// The pairing kernels, each run only where the processor has it, and each
// build with its kernel fixed.
using Kernel = ::Kernel<kernel>;

std::vector<Kernel> kernels()
{
    std::vector<Kernel> k = {{"portable", pair_portable, true}};
#if QUOTEPAIR_X86
    __builtin_cpu_init();
    k.push_back({"avx2", pair_avx2,
                 __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
                     __builtin_cpu_supports("popcnt")});
    k.push_back({"avx512", pair_avx512,
                 __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                     __builtin_cpu_supports("avx512vbmi") &&
                     __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
                     __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt")});
#endif
    return k;
}

class Kernels : public KernelTest<kernel> {
  protected:
    // Runs the kernel over the input in pieces of the given sizes, carrying
    // the alternation from piece to piece as the program does from block to
    // block, and checks the result against the model.
    static void check(const std::string &in, std::size_t piece)
    {
        std::string got;
        std::vector<char> out(2 * piece + 64);
        bool opening = true;
        for (std::size_t at = 0; at < in.size(); at += piece) {
            std::size_t n = std::min(piece, in.size() - at);
            got.append(out.data(), GetParam().run(in.data() + at, n, out.data(), &opening));
        }
        ASSERT_EQ(got, model(in)) << "pieces of " << piece;
    }
};

std::string random_bytes(std::mt19937 &rng, std::size_t n, int quotes_in_64)
{
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<int>(rng() % 64) < quotes_in_64 ? '"' : static_cast<char>(rng() % 256);
    return s;
}

// Bytes of every value, with quote densities from none to all quotes.
TEST_P(Kernels, RandomBytesAtEveryDensity)
{
    std::mt19937 rng(11);
    for (int density : {0, 1, 4, 16, 32, 48, 63, 64})
        for (std::size_t piece : {1u, 7u, 31u, 32u, 33u, 63u, 64u, 65u, 1000u, 4096u})
            check(random_bytes(rng, 5000, density), piece);
}

// A quote, or a run of quotes, at and across every position of a vector and
// its edges: runs of length 1 to 70 starting at each of the first 130 bytes.
TEST_P(Kernels, QuoteRunsAcrossVectorEdges)
{
    for (std::size_t length = 1; length <= 70; length++)
        for (std::size_t start = 0; start < 130; start++) {
            std::string in(200, 'a');
            in.replace(start, length, length, '"');
            check(in, 200);
            check(in, 64);
        }
}

// Each build with its kernel fixed, end to end: bytes of every value fed
// through the pipe in odd-sized pieces, so that quotes fall on vector and
// read-block edges and the alternation is carried across many blocks.
TEST_P(Kernels, FixedBuildMatchesModel)
{
    std::mt19937 rng(12);
    std::string in;
    for (int density : {0, 3, 64, 20, 1})
        in += random_bytes(rng, 300001, density);
    in += std::string(200001, '"');
    options o;
    o.piece = 4099;
    result r = run(std::string(KERNEL_BUILDS_DIR) + "/quotepair_" + GetParam().name, in, o);
    EXPECT_EQ(r.out, model(in));
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Quotepair, Kernels, ::testing::ValuesIn(kernels()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
