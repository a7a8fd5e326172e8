// The same faults put to every program: hostile standard streams, command
// lines, talking to it as a co-process, huge announced counts, and memory.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "answers.hpp"
#include "process.hpp"

// GCC says so by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define CONSOLETOOLS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONSOLETOOLS_ASAN 1
#endif
#endif

namespace {

#ifdef CONSOLETOOLS_ASAN
constexpr bool under_sanitizers = true;
#else
constexpr bool under_sanitizers = false;
#endif

using namespace testing_process;
using namespace std::string_literals;

std::string path(const std::string &program)
{
    return std::string(PROGRAMS_DIR) + "/" + program;
}

// The same program built with blocks of 7 bytes, for reading and writing.
std::string tiny_path(const std::string &program)
{
    return std::string(TESTS_DIR) + "/" + program + "_tiny";
}

const std::string &row2 = halfsquares_row2;
const std::string &row4 = halfsquares_row4;

std::string repeated(const std::string &unit, int times)
{
    std::string s;
    s.reserve(unit.size() * static_cast<std::size_t>(times));
    for (int k = 0; k < times; k++)
        s += unit;
    return s;
}

// Each program with a small input and one whose answer is far larger than a
// pipe holds (64 KiB), so that writing it has to wait for the reader.
struct Program {
    const char *name;
    std::string sample;
    std::string sample_out;
    std::string large;
    std::string large_out;
};

void PrintTo(const Program &p, std::ostream *os)
{
    *os << p.name;
}

const Program programs[] = {
    {"divspan", "2\n1 10\n36 36\n", divspan_line(1, 10, 6, 4) + divspan_line(36, 36, 36, 9),
     "5000\n1 10\n", repeated(divspan_line(1, 10, 6, 4), 5000)},
    {"halfsquares", "2 4\n", row2 + row4, repeated("8 ", 10000), repeated(halfsquares_row8, 10000)},
    {"quotepair", "a \"b\" c\n", "a ``b'' c\n", repeated("say \"hi\" ", 40000),
     repeated("say ``hi'' ", 40000)},
    {"swapcount", "2\n3\n3 2 1\n2\n2 1\n", swapcount_line(3) + swapcount_line(1),
     "20000\n3\n3 2 1\n", swapcount_line(3) + repeated(swapcount_line(0), 19999)},
};

// A hostile environment around standard input and output.
struct Fault {
    const char *name;
    bool large;      // the program's large input, else its sample
    options how;     // how the streams are set up
    bool answers;    // the full answer is expected on standard output, else nothing
    const char *err; // expected on standard error after "PROGRAM: "; "" for nothing
    int status;
};

void PrintTo(const Fault &f, std::ostream *os)
{
    *os << f.name;
}

options with(void (*set)(options &))
{
    options o;
    set(o);
    return o;
}

const Fault faults[] = {
    {"FullOutput", false, with([](options &o) { o.out = out_kind::full; }), false,
     "write error: No space left on device\n", 1},
    {"ClosedOutput", false, with([](options &o) { o.out = out_kind::closed; }), false,
     "write error: Bad file descriptor\n", 1},
    {"DirectoryInput", false, with([](options &o) { o.in = in_kind::directory; }), false,
     "read error: Is a directory\n", 1},
    {"ClosedInput", false, with([](options &o) { o.in = in_kind::closed; }), false,
     "read error: Bad file descriptor\n", 1},
    // A reader that has gone away ends the program by SIGPIPE; with SIGPIPE
    // inherited as ignored, the failed write is reported instead.
    {"ReaderGone", true, with([](options &o) { o.out = out_kind::broken; }), false, "", 128 + 13},
    {"ReaderGoneSigpipeIgnored", true, with([](options &o) {
         o.out = out_kind::broken;
         o.sigpipe_ignored = true;
     }),
     false, "write error: Broken pipe\n", 1},
    // A write that takes nothing and gives no reason must not be retried
    // for ever.
    {"WriteTakesNothing", false, with([](options &o) { o.env = {"LD_PRELOAD=" WRITE_ZERO_PATH}; }),
     false, "write error: Input/output error\n", 1},
    // Non-blocking streams from the parent: nothing is lost and the mode is
    // left as it was.
    {"NonblockingOutputLateReader", true, with([](options &o) {
         o.nonblocking_out = true;
         o.reader_delay_ms = 500;
     }),
     true, "", 0},
    {"NonblockingInputSlowPieces", false, with([](options &o) {
         o.nonblocking_in = true;
         o.piece = 3;
         o.piece_delay_ms = 40;
     }),
     true, "", 0},
};

class Faults : public ::testing::TestWithParam<std::tuple<Fault, Program>> {};

TEST_P(Faults, Hold)
{
    const auto &[f, p] = GetParam();
    if (!f.how.env.empty() && under_sanitizers)
        GTEST_SKIP() << "the sanitizers' runtime intercepts write before a preloaded library";
    result r = run(path(p.name), f.large ? p.large : p.sample, f.how);
    EXPECT_EQ(r.out, f.answers ? (f.large ? p.large_out : p.sample_out) : "");
    EXPECT_EQ(r.err, *f.err ? std::string(p.name) + ": " + f.err : "");
    EXPECT_EQ(r.status, f.status);
    EXPECT_TRUE(r.nonblocking_kept) << "O_NONBLOCK was cleared on a shared stream";
}

INSTANTIATE_TEST_SUITE_P(
    All, Faults, ::testing::Combine(::testing::ValuesIn(faults), ::testing::ValuesIn(programs)),
    [](const auto &info) {
        return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param).name;
    });

