#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "cases.hpp"
#include "kernels.hpp"
#include "process.hpp"

#include "quotepair_probe.hpp"
#include "version.hpp"

namespace {

using namespace quotepair_probe;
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

// The feature check behind the dispatch: a list holds when every name in it
// is present, and a name the program does not know is missing.
// The choice at run time is the first kernel of the table that runs here,
// and its name is the one the program reports.
TEST(Quotepair, ChoosesTheFirstKernelThatRunsHere)
{
    const std::vector<kernel_entry> table = kernel_table();
    const kernel_entry *first = nullptr;
    for (const kernel_entry &e : table)
        if (first == nullptr && kernel_runs_here(e.name))
            first = &e;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(kernel_name(), first->name);
    EXPECT_EQ(chosen_kernel().run, first->run);
    EXPECT_STREQ(table.back().name, "portable");
}

TEST(Quotepair, FeatureListNeedsEveryName)
{
    EXPECT_TRUE(cpu_has(""));
    EXPECT_FALSE(cpu_has("nosuchfeature"));
    EXPECT_FALSE(cpu_has("popcnt,nosuchfeature"));
    EXPECT_FALSE(cpu_has("nosuchfeature,popcnt"));
    EXPECT_FALSE(cpu_has("popcn"));
    EXPECT_TRUE(kernel_runs_here("portable"));
    for (const char *k : {"", "AVX2", "avx2,", "nosuchkernel"})
        EXPECT_FALSE(kernel_runs_here(k)) << k;
    for (const kernel_entry &e : kernel_table()) {
        const std::string_view list = e.features;
        bool each = true;
        for (std::size_t at = 0; at < list.size();) {
            std::size_t comma = std::min(list.find(',', at), list.size());
            each = each && cpu_has(list.substr(at, comma - at));
            at = comma + 1;
        }
        EXPECT_EQ(cpu_has(list), each) << list;
        EXPECT_EQ(kernel_runs_here(e.name), each) << e.name;
    }
}

// The pairing kernels, each run only where the processor has it, and each
// build with its kernel fixed.
using Kernel = ::Kernel<kernel>;

std::vector<Kernel> kernels()
{
    std::vector<Kernel> k;
    for (const kernel_entry &e : kernel_table())
        k.push_back({e.name, e.run, kernel_runs_here(e.name)});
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

// Each kernel end to end, run by the test build that takes it by name: bytes
// of every value fed through the pipe in odd-sized pieces, so that quotes
// fall on vector and read-block edges and the alternation is carried across
// many blocks.
TEST_P(Kernels, EndToEndMatchesModel)
{
    std::mt19937 rng(12);
    std::string in;
    for (int density : {0, 3, 64, 20, 1})
        in += random_bytes(rng, 300001, density);
    in += std::string(200001, '"');
    options o = with_kernel(GetParam().name);
    o.piece = 4099;
    result r = run(BY_NAME_PATH, in, o);
    EXPECT_EQ(r.out, model(in));
    EXPECT_EQ(r.status, 0);
}

// --version names the kernel the build runs.
TEST_P(Kernels, BuildNamesItsKernel)
{
    options o = with_kernel(GetParam().name);
    o.args = {"--version"};
    const std::string name = GetParam().name;
    result r = run(BY_NAME_PATH, "", o);
    EXPECT_EQ(r.out, "quotepair " CONSOLETOOLS_VERSION " (kernel: " + name + ")\n");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Quotepair, Kernels, ::testing::ValuesIn(kernels()),
                         [](const auto &info) { return std::string(info.param.name); });

#if defined(FIXED_AVX512_PATH)
#if defined(__SANITIZE_ADDRESS__)
#define QUOTEPAIR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOTEPAIR_TEST_ASAN 1
#endif
#endif

// A processor without AVX-512 or AVX2, emulated by qemu-user (whose emulation
// has no AVX-512 on any model): the fixed vector builds stop with their
// message before reading, and the automatic choice falls back to the kernels
// the emulated processor announces; --help and --version answer in every
// build alike.
TEST(Quotepair, FixedBuildsStopOnAProcessorWithoutTheirFeatures)
{
#ifdef QUOTEPAIR_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under qemu-user";
#endif
    const char *search = std::getenv("PATH");
    std::string_view path = search != nullptr ? search : "";
    std::string qemu;
    while (qemu.empty()) {
        std::size_t colon = std::min(path.find(':'), path.size());
        std::string candidate = std::string(path.substr(0, colon)) + "/qemu-x86_64";
        if (access(candidate.c_str(), X_OK) == 0)
            qemu = candidate;
        if (colon == path.size())
            break;
        path.remove_prefix(colon + 1);
    }
    if (qemu.empty())
        GTEST_SKIP() << "qemu-x86_64 is not installed";
    const std::string in = "a \"b\" \"" + std::string(300, '"') + "c\n";
    // The build with its kernel fixed to AVX-512, which neither model has,
    // and the test build told each kernel by name (the emulator hands the
    // environment on).
    const std::string fixed = FIXED_AVX512_PATH;
    struct Row {
        const char *cpu;
        std::string build;
        const char *kernel; // told to the test build, or nullptr
        bool stops;
    };
    for (const Row &row :
         {Row{"qemu64", fixed, nullptr, true}, Row{"max", fixed, nullptr, true},
          Row{"qemu64", BY_NAME_PATH, "avx2", true}, Row{"qemu64", BY_NAME_PATH, "avx512", true},
          Row{"qemu64", BY_NAME_PATH, "portable", false}, Row{"qemu64", program, nullptr, false},
          Row{"max", program, nullptr, false}}) {
        std::vector<std::string> argv = {qemu, "-cpu", row.cpu, row.build};
        if (row.kernel != nullptr)
            argv.insert(argv.begin(), {"/usr/bin/env", "CONSOLETOOLS_KERNEL="s + row.kernel});
        result r = run_argv(argv, in);
        SCOPED_TRACE(std::string(row.cpu) + " " + row.build + " " +
                     (row.kernel != nullptr ? row.kernel : ""));
        if (row.stops) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "quotepair: processor lacks a feature this build needs\n");
            EXPECT_EQ(r.status, 1);
        } else {
            EXPECT_EQ(r.out, model(in));
            EXPECT_EQ(r.status, 0);
        }
        // Help and version answer alike in every build, before any kernel runs.
        for (const char *option : {"--help", "--version"}) {
            std::vector<std::string> ask = argv;
            ask.emplace_back(option);
            result asked = run_argv(ask, "");
            EXPECT_NE(asked.out, "") << option;
            EXPECT_EQ(asked.err, "") << option;
            EXPECT_EQ(asked.status, 0) << option;
        }
    }
}
#endif

} // namespace
