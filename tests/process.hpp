// Runs a built program as a child process with given standard input and
// collects what it writes, for end-to-end tests of the exact bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace testing_process {

// What the child's standard input or output is connected to.
enum class in_kind { pipe, directory, closed };
enum class out_kind { pipe, full, closed };

struct result {
    std::string out;
    std::string err;
    int status; // exit status, or 128 + signal number
};

result run(const std::string &program, std::string_view input, in_kind in = in_kind::pipe,
           out_kind out = out_kind::pipe);
// The same with arguments: argv[0] is the program's path.
result run_argv(const std::vector<std::string> &argv, std::string_view input,
                in_kind in = in_kind::pipe, out_kind out = out_kind::pipe);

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
// Closes the child's standard input and waits for it; returns its status.
int finish(child &c);

// Waits up to timeout_ms for the process to end; returns its status, or -1
// after killing it when it has not ended by then.
int wait_exit(pid_t pid, int timeout_ms);

// Peak resident set size of the program, in KiB, on the given input
// (measured by GNU time); -1 when it cannot be measured.
long peak_kib(const std::string &program, std::string_view input);

} // namespace testing_process