// Non-blocking standard input that pauses at chosen points: inside a number
// (or a quoted passage), between a count and its cases, between a length and
// its values. A wait is not the end of a number: what comes after the pause
// goes on from where the input stopped.
struct Paused {
    const char *program;
    std::vector<std::string> pieces; // sent one after another, with a pause after each
    std::string answer;
    std::string err = {}; // a token that is not a number, named whole across the pause
};

void PrintTo(const Paused &p, std::ostream *os)
{
    *os << p.program;
}

const Paused paused[] = {
    {"divspan",
     {"2\n", "1", "0 3", "6\n3", "6 36\n"},
     divspan_line(10, 36, 36, 9) + divspan_line(36, 36, 36, 9)},
    {"halfsquares", {"2\n", "1", "2\n4", "\n"}, row2 + row4},
    {"quotepair", {"a \"b", "c\" d\n\"", "e\"\n"}, "a ``bc'' d\n``e''\n"},
    {"swapcount",
     {"2\n", "3\n", "3", "0 2 1\n2", "\n2 1\n"},
     swapcount_line(3) + swapcount_line(1)},
    {"divspan",
     {"1\n1 ab", "cd\n"},
     divspan_line(1, 0, 0, 0),
     "divspan: stdin: byte 5: expected an integer, found 'abcd'\n"},
    {"halfsquares",
     {"2 ab", "cd 4\n"},
     row2,
     "halfsquares: stdin: byte 3: expected an integer, found 'abcd'\n"},
    {"swapcount",
     {"1\n2\n2 ab", "cd\n"},
     swapcount_line(0),
     "swapcount: stdin: byte 7: expected an integer, found 'abcd'\n"},
};

class NonblockingInputPaused : public ::testing::TestWithParam<Paused> {};

TEST_P(NonblockingInputPaused, GoesOnWhereItStopped)
{
    const Paused &p = GetParam();
    options o;
    o.nonblocking_in = true;
    o.piece_delay_ms = 50;
    std::string input;
    for (const std::string &piece : p.pieces) {
        input += piece;
        o.cuts.push_back(input.size());
    }
    result r = run(path(p.program), input, o);
    EXPECT_EQ(r.out, p.answer);
    EXPECT_EQ(r.err, p.err);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.nonblocking_kept) << "O_NONBLOCK was cleared on a shared stream";
}

