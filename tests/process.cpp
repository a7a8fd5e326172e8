#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_process {
namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

int decode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

void ignore_sigpipe()
{
    // A child that exits before reading all its input must not kill the test.
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// In the child: puts `fd` on `target`, or closes `target` when fd < 0.
void place(int fd, int target)
{
    if (fd < 0) {
        close(target);
    } else if (fd != target) {
        dup2(fd, target);
        close(fd);
    }
}

pid_t start(const std::vector<std::string> &argv, int in, int out, int err, const int *extra,
            int nextra)
{
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        for (int i = 0; i < nextra; i++)
            close(extra[i]);
        place(in, STDIN_FILENO);
        place(out, STDOUT_FILENO);
        place(err, STDERR_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void make_pipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe");
}

} // namespace

result run_argv(const std::vector<std::string> &argv, std::string_view input, in_kind in,
                out_kind out)
{
    ignore_sigpipe();
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2];
    make_pipe(err_pipe);
    int child_in = -1;
    int child_out = -1;
    if (in == in_kind::pipe) {
        make_pipe(in_pipe);
        child_in = in_pipe[0];
    } else if (in == in_kind::directory) {
        child_in = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (out == out_kind::pipe) {
        make_pipe(out_pipe);
        child_out = out_pipe[1];
    } else if (out == out_kind::full) {
        child_out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    int parent_ends[] = {in_pipe[1], out_pipe[0], err_pipe[0]};
    pid_t pid = start(argv, child_in, child_out, err_pipe[1], parent_ends, 3);
    for (int fd : {child_in, child_out, err_pipe[1]})
        if (fd >= 0)
            close(fd);

    result r{};
    std::size_t sent = 0;
    int to = in_pipe[1];
    if (to >= 0 && input.empty()) {
        close(to);
        to = -1;
    }
    // A blocking write of a large input would wait for the child to read
    // while the child waits for us to read its output.
    if (to >= 0)
        fcntl(to, F_SETFL, O_NONBLOCK);
    int from_out = out_pipe[0];
    int from_err = err_pipe[0];
    char buf[1 << 16];
    while (to >= 0 || from_out >= 0 || from_err >= 0) {
        pollfd fds[3] = {{to, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        if (fds[0].revents != 0) {
            ssize_t n = write(to, input.data() + sent, input.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN) || sent == input.size()) {
                close(to);
                to = -1;
            }
        }
        for (int k = 1; k <= 2; k++) {
            if (fds[k].revents == 0)
                continue;
            int &fd = k == 1 ? from_out : from_err;
            std::string &sink = k == 1 ? r.out : r.err;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                sink.append(buf, static_cast<std::size_t>(n));
            } else {
                close(fd);
                fd = -1;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    r.status = decode(status);
    return r;
}

child spawn(const std::string &program)
{
    ignore_sigpipe();
    int in_pipe[2];
    int out_pipe[2];
    make_pipe(in_pipe);
    make_pipe(out_pipe);
    int parent_ends[] = {in_pipe[1], out_pipe[0]};
    pid_t pid = start({program}, in_pipe[0], out_pipe[1], STDERR_FILENO, parent_ends, 2);
    close(in_pipe[0]);
    close(out_pipe[1]);
    return {pid, in_pipe[1], out_pipe[0]};
}

void send(const child &c, std::string_view text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = write(c.to, text.data() + sent, text.size() - sent);
        if (n < 0)
            fail("write");
        sent += static_cast<std::size_t>(n);
    }
}

std::string read_lines(const child &c, int count, int timeout_ms)
{
    std::string got;
    int lines = 0;
    while (lines < count) {
        pollfd fd{c.from, POLLIN, 0};
        if (poll(&fd, 1, timeout_ms) <= 0)
            break;
        char ch;
        if (read(c.from, &ch, 1) != 1)
            break;
        got += ch;
        if (ch == '\n')
            lines++;
    }
    return got;
}

int finish(child &c)
{
    close(c.to);
    char buf[4096];
    while (read(c.from, buf, sizeof buf) > 0) {
    }
    close(c.from);
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    return decode(status);
}

result run(const std::string &program, std::string_view input, in_kind in, out_kind out)
{
    return run_argv({program}, input, in, out);
}

int wait_exit(pid_t pid, int timeout_ms)
{
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return decode(status);
        if (r < 0 && errno != EINTR)
            fail("waitpid");
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

long peak_kib(const std::string &program, std::string_view input)
{
    // GNU time forks the program from its own small process, so the figure
    // is the program's alone, not that of this large test process.
    char report[] = "/tmp/peak-XXXXXX";
    int fd = mkstemp(report);
    if (fd < 0)
        fail("mkstemp");
    close(fd);
    result r = run_argv({"/usr/bin/time", "-f", "%M", "-o", report, program}, input);
    long kib = -1;
    if (r.status == 0)
        if (FILE *f = std::fopen(report, "r")) {
            if (std::fscanf(f, "%ld", &kib) != 1)
                kib = -1;
            std::fclose(f);
        }
    unlink(report);
    return kib;
}

} // namespace testing_process
