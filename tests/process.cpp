#include "process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace testing_process {
namespace {

using steady = std::chrono::steady_clock;

// The emulator's command, words as CMake's list gave them, or nothing.
const std::vector<std::string> &emulator_command()
{
    static const std::vector<std::string> words = {
#ifdef PROGRAM_EMULATOR
        PROGRAM_EMULATOR
#endif
    };
    return words;
}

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

pid_t start(const std::vector<std::string> &argv, int in, int out, int err,
            const std::vector<int> &parent_fds, const options &o)
{
    // Through an emulator, the program's own variables are handed over by
    // its -E option: in the environment they would reach the emulator too,
    // which is a program of another processor (LD_PRELOAD of a library
    // built for the target would fail to load into it).
    const bool through = emulated() && !o.host;
    std::vector<std::string> words;
    if (through) {
        words = emulator_command();
        for (const std::string &e : o.env) {
            words.emplace_back("-E");
            words.push_back(e);
        }
    }
    words.insert(words.end(), argv.begin(), argv.end());
    std::vector<char *> args;
    for (const std::string &a : words)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> env;
    for (char **e = environ; *e != nullptr; e++)
        env.push_back(*e);
    if (!through)
        for (const std::string &e : o.env)
            env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        std::signal(SIGPIPE, o.sigpipe_ignored ? SIG_IGN : SIG_DFL);
        for (int fd : parent_fds)
            if (fd >= 0)
                close(fd);
        place(in, STDIN_FILENO);
        place(out, STDOUT_FILENO);
        place(err, STDERR_FILENO);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    return pid;
}

void make_pipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe");
}

void set_nonblocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool is_nonblocking(int fd)
{
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

int ms_since(steady::time_point t)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - t).count());
}

void close_fd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

bool emulated()
{
    return !emulator_command().empty();
}