INSTANTIATE_TEST_SUITE_P(All, NonblockingInputPaused, ::testing::ValuesIn(paused),
                         [](const auto &info) {
                             return std::string(info.param.program) +
                                    (info.param.err.empty() ? "" : "_TokenAcrossPause");
                         });

// The builds with blocks of 7 bytes, on input whose numbers (or quoted
// passages) cross from one block into the next, and with answers far longer
// than a pipe holds going out to a non-blocking pipe read late, so that
// writing waits between blocks: the answers are the usual build's.
struct Tiny {
    const char *program;
    std::string input;
};

void PrintTo(const Tiny &t, std::ostream *os)
{
    *os << t.program;
}

const Tiny tiny[] = {
    {"divspan", "    4000\n1 10\n"},            // the count crosses bytes 6 and 7
    {"halfsquares", repeated(" 0008\n", 3000)}, // every split of the number, in turn
    {"quotepair", repeated("say \"hi\" ", 15000)},
    {"swapcount", "    5000\n3\n3 2 1\n"}, // the count crosses bytes 6 and 7
};

class TinyBlocks : public ::testing::TestWithParam<Tiny> {};

TEST_P(TinyBlocks, SplitNumbersAndWaitingWrites)
{
    const Tiny &t = GetParam();
    const result usual = run(path(t.program), t.input);
    ASSERT_GT(usual.out.size(), std::size_t{1} << 17) << "the answers fill the pipe twice";
    options o;
    o.nonblocking_out = true;
    o.reader_delay_ms = 300;
    result r = run(tiny_path(t.program), t.input, o);
    EXPECT_TRUE(r.out == usual.out) << "the answers differ from the usual build's";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.nonblocking_kept) << "O_NONBLOCK was cleared on a shared stream";
}

INSTANTIATE_TEST_SUITE_P(All, TinyBlocks, ::testing::ValuesIn(tiny),
                         [](const auto &info) { return std::string(info.param.program); });

// Input typed at a terminal, where the end of input is the end-of-file
// character ('\x04' here, Ctrl-D as a rule) on an empty line: a read returns
// nothing, yet the terminal stays open and a further read would wait for
// more typing. After a partial line, the first Ctrl-D only hands the line
// over, without its line feed; the typing that follows goes on from there.
struct Typed {
    const char *program;
    const char *name;
    std::string keys;
    std::string answer;
};

void PrintTo(const Typed &t, std::ostream *os)
{
    *os << t.program << "_" << t.name;
}

const Typed typed[] = {
    // Where the announced cases outnumber those typed, the rest are answered
    // from what the previous case left, after the end of input, which is
    // not to be read for again: at a terminal that read would wait.
    {"divspan", "EmptyLine", "2\n1 10\n\x04",
     divspan_line(1, 10, 6, 4) + divspan_line(1, 10, 6, 4)},
    {"divspan", "PartialLine",
     "3\n1 1\x04"
     "0\n36 36\x04\x04",
     divspan_line(1, 10, 6, 4) + divspan_line(36, 36, 36, 9) + divspan_line(36, 36, 36, 9)},
    {"halfsquares", "EmptyLine", "2\n4\n\x04", row2 + row4},
    {"halfsquares", "PartialLine",
     "2\n1\x04"
     "2\n4\x04\x04",
     row2 + row4},
    {"quotepair", "EmptyLine", "a \"b\nc\" d\n\x04", "a ``b\nc'' d\n"},
    {"quotepair", "PartialLine",
     "a \"b\x04"
     "c\" d\x04\x04",
     "a ``bc'' d"},
    {"swapcount", "EmptyLine", "2\n3\n3 2 1\n\x04", swapcount_line(3) + swapcount_line(0)},
    {"swapcount", "PartialLine",
     "3\n3\n3\x04"
     "0 2 1\n2\n2 1\x04\x04",
     swapcount_line(3) + swapcount_line(1) + swapcount_line(0)},
};

