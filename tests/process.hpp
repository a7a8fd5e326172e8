// Runs a built program as a child process with given standard input and
// collects what it writes, for end-to-end tests of the exact bytes. Where the
// build names an emulator for the programs it makes (a cross build tested
// under qemu-user, without binfmt_misc), each program is started through it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace testing_process {

// What the child's standard input or output is connected to. A file is
// opened from the path in the options (output appends to it); a broken pipe
// is one whose reading end is already closed.
enum class in_kind { pipe, directory, closed, file };
enum class out_kind { pipe, full, closed, file, broken };

struct options {
    std::vector<std::string> args; // after the program's path
    in_kind in = in_kind::pipe;
    out_kind out = out_kind::pipe;
    std::string in_path;
    std::string out_path;
    bool nonblocking_in = false;   // the child's end of the input pipe is O_NONBLOCK
    bool nonblocking_out = false;  // the same for the output pipe
    int reader_delay_ms = 0;       // the output is not read before this
    std::size_t piece = 0;         // input sent in pieces of this size,
    int piece_delay_ms = 0;        // with this pause after each
    std::vector<std::size_t> cuts; // input offsets (ascending) where it pauses as long, too
    bool sigpipe_ignored = false;  // the child inherits SIGPIPE as ignored
    std::vector<std::string> env;  // NAME=VALUE added to the program's environment
    int timeout_ms = 120000;       // then the child is killed and the run reported
    bool host = false;             // a tool of the machine running the tests, such as
                                   // /bin/sh, never started through the emulator
};

// Whether the programs under test are built for another processor and so
// started through an emulator (qemu-user, named by the build), which runs
// as a process of its own between the test and the program.
bool emulated();

struct result {
    std::string out;
    std::string err;
    int status;            // exit status, or 128 + signal number; -1 when killed
    bool nonblocking_kept; // the O_NONBLOCK flags asked for were still set at the end
    long long in_offset;   // where a file on standard input was left, or -1
};

result run(const std::string &program, std::string_view input, const options &o);
result run(const std::string &program, std::string_view input, in_kind in = in_kind::pipe,
           out_kind out = out_kind::pipe);
// The same with arguments: argv[0] is the program's path.
result run_argv(const std::vector<std::string> &argv, std::string_view input);

// The program with its standard input on the slave side of a pseudo-terminal
// (canonical mode, echo off), as though `typed` were typed at once; each
// '\x04' in it stands for the terminal's end-of-file character. Standard
// output and error go to pipes. `opened` is false, with the reason in `why`,
// where no pseudo-terminal can be had.
struct terminal_result {
    bool opened;
    std::string why;
    result r;
};

terminal_result run_on_terminal(const std::string &program, std::string_view typed, int timeout_ms);

// A child kept running with both standard streams on pipes, for talking to
// it as a co-process.
struct child {
    pid_t pid;
    int to;   // the child's standard input
    int from; // the child's standard output
};

child spawn(const std::string &program);
void send(const child &c, std::string_view text);
// Reads until `count` line feeds have arrived or `timeout_ms` has passed.
std::string read_lines(const child &c, int count, int timeout_ms);
// Closes the child's standard input and waits for it, at most timeout_ms;
// returns its status, or -1 after killing it.
int finish(child &c, int timeout_ms = 60000);

// Waits up to timeout_ms for the process to end; returns its status, or -1
// after killing it when it has not ended by then.
int wait_exit(pid_t pid, int timeout_ms);

// Peak resident set size of the program, in KiB, on the given input
// (measured by GNU time), read through a pipe or from the regular file
// in_path holds; -1 when it cannot be measured.
long peak_kib(const std::string &program, std::string_view input, const std::string &in_path = "");

} // namespace testing_process