result run(const std::string &program, std::string_view input, const options &o)
{
    ignore_sigpipe();
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), o.args.begin(), o.args.end());

    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2];
    make_pipe(err_pipe);
    int child_in = -1;
    int child_out = -1;
    switch (o.in) {
    case in_kind::pipe:
        make_pipe(in_pipe);
        child_in = in_pipe[0];
        break;
    case in_kind::directory:
        child_in = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        break;
    case in_kind::file:
        child_in = open(o.in_path.c_str(), O_RDONLY | O_CLOEXEC);
        break;
    case in_kind::closed:
        break;
    }
    switch (o.out) {
    case out_kind::pipe:
    case out_kind::broken:
        make_pipe(out_pipe);
        child_out = out_pipe[1];
        break;
    case out_kind::full:
        child_out = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
    case out_kind::file:
        child_out = open(o.out_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        break;
    case out_kind::closed:
        break;
    }
    if (o.out == out_kind::broken)
        close_fd(out_pipe[0]);
    // The child's ends are kept open here too (as duplicates) where their
    // flags or file offset are to be looked at after the run.
    int kept_in = -1;
    int kept_out = -1;
    if (o.nonblocking_in && in_pipe[0] >= 0) {
        set_nonblocking(in_pipe[0]);
        kept_in = fcntl(in_pipe[0], F_DUPFD_CLOEXEC, 3);
    }
    if (o.nonblocking_out && out_pipe[1] >= 0) {
        set_nonblocking(out_pipe[1]);
        kept_out = fcntl(out_pipe[1], F_DUPFD_CLOEXEC, 3);
    }
    int kept_file = o.in == in_kind::file ? fcntl(child_in, F_DUPFD_CLOEXEC, 3) : -1;

    pid_t pid = start(argv, child_in, child_out, err_pipe[1],
                      {in_pipe[1], out_pipe[0], err_pipe[0], kept_in, kept_out, kept_file}, o);
    for (int fd : {child_in, child_out, err_pipe[1]})
        if (fd >= 0)
            close(fd);

    result r{};
    r.nonblocking_kept = true;
    r.in_offset = -1;
    std::size_t sent = 0;
    int to = in_pipe[1];
    if (to >= 0 && input.empty())
        close_fd(to);
    // A blocking write of a large input would wait for the child to read
    // while the child waits for us to read its output.
    if (to >= 0)
        set_nonblocking(to);
    int from_out = out_pipe[0];
    int from_err = err_pipe[0];
    // An emulated program runs several times slower than a native one; its
    // limit grows with it, so that only a program that would hang natively
    // is killed.
    const int limit_ms = emulated() && !o.host ? 4 * o.timeout_ms : o.timeout_ms;
    const auto started = steady::now();
    auto next_piece = started;
    bool reaped = false;
    int status = 0;
    char buf[1 << 16];
    auto on_exit = [&](int raw) {
        reaped = true;
        status = decode(raw);
        if (kept_in >= 0)
            r.nonblocking_kept = r.nonblocking_kept && is_nonblocking(kept_in);
        if (kept_out >= 0)
            r.nonblocking_kept = r.nonblocking_kept && is_nonblocking(kept_out);
        if (kept_file >= 0)
            r.in_offset = lseek(kept_file, 0, SEEK_CUR);
        close_fd(kept_in);
        close_fd(kept_out);
        close_fd(kept_file);
    };
    while (to >= 0 || from_out >= 0 || from_err >= 0 || !reaped) {
        if (!reaped) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid)
                on_exit(raw);
        }
        if (ms_since(started) > limit_ms) {
            kill(pid, SIGKILL);
            r.err += "\n[killed by the test after " + std::to_string(limit_ms) + " ms]";
            if (!reaped) {
                int raw = 0;
                waitpid(pid, &raw, 0);
                on_exit(raw);
            }
            status = -1;
            break;
        }
        bool may_send = to >= 0 && steady::now() >= next_piece;
        bool may_read = ms_since(started) >= o.reader_delay_ms;
        pollfd fds[3] = {{may_send ? to : -1, POLLOUT, 0},
                         {may_read ? from_out : -1, POLLIN, 0},
                         {from_err, POLLIN, 0}};
        // With every pipe closed only the exit is awaited: poll then only
        // sleeps, so it sleeps briefly, or each of the thousands of runs
        // would wait out a whole slice after its program is done.
        const bool waiting_for_exit = to < 0 && from_out < 0 && from_err < 0;
        if (poll(fds, 3, waiting_for_exit ? 1 : 10) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        if (fds[0].revents != 0) {
            std::size_t size = input.size() - sent;
            if (o.piece > 0 && size > o.piece)
                size = o.piece;
            auto cut = std::upper_bound(o.cuts.begin(), o.cuts.end(), sent);
            if (cut != o.cuts.end() && *cut - sent < size)
                size = *cut - sent;
            ssize_t n = write(to, input.data() + sent, size);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                if (o.piece > 0 || (cut != o.cuts.end() && sent == *cut))
                    next_piece = steady::now() + std::chrono::milliseconds(o.piece_delay_ms);
            }
            if ((n < 0 && errno != EAGAIN) || sent == input.size())
                close_fd(to);
        }
        for (int k = 1; k <= 2; k++) {
            if (fds[k].revents == 0)
                continue;
            int &fd = k == 1 ? from_out : from_err;
            std::string &sink = k == 1 ? r.out : r.err;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0)
                sink.append(buf, static_cast<std::size_t>(n));
            else
                close_fd(fd);
        }
    }
    for (int *fd : {&to, &from_out, &from_err, &kept_in, &kept_out, &kept_file})
        close_fd(*fd);
    r.status = status;
    return r;
}

result run(const std::string &program, std::string_view input, in_kind in, out_kind out)
{
    options o;
    o.in = in;
    o.out = out;
    return run(program, input, o);
}

result run_argv(const std::vector<std::string> &argv, std::string_view input)
{
    options o;
    o.args.assign(argv.begin() + 1, argv.end());
    return run(argv[0], input, o);
}