class Terminal : public ::testing::TestWithParam<Typed> {};

TEST_P(Terminal, EndOfFileCharacterEndsTheInput)
{
    const Typed &t = GetParam();
    terminal_result got = run_on_terminal(path(t.program), t.keys, 5000);
    if (!got.opened)
        GTEST_SKIP() << "no pseudo-terminal here (" << got.why << ")";
    EXPECT_EQ(got.r.out, t.answer);
    EXPECT_EQ(got.r.err, "");
    EXPECT_EQ(got.r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(All, Terminal, ::testing::ValuesIn(typed), [](const auto &info) {
    return std::string(info.param.program) + "_" + info.param.name;
});

// The command line: the programs take options but no operands.
class CommandLine : public ::testing::TestWithParam<Program> {};

TEST_P(CommandLine, HelpGoesToStandardOutput)
{
    const Program &p = GetParam();
    for (const auto &args : std::vector<std::vector<std::string>>{{"--help"},
                                                                  {"-h"},
                                                                  {"--version", "--help"},
                                                                  {"stray", "--help"},
                                                                  {"--bogus", "-h"},
                                                                  {"--help", "--bogus"}}) {
        options o;
        o.args = args;
        result r = run(path(p.name), p.sample, o);
        EXPECT_EQ(r.out.rfind(std::string("usage: ") + p.name + " < input\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Whether this processor runs the kernel a program's fixed build is named
// after, as PROGRAM_runs_kernel says from the program's own lists; and the
// names of those builds, fastest first. Its older form knows the builds by
// number instead (1 portable, 2 avx2, 3 avx512) and refuses --list; the
// test asks in that form only then.
struct kernel_asker {
    std::string path;
    bool by_number;

    explicit kernel_asker(const std::string &program)
        : path(std::string(TESTS_DIR) + "/" + program + "_runs_kernel"),
          by_number(run(path, "", with_args({"--list"})).status != 0)
    {
    }

    static options with_args(std::vector<std::string> args)
    {
        options o;
        o.args = std::move(args);
        return o;
    }

    std::vector<std::string> names() const
    {
        if (by_number)
            return {"avx512", "avx2", "portable"};
        std::vector<std::string> listed;
        std::string list = run(path, "", with_args({"--list"})).out;
        for (std::size_t at = 0, end = 0; at < list.size(); at = end + 1) {
            end = std::min(list.find('\n', at), list.size());
            listed.push_back(list.substr(at, end - at));
        }
        return listed;
    }

    bool runs(const std::string &name) const
    {
        std::string arg = name;
        if (by_number)
            arg = name == "avx512" ? "3" : name == "avx2" ? "2" : "1";
        return run(path, "", with_args({arg})).status == 0;
    }
};

// The version line names the kernel that the build picks: the first of its
// kernels, fastest first, that this processor runs. halfsquares has none.
std::string version_line(const std::string &program)
{
    std::string line = program + " " + PROJECT_VERSION;
    if (program == "halfsquares")
        return line + "\n";
    const kernel_asker asker(program);
    for (const std::string &name : asker.names())
        if (asker.runs(name))
            return line + " (kernel: " + name + ")\n";
    return line + " (no kernel runs here)\n";
}

TEST_P(CommandLine, VersionIsTheProjectVersionAndNamesTheKernel)
{
    const Program &p = GetParam();
    const std::string expected = version_line(p.name);
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--version"}, {"-", "--version", "stray"}, {"--bogus", "--version"}}) {
        options o;
        o.args = args;
        result r = run(path(p.name), p.sample, o);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Help and version written through blocks of 7 bytes, each text several
// blocks long, come out whole.
TEST_P(CommandLine, HelpAndVersionThroughTinyBlocks)
{
    const Program &p = GetParam();
    for (const char *option : {"--help", "--version"}) {
        options o;
        o.args = {option};
        result whole = run(path(p.name), "", o);
        result tiny = run(tiny_path(p.name), "", o);
        EXPECT_GT(whole.out.size(), 14u) << option;
        EXPECT_EQ(tiny.out, whole.out) << option;
        EXPECT_EQ(tiny.err, "");
        EXPECT_EQ(tiny.status, 0);
    }
}

TEST_P(CommandLine, DashesChangeNothing)
{
    const Program &p = GetParam();
    for (const auto &args :
         std::vector<std::vector<std::string>>{{"-"}, {"--"}, {"--", "-"}, {"-", "-"}}) {
        options o;
        o.args = args;
        result r = run(path(p.name), p.sample, o);
        EXPECT_EQ(r.out, p.sample_out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A scratch file that is removed when the test ends.
struct scratch_file {
    std::string name;
    explicit scratch_file(const std::string &content)
    {
        char tmpl[] = "/tmp/consoletools-XXXXXX";
        int fd = mkstemp(tmpl);
        name = tmpl;
        if (fd >= 0) {
            if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
                name.clear();
            close(fd);
        }
    }
    ~scratch_file()
    {
        unlink(name.c_str());
    }
    scratch_file(const scratch_file &) = delete;
    scratch_file &operator=(const scratch_file &) = delete;
    std::string content() const
    {
        std::ifstream f(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

// The warning for a token that is not a number, from halfsquares (whose
// tests come first for a fault planted in common/): a token exactly as long
// as what is shown, a line counted in the second 64 KiB of a file, and a
// file changed, at the same length, between the program's reading it and its
// looking back to place the token (rewrite_on_pread), where only a file that
// still holds what was read up to the token's end is placed by line.
enum class from { pipe, file, file_in_tiny_blocks };

struct Told {
    const char *name;
    std::string input; // starts "2\n4", for the answers row2 + row4
    from where;
    std::string rewritten; // over the file before the program looks back; "" for none
    std::string err;
};

void PrintTo(const Told &t, std::ostream *os)
{
    *os << t.name;
}

const Told told[] = {
    {"TokenAsLongAsShown", "2\n4 " + std::string(32, 'z') + "\n", from::pipe, "",
     "halfsquares: stdin: byte 5: expected an integer, found '" + std::string(32, 'z') + "'\n"},
    {"LinePastFirst64KiB", "2\n4" + repeated(" \n", 40000) + "  x\n", from::file, "",
     "halfsquares: stdin:40002:3: expected an integer, found 'x'\n"},
    {"RewrittenButTokensFirstByte", "2\n4 xyz\n", from::file, "2\n\n\nxab\n",
     "halfsquares: stdin: byte 5: expected an integer, found 'xyz'\n"},
    {"RewrittenBeforeToken", "2\n4 xyz\n", from::file, "2\n\n\nxyz\n",
     "halfsquares: stdin: byte 5: expected an integer, found 'xyz'\n"},
    {"RewrittenWhereTokenEnded", "2\n4 xyz\n", from::file, "2\n4 xyzw",
     "halfsquares: stdin: byte 5: expected an integer, found 'xyz'\n"},
    // The sign ends the first block of 7 bytes, the token's digit the next.
    {"RewrittenSignInBlockBefore", "2\n4   -x\n", from::file_in_tiny_blocks, "2\n4   +x\n",
     "halfsquares: stdin: byte 7: expected an integer, found '-x'\n"},
    {"RewrittenAfterToken", "2\n4 xyz\n8 8\n", from::file, "2\n4 xyz\nabc\n",
     "halfsquares: stdin:2:3: expected an integer, found 'xyz'\n"},
};

class UnreadToken : public ::testing::TestWithParam<Told> {};

TEST_P(UnreadToken, PlacedAndShown)
{
    const Told &t = GetParam();
    if (!t.rewritten.empty() && under_sanitizers)
        GTEST_SKIP() << "the sanitizers' runtime intercepts pread before a preloaded library";
    scratch_file file(t.input);
    options o;
    if (t.where != from::pipe) {
        o.in = in_kind::file;
        o.in_path = file.name;
    }
    if (!t.rewritten.empty())
        o.env = {"LD_PRELOAD=" REWRITE_ON_PREAD_PATH, "REWRITE_ON_PREAD=" + t.rewritten};
    const bool tiny = t.where == from::file_in_tiny_blocks;
    result r = run(tiny ? tiny_path("halfsquares") : path("halfsquares"),
                   t.where == from::pipe ? t.input : "", o);
    EXPECT_EQ(r.out, row2 + row4);
    EXPECT_EQ(r.err, t.err);
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(All, UnreadToken, ::testing::ValuesIn(told), [](const auto &info) {
    return std::string("halfsquares_") + info.param.name;
});

// An argument refused: the first one is named, with the way to give the
// input where it is an operand, and nothing is read or written.
struct Refused {
    std::vector<std::string> args;
    const char *message; // after "PROGRAM: "; an operand's explanation follows it
    bool operand;
};

const Refused refused[] = {
    {{"notes.txt"}, "extra operand 'notes.txt'", true},
    {{"-x"}, "unrecognized option '-x'", false},
    {{"--bogus"}, "unrecognized option '--bogus'", false},
    {{"--versions"}, "unrecognized option '--versions'", false},
    {{"--", "--help"}, "extra operand '--help'", true},
    {{"-", "--", "notes.txt"}, "extra operand 'notes.txt'", true},
    {{"--", "--"}, "extra operand '--'", true},
    {{""}, "extra operand ''", true},
    {{"--bogus", "notes.txt"}, "unrecognized option '--bogus'", false},
    {{"notes.txt", "--bogus"}, "extra operand 'notes.txt'", true},
};

TEST_P(CommandLine, RefusedArgumentIsNamedBeforeReading)
{
    const Program &p = GetParam();
    const std::string name = p.name;
    scratch_file in(p.sample);
    for (const Refused &a : refused) {
        options o;
        o.args = a.args;
        o.in = in_kind::file;
        o.in_path = in.name;
        result r = run(path(p.name), "", o);
        const std::string explained =
            a.operand ? " (the input is read from standard input: " + name + " < FILE)" : "";
        EXPECT_EQ(r.out, "") << a.message;
        EXPECT_EQ(r.err, name + ": " + a.message + explained + "\nTry '" + name +
                             " --help' for more information.\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.in_offset, 0) << "standard input was read";
    }
}

TEST_P(CommandLine, HelpAndVersionReportFailedWrites)
{
    const Program &p = GetParam();
    for (const char *option : {"--help", "--version"}) {
        options o;
        o.args = {option};
        o.out = out_kind::full;
        result r = run(path(p.name), "", o);
        EXPECT_EQ(r.err, std::string(p.name) + ": write error: No space left on device\n");
        EXPECT_EQ(r.status, 1);
    }
}

// Standard input and output on one regular file: the program would read its
// own answers back (and halfsquares and quotepair would never end).
TEST_P(CommandLine, InputFileIsOutputFileIsRefused)
{
    const Program &p = GetParam();
    scratch_file f(p.sample);
    options o;
    o.in = in_kind::file;
    o.in_path = f.name;
    o.out = out_kind::file;
    o.out_path = f.name;
    o.timeout_ms = 10000;
    result r = run(path(p.name), "", o);
    EXPECT_EQ(r.err, std::string(p.name) + ": input file is output file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(f.content(), p.sample);
}

// Two different files are fine.
TEST_P(CommandLine, FileToAnotherFileWorks)
{
    const Program &p = GetParam();
    scratch_file in(p.sample);
    scratch_file out("");
    options o;
    o.in = in_kind::file;
    o.in_path = in.name;
    o.out = out_kind::file;
    o.out_path = out.name;
    result r = run(path(p.name), "", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out.content(), p.sample_out);
}

INSTANTIATE_TEST_SUITE_P(All, CommandLine, ::testing::ValuesIn(programs),
                         [](const auto &info) { return std::string(info.param.name); });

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
    const std::string first = read_lines(c, lines_in(e.first_answer), 10000);
    EXPECT_EQ(first, e.first_answer);
    // Without the first answer, the second would only wait out its time too.
    if (first == e.first_answer) {
        send(c, e.second);
        EXPECT_EQ(read_lines(c, lines_in(e.second_answer), 10000), e.second_answer);
    }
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
#define SKIP_UNDER_SANITIZERS()                                                                    \
    do {                                                                                           \
        if (under_sanitizers)                                                                      \
            GTEST_SKIP() << "memory is measured without sanitizers";                               \
    } while (false)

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

// Through a pipe and from a file, whose size the program may use to size
// its values at once.
TEST(Memory, SwapcountFollowsTheValuesPresent)
{
    SKIP_UNDER_SANITIZERS();
    const std::string small = "1\n1\n1\n";
    const std::string announced = "1\n2147483647\n5 4 3 2 1\n";
    const std::string present = "1\n2000000\n" + repeated("7 3 ", 1'000'000);
    for (bool from_file : {false, true}) {
        scratch_file small_file(small);
        scratch_file announced_file(announced);
        scratch_file present_file(present);
        auto peak = [from_file](const std::string &input, const scratch_file &f) {
            return peak_kib(path("swapcount"), input, from_file ? f.name : "");
        };
        const char *how = from_file ? "from a file" : "through a pipe";
        long base = peak(small, small_file);
        ASSERT_GT(base, 0) << "GNU time is needed to measure memory";
        EXPECT_LT(peak(announced, announced_file), base + 1024)
            << how << ": an announced length must not take memory";
        // 2,000,000 values of 4 bytes, plus the merge sort's scratch copy
        long values = peak(present, present_file);
        EXPECT_GT(values, base + 8 * 1024L) << how << ": the values present need their room";
        EXPECT_LT(values, base + 40 * 1024L) << how;
    }
}

// Values that do not fit in the memory the program may have: the answers
// before them stand, and the failure is reported.
TEST(Memory, SwapcountReportsRunningOutOfMemory)
{
    SKIP_UNDER_SANITIZERS();
    if (emulated())
        GTEST_SKIP() << "qemu-user alone reserves more address space (128 MiB for its code "
                        "buffer) than the 32 MiB limit";
    // 32 MiB of address space, and eight million values that need as much.
    const std::string input = "2\n2\n2 1\n8000000\n" + repeated("1 ", 8'000'000);
    options o;
    o.host = true; // the shell, which execs the program in its place
    o.args = {"-c", "ulimit -v 32768 && exec \"$0\"", path("swapcount")};
    result r = run("/bin/sh", input, o);
    EXPECT_EQ(r.out, "Optimal train swapping takes 1 swaps.\n");
    EXPECT_EQ(r.err, "swapcount: out of memory\n");
    EXPECT_EQ(r.status, 1);
    // Within the same limit, a length that the file cannot hold takes no
    // room for what is not there, nor does one over a file padded out with
    // spaces, which could have held more.
    for (const std::string &content : {std::string("1\n2147483647\n5 4 3 2 1\n"),
                                       "1\n8000000\n5 4 3 2 1\n" + std::string(16'000'000, ' ')}) {
        scratch_file file(content);
        o.in = in_kind::file;
        o.in_path = file.name;
        r = run("/bin/sh", "", o);
        EXPECT_EQ(r.out, "Optimal train swapping takes 10 swaps.\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

} // namespace
