// The same faults put to every program: broken standard streams, damaged
// numbers, odd line ends, huge announced counts, and memory on large input.

#include <algorithm>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include "answers.hpp"
#include "process.hpp"

namespace {

using namespace testing_process;
using namespace std::string_literals;

struct Fault {
    const char *name;
    const char *program;
    std::string input;
    in_kind in;
    out_kind out;
    std::string expected_out;
    std::string expected_err;
    int status;
};

void PrintTo(const Fault &f, std::ostream *os)
{
    *os << f.program << "/" << f.name;
}

std::string path(const std::string &program)
{
    return std::string(PROGRAMS_DIR) + "/" + program;
}

const std::string nines(100, '9');
const std::string four_in_100_digits = std::string(99, '0') + "4";
const std::string &row2 = halfsquares_row2;
const std::string &row4 = halfsquares_row4;

constexpr auto pipe_in = in_kind::pipe;
constexpr auto pipe_out = out_kind::pipe;

const Fault faults[] = {
    // standard output to /dev/full
    {"FullOutput", "divspan", "1\n1 10\n", pipe_in, out_kind::full, "",
     "divspan: write error: No space left on device\n", 1},
    {"FullOutput", "halfsquares", "4\n", pipe_in, out_kind::full, "",
     "halfsquares: write error: No space left on device\n", 1},
    {"FullOutput", "quotepair", "\"a\"\n", pipe_in, out_kind::full, "",
     "quotepair: write error: No space left on device\n", 1},
    {"FullOutput", "swapcount", "1\n2\n2 1\n", pipe_in, out_kind::full, "",
     "swapcount: write error: No space left on device\n", 1},
    // standard output closed
    {"ClosedOutput", "divspan", "1\n1 10\n", pipe_in, out_kind::closed, "",
     "divspan: write error: Bad file descriptor\n", 1},
    {"ClosedOutput", "halfsquares", "4\n", pipe_in, out_kind::closed, "",
     "halfsquares: write error: Bad file descriptor\n", 1},
    {"ClosedOutput", "quotepair", "\"a\"\n", pipe_in, out_kind::closed, "",
     "quotepair: write error: Bad file descriptor\n", 1},
    {"ClosedOutput", "swapcount", "1\n2\n2 1\n", pipe_in, out_kind::closed, "",
     "swapcount: write error: Bad file descriptor\n", 1},
    // standard input a directory
    {"DirectoryInput", "divspan", "", in_kind::directory, pipe_out, "",
     "divspan: read error: Is a directory\n", 1},
    {"DirectoryInput", "halfsquares", "", in_kind::directory, pipe_out, "",
     "halfsquares: read error: Is a directory\n", 1},
    {"DirectoryInput", "quotepair", "", in_kind::directory, pipe_out, "",
     "quotepair: read error: Is a directory\n", 1},
    {"DirectoryInput", "swapcount", "", in_kind::directory, pipe_out, "",
     "swapcount: read error: Is a directory\n", 1},
    // standard input closed
    {"ClosedInput", "divspan", "", in_kind::closed, pipe_out, "",
     "divspan: read error: Bad file descriptor\n", 1},
    {"ClosedInput", "halfsquares", "", in_kind::closed, pipe_out, "",
     "halfsquares: read error: Bad file descriptor\n", 1},
    {"ClosedInput", "quotepair", "", in_kind::closed, pipe_out, "",
     "quotepair: read error: Bad file descriptor\n", 1},
    {"ClosedInput", "swapcount", "", in_kind::closed, pipe_out, "",
     "swapcount: read error: Bad file descriptor\n", 1},
    // input cut in the middle of a token: what is there is the token
    {"CutToken", "divspan", "1\n10 1", pipe_in, pipe_out, divspan_line(10, 1, 0, 0), "", 0},
    {"CutToken", "halfsquares", "4\n1", pipe_in, pipe_out, row4 + "0\n", "", 0},
    {"CutToken", "quotepair", "\"ab", pipe_in, pipe_out, "``ab", "", 0},
    {"CutToken", "swapcount", "1\n3\n30 20 1", pipe_in, pipe_out, swapcount_line(3), "", 0},
    // a NUL byte inside a number ends it, and the reading
    {"NulInNumber", "divspan",
     "1\n1 1\0"
     "0\n"s,
     pipe_in, pipe_out, divspan_line(1, 1, 1, 1), "", 0},
    {"NulInNumber", "halfsquares",
     "4\0"
     "2\n"s,
     pipe_in, pipe_out, row4, "", 0},
    {"NulInNumber", "quotepair",
     "\"1\0"
     "2\"\n"s,
     pipe_in, pipe_out,
     "``1\0"
     "2''\n"s,
     "", 0},
    {"NulInNumber", "swapcount",
     "1\n3\n3 2\0"
     "1\n"s,
     pipe_in, pipe_out, swapcount_line(1), "", 0},
    // so does a high byte
    {"HighByteInNumber", "divspan",
     "1\n1\xff"
     "0 10\n",
     pipe_in, pipe_out, divspan_line(1, 0, 0, 0), "", 0},
    {"HighByteInNumber", "halfsquares",
     "2\xff"
     "4\n",
     pipe_in, pipe_out, row2, "", 0},
    {"HighByteInNumber", "quotepair", "\"\xff\x80\"", pipe_in, pipe_out, "``\xff\x80''", "", 0},
    {"HighByteInNumber", "swapcount",
     "1\n3\n3 2\x80"
     "1\n",
     pipe_in, pipe_out, swapcount_line(1), "", 0},
    // numbers of 100 digits saturate; leading zeros are not digits of value
    {"HundredDigits", "divspan", "1\n" + nines + " +" + nines + "\n", pipe_in, pipe_out,
     divspan_line(2147483647, 2147483647, 2147483647, 2), "", 0},
    {"HundredDigits", "halfsquares", four_in_100_digits + " " + nines + " -" + nines + "\n",
     pipe_in, pipe_out, row4, "", 0},
    {"HundredDigits", "quotepair", "\"" + nines + "\"", pipe_in, pipe_out, "``" + nines + "''", "",
     0},
    {"HundredDigits", "swapcount", "1\n2\n" + nines + " -" + nines + "\n", pipe_in, pipe_out,
     swapcount_line(1), "", 0},
    // CRLF line ends
    {"Crlf", "divspan", "2\r\n1 10\r\n36 36\r\n", pipe_in, pipe_out,
     divspan_line(1, 10, 6, 4) + divspan_line(36, 36, 36, 9), "", 0},
    {"Crlf", "halfsquares", "2\r\n4\r\n", pipe_in, pipe_out, row2 + row4, "", 0},
    {"Crlf", "quotepair", "\"a\"\r\n", pipe_in, pipe_out, "``a''\r\n", "", 0},
    {"Crlf", "swapcount", "1\r\n3\r\n3 2 1\r\n", pipe_in, pipe_out, swapcount_line(3), "", 0},
    // a huge announced length with five values behind it
    {"HugeLength", "swapcount", "1\n2147483647\n5 4 3 2 1\n", pipe_in, pipe_out, swapcount_line(10),
     "", 0},
    // empty input
    {"EmptyInput", "divspan", "", pipe_in, pipe_out, "", "", 0},
    {"EmptyInput", "halfsquares", "", pipe_in, pipe_out, "", "", 0},
    {"EmptyInput", "quotepair", "", pipe_in, pipe_out, "", "", 0},
    {"EmptyInput", "swapcount", "", pipe_in, pipe_out, "", "", 0},
};

class Faults : public ::testing::TestWithParam<Fault> {};

TEST_P(Faults, Hold)
{
    const Fault &f = GetParam();
    result r = run(path(f.program), f.input, f.in, f.out);
    EXPECT_EQ(r.out, f.expected_out);
    EXPECT_EQ(r.err, f.expected_err);
    EXPECT_EQ(r.status, f.status);
}

INSTANTIATE_TEST_SUITE_P(All, Faults, ::testing::ValuesIn(faults), [](const auto &info) {
    return std::string(info.param.program) + "_" + info.param.name;
});

// Each answer arrives while the input is still open, as for a co-process or
// a terminal: two exchanges, then the input is closed.
struct Exchange {
    const char *program;
    std::string first;
    std::string first_answer;
    std::string second;
    std::string second_answer;
};

void PrintTo(const Exchange &e, std::ostream *os)
{
    *os << e.program;
}

int lines_in(const std::string &s)
{
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

const Exchange exchanges[] = {
    {"divspan", "2\n1 10\n", divspan_line(1, 10, 6, 4), "36 36\n", divspan_line(36, 36, 36, 9)},
    {"halfsquares", "2\n", row2, "4\n", row4},
    {"quotepair", "a \"b\n", "a ``b\n", "c\" d\n", "c'' d\n"},
    {"swapcount", "2\n3\n3 2 1\n", swapcount_line(3), "2\n2 1\n", swapcount_line(1)},
};

class CoProcess : public ::testing::TestWithParam<Exchange> {};

TEST_P(CoProcess, AnswersBeforeInputEnds)
{
    const Exchange &e = GetParam();
    child c = spawn(path(e.program));
    send(c, e.first);
    EXPECT_EQ(read_lines(c, lines_in(e.first_answer), 10000), e.first_answer);
    send(c, e.second);
    EXPECT_EQ(read_lines(c, lines_in(e.second_answer), 10000), e.second_answer);
    EXPECT_EQ(finish(c), 0);
}

INSTANTIATE_TEST_SUITE_P(All, CoProcess, ::testing::ValuesIn(exchanges),
                         [](const auto &info) { return std::string(info.param.program); });

// An announced case count of 2147483647 with one case behind it: one line
// per announced case streams out, until the reader closes the pipe, which
// ends the program at once (SIGPIPE, status 128 + 13).
void streams_until_reader_leaves(const char *program, const std::string &input,
                                 const std::string &first_lines)
{
    child c = spawn(path(program));
    send(c, input);
    close(c.to);
    EXPECT_EQ(read_lines(c, 3, 10000), first_lines);
    close(c.from);
    EXPECT_EQ(wait_exit(c.pid, 10000), 128 + 13);
}

TEST(Faults, DivspanStreamsHugeCaseCount)
{
    const std::string line = divspan_line(1, 10, 6, 4);
    streams_until_reader_leaves("divspan", "2147483647\n1 10\n", line + line + line);
}

TEST(Faults, SwapcountStreamsHugeCaseCount)
{
    // the values stay sorted, so the repeats find nothing out of order
    streams_until_reader_leaves("swapcount", "2147483647\n3\n3 2 1\n",
                                swapcount_line(3) + swapcount_line(0) + swapcount_line(0));
}

// Peak memory, measured outside the sanitizers, whose own allocations would
// swamp the figures.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "memory is measured without sanitizers"
#else
#define SKIP_UNDER_SANITIZERS()
#endif

// Constant memory: a large input needs no more than a small one, give or
// take 1 MiB.
void constant_memory(const char *program, const std::string &small, const std::string &large)
{
    long a = peak_kib(path(program), small);
    long b = peak_kib(path(program), large);
    ASSERT_GT(a, 0) << "GNU time is needed to measure memory";
    EXPECT_LT(b, a + 1024) << program << ": " << a << " KiB on a small input, " << b
                           << " KiB on a large one";
}

std::string repeated(const std::string &unit, int times)
{
    std::string s;
    s.reserve(unit.size() * static_cast<std::size_t>(times));
    for (int k = 0; k < times; k++)
        s += unit;
    return s;
}

TEST(Memory, QuotepairIsConstant)
{
    SKIP_UNDER_SANITIZERS();
    const std::string unit = "some \"quoted\" text\n";
    constant_memory("quotepair", unit, repeated(unit, 3'000'000));
}

TEST(Memory, DivspanIsConstant)
{
    SKIP_UNDER_SANITIZERS();
    constant_memory("divspan", "1\n1 10\n", "300000\n" + repeated("1 10\n", 300'000));
}

TEST(Memory, HalfsquaresIsConstant)
{
    SKIP_UNDER_SANITIZERS();
    constant_memory("halfsquares", "4\n", repeated("8 4\n", 1'000'000));
}

TEST(Memory, SwapcountFollowsTheValuesPresent)
{
    SKIP_UNDER_SANITIZERS();
    long base = peak_kib(path("swapcount"), "1\n1\n1\n");
    long announced = peak_kib(path("swapcount"), "1\n2147483647\n5 4 3 2 1\n");
    long present = peak_kib(path("swapcount"), "1\n2000000\n" + repeated("7 3 ", 1'000'000));
    ASSERT_GT(base, 0) << "GNU time is needed to measure memory";
    EXPECT_LT(announced, base + 1024) << "an announced length must not take memory";
    // 2,000,000 values of 4 bytes, plus the merge sort's scratch copy
    EXPECT_GT(present, base + 8 * 1024L) << "the values present need their room";
    EXPECT_LT(present, base + 40 * 1024L);
}

} // namespace