terminal_result run_on_terminal(const std::string &program, std::string_view typed, int timeout_ms)
{
    ignore_sigpipe();
    terminal_result t{};
    auto refuse = [&t](const char *what) {
        t.opened = false;
        t.why = std::string(what) + ": " + std::strerror(errno);
        return t;
    };
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return refuse("posix_openpt");
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        t = refuse("grantpt, unlockpt or ptsname_r");
        close(master);
        return t;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) {
        t = refuse(name);
        close(master);
        if (slave >= 0)
            close(slave);
        return t;
    }
    // Lines as a terminal hands them over, and none of the typing echoed
    // back into the master, which nobody reads.
    mode.c_lflag |= ICANON;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
    tcsetattr(slave, TCSANOW, &mode);
    const char eof = static_cast<char>(mode.c_cc[VEOF]);
    std::string keys(typed);
    std::replace(keys.begin(), keys.end(), '\x04', eof);

    int out_pipe[2];
    int err_pipe[2];
    make_pipe(out_pipe);
    make_pipe(err_pipe);
    pid_t pid = start({program}, slave, out_pipe[1], err_pipe[1],
                      {master, out_pipe[0], err_pipe[0]}, options{});
    close(slave);
    close(out_pipe[1]);
    close(err_pipe[1]);
    t.opened = true;
    // The canonical line buffer holds far more than the tests type, so this
    // does not wait on the child.
    for (std::size_t sent = 0; sent < keys.size();) {
        ssize_t n = write(master, keys.data() + sent, keys.size() - sent);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    // The master stays open until the child has ended: closing it would hang
    // up the terminal, which a child still reading would see as an end.
    const auto started = steady::now();
    int from[2] = {out_pipe[0], err_pipe[0]};
    std::string *sink[2] = {&t.r.out, &t.r.err};
    bool reaped = false;
    char buf[4096];
    while (!reaped || from[0] >= 0 || from[1] >= 0) {
        if (!reaped) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                reaped = true;
                t.r.status = decode(raw);
            }
        }
        if (!reaped && ms_since(started) > timeout_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            reaped = true;
            t.r.status = -1;
            t.r.err += "\n[killed by the test after " + std::to_string(timeout_ms) + " ms]";
        }
        pollfd fds[2] = {{from[0], POLLIN, 0}, {from[1], POLLIN, 0}};
        if (poll(fds, 2, 10) < 0 && errno != EINTR)
            fail("poll");
        for (int k = 0; k < 2; k++) {
            if (from[k] < 0 || fds[k].revents == 0)
                continue;
            ssize_t n = read(from[k], buf, sizeof buf);
            if (n > 0)
                sink[k]->append(buf, static_cast<std::size_t>(n));
            else
                close_fd(from[k]);
        }
    }
    close(master);
    t.r.nonblocking_kept = true;
    t.r.in_offset = -1;
    return t;
}

child spawn(const std::string &program)
{
    ignore_sigpipe();
    int in_pipe[2];
    int out_pipe[2];
    make_pipe(in_pipe);
    make_pipe(out_pipe);
    pid_t pid = start({program}, in_pipe[0], out_pipe[1], STDERR_FILENO, {in_pipe[1], out_pipe[0]},
                      options{});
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

int finish(child &c, int timeout_ms)
{
    close(c.to);
    const auto started = steady::now();
    char buf[4096];
    for (;;) {
        pollfd fd{c.from, POLLIN, 0};
        int left = timeout_ms - ms_since(started);
        if (left <= 0 || poll(&fd, 1, left) <= 0 || read(c.from, buf, sizeof buf) <= 0)
            break;
    }
    close(c.from);
    return wait_exit(c.pid, timeout_ms - ms_since(started));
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

long peak_kib(const std::string &program, std::string_view input, const std::string &in_path)
{
    // GNU time forks the program from its own small process, so the figure
    // is the program's alone, not that of this large test process.
    char report[] = "/tmp/peak-XXXXXX";
    int fd = mkstemp(report);
    if (fd < 0)
        fail("mkstemp");
    close(fd);
    // Through an emulator, the figure is the emulator's with the program in
    // it: what the program's input adds shows the same.
    options o;
    o.host = true;
    o.args = {"-f", "%M", "-o", report};
    if (emulated())
        o.args.insert(o.args.end(), emulator_command().begin(), emulator_command().end());
    o.args.push_back(program);
    if (!in_path.empty()) {
        o.in = in_kind::file;
        o.in_path = in_path;
    }
    result r = run("/usr/bin/time", in_path.empty() ? input : "", o);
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
