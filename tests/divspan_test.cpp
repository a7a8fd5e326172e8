#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#endif

#include "answers.hpp"
#include "cases.hpp"
#include "kernels.hpp"
#include "process.hpp"

#include "divspan_probe.hpp"
#include "version.hpp"

namespace {

using namespace divspan_probe;
using namespace testing_process;
using namespace std::string_literals;

const std::string program = PROGRAM_PATH;

// The primes up to 46341, by a sieve. A named function rather than a lambda,
// which would be constexpr: GCC would then try the whole sieve as a constant
// expression at compile time, for seconds, before giving up.
std::vector<std::uint32_t> small_primes()
{
    std::vector<bool> composite(46342);
    std::vector<std::uint32_t> p;
    for (std::uint32_t i = 2; i < composite.size(); i++) {
        if (composite[i])
            continue;
        p.push_back(i);
        for (std::uint32_t j = i * i; j < composite.size(); j += i)
            composite[j] = true;
    }
    return p;
}

// The prime factors of n >= 1 with their exponents, by division over the
// primes up to 46341: the models below share nothing with the trial division
// under test.
std::vector<std::pair<std::uint32_t, int>> factorise(std::uint32_t n)
{
    static const std::vector<std::uint32_t> primes = small_primes();
    std::vector<std::pair<std::uint32_t, int>> factors;
    for (std::uint32_t p : primes) {
        if (std::uint64_t{p} * p > n)
            break;
        int e = 0;
        while (n % p == 0) {
            n /= p;
            e++;
        }
        if (e > 0)
            factors.emplace_back(p, e);
    }
    if (n > 1)
        factors.emplace_back(n, 1);
    return factors;
}

// The number of divisors of n (1 for n = 0), from its factorisation.
std::int64_t model_divisors(std::uint32_t n)
{
    if (n == 0)
        return 1;
    std::int64_t count = 1;
    for (auto [p, e] : factorise(n))
        count *= e + 1;
    return count;
}

std::string model_line(std::uint32_t lo, std::uint32_t hi)
{
    std::uint32_t best = 0;
    std::int64_t best_count = 0;
    for (std::uint64_t v = lo; v <= hi; v++) {
        std::int64_t d = model_divisors(static_cast<std::uint32_t>(v));
        if (d > best_count) {
            best = static_cast<std::uint32_t>(v);
            best_count = d;
        }
    }
    return divspan_line(lo, hi, best, best_count);
}

const Case cases[] = {
    {"OneToTen", "1\n1 10\n", "Between 1 and 10, 6 has a maximum of 4 divisors.\n"},
    {"TieGoesToSmallest", "1\n8 10\n", "Between 8 and 10, 8 has a maximum of 4 divisors.\n"},
    {"EqualBounds", "1\n97 97\n", "Between 97 and 97, 97 has a maximum of 2 divisors.\n"},
    {"SquareCountsRootOnce", "2\n36 36\n16 16\n",
     "Between 36 and 36, 36 has a maximum of 9 divisors.\n"
     "Between 16 and 16, 16 has a maximum of 5 divisors.\n"},
    {"Zero", "1\n0 0\n", "Between 0 and 0, 0 has a maximum of 1 divisors.\n"},
    {"One", "1\n1 1\n", "Between 1 and 1, 1 has a maximum of 1 divisors.\n"},
    {"ZeroToOne", "1\n0 1\n", "Between 0 and 1, 0 has a maximum of 1 divisors.\n"},
    {"TopOfDomain", "1\n2147483647 2147483647\n",
     "Between 2147483647 and 2147483647, 2147483647 has a maximum of 2 divisors.\n"},
    {"NoCases", "0\n1 10\n", ""},
    {"NegativeCaseCount", "-3\n1 10\n", ""},
    {"EmptyInput", "", ""},
    {"UnreadableCaseCount", "many\n1 10\n", "",
     "divspan: stdin: byte 1: expected an integer, found 'many'\n"},
    {"RepeatsAfterInputEnds", "3\n1 10\n",
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n"
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n"
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n"},
    {"FirstBoundsMissing", "1\n", "Between 0 and 0, 0 has a maximum of 1 divisors.\n"},
    {"SecondBoundMissing", "2\n1 10\n20",
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n"
     "Between 20 and 10, 0 has a maximum of 0 divisors.\n"},
    {"LowerAboveUpper", "1\n10 1\n", "Between 10 and 1, 0 has a maximum of 0 divisors.\n"},
    {"NegativeLower", "1\n-1 5\n", "Between 4294967295 and 5, 0 has a maximum of 0 divisors.\n"},
    {"NegativeUpper", "1\n0 -1\n", "Between 0 and 4294967295, 0 has a maximum of 0 divisors.\n"},
    {"MostNegative", "1\n-2147483648 -2147483648\n",
     "Between 2147483648 and 2147483648, 0 has a maximum of 0 divisors.\n"},
    {"SaturatedAbove", "1\n99999999999999999999999999 +0002147483647\n",
     "Between 2147483647 and 2147483647, 2147483647 has a maximum of 2 divisors.\n"},
    {"SaturatedBelow", "1\n-99999999999 5\n",
     "Between 2147483648 and 5, 0 has a maximum of 0 divisors.\n"},
    {"PlusSign", "1\n+1 +10\n", "Between 1 and 10, 6 has a maximum of 4 divisors.\n"},
    {"AllWhitespace", "\t2\r\n\v1\f10\r\n 36   36",
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n"
     "Between 36 and 36, 36 has a maximum of 9 divisors.\n"},
    {"SignWithoutDigit", "2\n1 10\n- 5 6\n",
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n"
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n",
     "divspan: stdin: byte 8: expected an integer, found '-'\n"},
    {"LetterStopsReading", "2\n1 10\nx 5 6\n",
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n"
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n",
     "divspan: stdin: byte 8: expected an integer, found 'x'\n"},
    {"NulStopsReading", "2\n1 10\n\0 5 6\n"s,
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n"
     "Between 1 and 10, 6 has a maximum of 4 divisors.\n",
     "divspan: stdin: byte 8: expected an integer, found '\\x00'\n"},
    {"TokenEndsAtNonDigit", "2\n5 7x 9 9\n",
     "Between 5 and 7, 6 has a maximum of 4 divisors.\n"
     "Between 5 and 7, 6 has a maximum of 4 divisors.\n",
     "divspan: stdin: byte 6: expected an integer, found 'x'\n"},
    {"NulEndsNumber",
     "1\n1 1\0"
     "0\n"s,
     divspan_line(1, 1, 1, 1)},
    {"HighByteEndsNumber",
     "1\n1\xff"
     "0 10\n",
     divspan_line(1, 0, 0, 0), "divspan: stdin: byte 4: expected an integer, found '\\xff0'\n"},
    // Where a token is not a number, the line says which and where; a long
    // one is cut, and a sign at the end of input is a token too.
    {"CommaInRange", "1\n1,10\n", divspan_line(1, 0, 0, 0),
     "divspan: stdin: byte 4: expected an integer, found ',10'\n"},
    {"LongTokenCut", "1\n1 " + std::string(40, 'z') + "\n", divspan_line(1, 0, 0, 0),
     "divspan: stdin: byte 5: expected an integer, found '" + std::string(32, 'z') + "'...\n"},
    {"SignAtEnd", "1\n1 -", divspan_line(1, 0, 0, 0),
     "divspan: stdin: byte 5: expected an integer, found '-'\n"},
    {"HundredDigits", "1\n" + std::string(100, '9') + " +" + std::string(100, '9') + "\n",
     divspan_line(2147483647, 2147483647, 2147483647, 2)},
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

INSTANTIATE_TEST_SUITE_P(Divspan, Lines, ::testing::ValuesIn(cases),
                         [](const auto &info) { return case_name(info.param); });

// From a regular file, a token that is not a number is placed by line and
// column, found again from the file: whole, even where blocks cut it.
const Case from_file[] = {
    {"CommaInRange", "1\n1,10000000\n", divspan_line(1, 0, 0, 0),
     "divspan: stdin:2:2: expected an integer, found ',10000000'\n"},
    {"LongTokenCut", "2\n\n  1 10\r\n\t" + std::string(40, 'z') + "\n",
     divspan_line(1, 10, 6, 4) + divspan_line(1, 10, 6, 4),
     "divspan: stdin:4:2: expected an integer, found '" + std::string(32, 'z') + "'...\n"},
    {"SignAtEnd", "1\n1\n-", divspan_line(1, 0, 0, 0),
     "divspan: stdin:3:1: expected an integer, found '-'\n"},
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

INSTANTIATE_TEST_SUITE_P(Divspan, FromFile, ::testing::ValuesIn(from_file),
                         [](const auto &info) { return case_name(info.param); });

TEST(Divspan, RangeEndingAtTopOfDomainEnds)
{
    result r = run(program, "1\n2147483600 2147483647\n");
    EXPECT_EQ(r.out, model_line(2147483600, 2147483647));
    EXPECT_EQ(r.status, 0);
}

TEST(Divspan, RandomRangesMatchModel)
{
    std::mt19937 engine(20261212);
    auto rng = [&] { return static_cast<std::uint32_t>(engine()); };
    std::string input;
    std::string expected;
    int count = 0;
    auto add = [&](std::uint32_t lo, std::uint32_t hi) {
        input += std::to_string(lo) + " " + std::to_string(hi) + "\n";
        expected += model_line(lo, hi);
        count++;
    };
    // Under an emulator, which runs the vector kernels' floating point many
    // times slower, a fifth of the ranges, of every kind.
    const int ranges = emulated() ? 60 : 300;
    for (int k = 0; k < ranges; k++) {
        std::uint32_t lo = 0;
        switch (k % 4) {
        case 0: // anywhere in the domain
            lo = rng() % 2147483648u;
            break;
        case 1: // near the top
            lo = 2147483647u - rng() % 5000;
            break;
        case 2: { // around a perfect square
            std::uint32_t root = rng() % 46341;
            lo = root * root - std::min<std::uint32_t>(root * root, rng() % 20);
            break;
        }
        default: // small values
            lo = rng() % 100000;
        }
        std::uint32_t hi = lo + std::min<std::uint32_t>(2147483647u - lo, rng() % 40);
        add(lo, hi);
    }
    result r = run(program, std::to_string(count) + "\n" + input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
}

TEST(Divspan, FindDivMatchesModelOnSmallValues)
{
    for (std::int32_t n = 0; n < 200000; n++)
        ASSERT_EQ(find_div(n), model_divisors(static_cast<std::uint32_t>(n))) << n;
}

// The root is exact at every square and one below it, over all of 32 bits.
TEST(Divspan, IsqrtIsExactAtEverySquare)
{
    for (std::uint32_t r = 1; r <= 65535; r++) {
        ASSERT_EQ(isqrt(r * r), r);
        ASSERT_EQ(isqrt(r * r - 1), r - 1);
    }
    EXPECT_EQ(isqrt(0), 0u);
    EXPECT_EQ(isqrt(2147483647u), 46340u);
    EXPECT_EQ(isqrt(4294967295u), 65535u);
}

// The trial-division kernels, each run only where the processor has what the
// program itself checks before choosing it.
using Kernel = ::Kernel<kernel>;

std::vector<Kernel> kernels()
{
    std::vector<Kernel> k;
    for (const kernel_entry &e : kernel_table())
        k.push_back({e.name, e.run, kernel_runs_here(e.name)});
    return k;
}

// Names the check does not know, whole or in part, count as missing, so that a
// misspelt list can never choose a kernel; an empty list asks for nothing.
// The choice at run time is the first kernel of the table that runs here,
// and its name is the one the program reports.
TEST(Divspan, ChoosesTheFirstKernelThatRunsHere)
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

TEST(Divspan, CpuHasRefusesUnknownNames)
{
    const std::string lists[] = {"nosuchfeature", "avx",          "avx512",
                                 "popcnt,",       ",popcnt",      "popcnt,nosuchfeature",
                                 "POPCNT",        " popcnt",      "avx2,fma,popcnt,x",
                                 "popcntx",       "avx2,,popcnt", "avx512f,popcnt,x"};
    for (const std::string &list : lists)
        EXPECT_FALSE(cpu_has(list)) << '"' << list << '"';
    EXPECT_TRUE(cpu_has(""));
    EXPECT_TRUE(kernel_runs_here("portable"));
    for (const char *k : {"", "scalar", "AVX2", "avx2,", "nosuchkernel"})
        EXPECT_FALSE(kernel_runs_here(k)) << k;
}

// The warning's place where standard input is a file that the program did
// not start reading at its beginning, and where the file no longer holds
// what was read: told as though the first block of such a file had been
// read up to the token "x1".
TEST(Divspan, UnreadTokenPlacedFromWhereReadingBegan)
{
    const std::string skipped = "9\n9 ";
    const std::string read = "1\n1 10\n\t x1 5\n";
    char name[] = "/tmp/consoletools-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string content = skipped + read;
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const int saved = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
    const std::size_t pos = read.find('x');
    auto told = [&] {
        ::testing::internal::CaptureStderr();
        tell_unread(read.data(), read.size(), 0, false, pos, 0);
        return ::testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(told(), "divspan: stdin:3:3: expected an integer, found 'x1'\n");
    // Shrunk: the token is no longer there, so only its byte is told.
    const auto token_at = static_cast<off_t>(skipped.size() + pos);
    ASSERT_EQ(ftruncate(fd, token_at), 0);
    EXPECT_EQ(told(), "divspan: stdin: byte 10: expected an integer, found 'x1'\n");
    // Rewritten: another byte stands where the token stood.
    ASSERT_EQ(pwrite(fd, "y1 5\n", 5, token_at), 5);
    EXPECT_EQ(told(), "divspan: stdin: byte 10: expected an integer, found 'x1'\n");
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(fd);
    unlink(name);
}

// How many i in 2..isqrt(n) divide n, from the divisors the factorisation
// gives: what a kernel must return, found without trial division.
std::int64_t model_small_divisors(std::uint32_t n)
{
    std::vector<std::uint64_t> divisors = {1};
    for (auto [p, e] : factorise(n)) {
        std::size_t known = divisors.size();
        std::uint64_t power = 1;
        for (int k = 0; k < e; k++) {
            power *= p;
            for (std::size_t d = 0; d < known; d++)
                divisors.push_back(divisors[d] * power);
        }
    }
    std::int64_t count = 0;
    for (std::uint64_t d : divisors)
        count += d >= 2 && d * d <= n;
    return count;
}

class Kernels : public KernelTest<kernel> {};

// Every n below 2^22 against a sieve that marks each i >= 2 on the multiples
// of i from i * i on; in four slices of about the same work (n takes some
// sqrt(n) trial divisions), so that ctest can run them side by side. Under
// an emulator, which runs the vector kernels' floating point some fifty
// times slower than natively, every n below 2^16 and every 61st n above, as
// far up.
void expect_exact_from_to(const Kernel &k, std::uint32_t from, std::uint32_t to)
{
    const std::uint32_t step = emulated() ? 61 : 1;
    std::vector<std::uint16_t> sieve(to, 0);
    for (std::uint32_t i = 2; i * i < to; i++)
        for (std::uint32_t m = i * i; m < to; m += i)
            sieve[m]++;
    for (std::uint32_t n = from; n < to; n += n < 65536 ? 1 : step)
        ASSERT_EQ(k.run(n, isqrt(n)), sieve[n]) << "n = " << n;
}

TEST_P(Kernels, ExactOnAllSmallValues1)
{
    expect_exact_from_to(GetParam(), 0, 1'664'000);
}

TEST_P(Kernels, ExactOnAllSmallValues2)
{
    expect_exact_from_to(GetParam(), 1'664'000, 2'642'000);
}

TEST_P(Kernels, ExactOnAllSmallValues3)
{
    expect_exact_from_to(GetParam(), 2'642'000, 3'462'000);
}

TEST_P(Kernels, ExactOnAllSmallValues4)
{
    expect_exact_from_to(GetParam(), 3'462'000, 1u << 22);
}

// Where rounding would bite first: the top of the domain, around large
// perfect squares, and around multiples k * i of large i.
TEST_P(Kernels, ExactOnLargeValues)
{
    std::vector<std::uint32_t> values;
    for (std::uint32_t n = 2147483647u - 3000; n != 2147483648u; n++)
        values.push_back(n);
    for (std::uint32_t root : {46340u, 46339u, 46338u, 45000u, 40000u, 32768u, 30001u}) {
        for (std::uint32_t d = 0; d <= 40; d++) {
            values.push_back(root * root - d);
            if (root * root + d <= 2147483647u)
                values.push_back(root * root + d);
        }
    }
    std::mt19937 rng(99);
    for (int k = 0; k < 2000; k++) {
        std::uint32_t i = 30000 + static_cast<std::uint32_t>(rng() % 16341);
        std::uint32_t q = i + static_cast<std::uint32_t>(rng() % (2147483647u / i - i + 1));
        for (std::uint32_t n : {q * i - 1, q * i, q * i + 1})
            if (n <= 2147483647u)
                values.push_back(n);
    }
    for (std::uint32_t n : values)
        ASSERT_EQ(GetParam().run(n, isqrt(n)), model_small_divisors(n)) << "n = " << n;
}

INSTANTIATE_TEST_SUITE_P(Divspan, Kernels, ::testing::ValuesIn(kernels()),
                         [](const auto &info) { return std::string(info.param.name); });

#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The NEON kernel's exactness rests on the reciprocal estimate: its error is
// at most 2^-8 for every i the kernel may see. And its test of one i, where
// quotients are largest: at the largest multiple of each i below 2^31, and
// beside it.
TEST(Divspan, NeonEstimateAndLargestQuotients)
{
    for (std::uint32_t i = 2; i < 65536; i++) {
        double r0 = vgetq_lane_f32(vrecpeq_f32(vdupq_n_f32(static_cast<float>(i))), 0);
        ASSERT_LE(std::fabs(1 - i * r0), 1.0 / 256) << "i = " << i;
    }
    for (std::uint32_t i = 2; i <= 46343; i++) {
        std::uint32_t top = 2147483647u / i * i;
        for (std::uint32_t n : {top, top - 1, top - i, top - i + 1, top - i - 1}) {
            const float high = static_cast<float>(n);
            const auto low =
                static_cast<float>(static_cast<std::int64_t>(n) - static_cast<std::int64_t>(high));
            ASSERT_EQ(divides_neon(high, low, static_cast<float>(i)), n % i == 0)
                << n << " by " << i;
        }
    }
}
#endif

// Each kernel, run end to end by the test build that takes it by name,
// answers as the model does.
TEST_P(Kernels, EndToEndMatchesModel)
{
    const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
        {1, 10},
        {1000000000, 1000000300},
        {2147483000, 2147483647},
        {0, 0},
        {46339 * 46339u - 5, 46339 * 46339u + 5}};
    std::string input = std::to_string(std::size(ranges)) + "\n";
    std::string expected;
    for (auto [lo, hi] : ranges) {
        input += std::to_string(lo) + " " + std::to_string(hi) + "\n";
        expected += model_line(lo, hi);
    }
    result r = run(BY_NAME_PATH, input, with_kernel(GetParam().name));
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
}

// --version names the kernel the build runs.
TEST_P(Kernels, BuildNamesItsKernel)
{
    options o = with_kernel(GetParam().name);
    o.args = {"--version"};
    result r = run(BY_NAME_PATH, "", o);
    EXPECT_EQ(r.out,
              "divspan " CONSOLETOOLS_VERSION " (kernel: " + std::string(GetParam().name) + ")\n");
    EXPECT_EQ(r.status, 0);
}

} // namespace
