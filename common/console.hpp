// What the four programs share: the command line, the refusal to read their
// own output, standard output written a block at a time with its errors, and
// the shape of every message, "PROGRAM: CONTEXT: REASON" on standard error.
// Reading stays with each program, whose input differs.
//
// The including program defines CONSOLE_PROGRAM, its name as a string
// literal, first; the output's block size is a template argument, so that a
// test build with tiny blocks splits what it writes as it splits what it
// reads. Everything here has internal linkage, as the program's own code
// has, so that put and put_num inline into the loops that print answers.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "version.hpp"

#ifndef CONSOLE_PROGRAM
#error "CONSOLE_PROGRAM, the program's name, is defined before console.hpp is included"
#endif

namespace {

// ---- Messages and the exit status

// "PROGRAM: TEXT" on standard error.
void message(const char *text)
{
    std::fprintf(stderr, CONSOLE_PROGRAM ": %s\n", text);
}

// "PROGRAM: CONTEXT: REASON" on standard error.
void message(const char *context, const char *reason)
{
    std::fprintf(stderr, CONSOLE_PROGRAM ": %s: %s\n", context, reason);
}

// The exit status once the output is done with: a failed write is reported
// first, as the output is what was asked for, then a failed read.
int exit_status(int read_error, int write_error)
{
    if (write_error != 0) {
        message("write error", std::strerror(write_error));
        return 1;
    }
    if (read_error != 0) {
        message("read error", std::strerror(read_error));
        return 1;
    }
    return 0;
}

// ---- Waiting on the standard streams

bool would_block(int e)
{
#if EWOULDBLOCK != EAGAIN
    if (e == EWOULDBLOCK)
        return true;
#endif
    return e == EAGAIN;
}

// A standard stream handed over in non-blocking mode answers EAGAIN where a
// blocking one would wait, so the wait happens here. The mode itself is left
// alone: it belongs to a file description that the parent shares.
int wait_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// ---- Standard output

// Writes all n bytes to standard output; returns 0 or the errno of the
// failure.
int write_all(const char *buf, std::size_t n)
{
    while (n > 0) {
        ssize_t done = write(STDOUT_FILENO, buf, n);
        if (done > 0) {
            buf += done;
            n -= static_cast<std::size_t>(done);
        } else if (done == 0) {
            return EIO; // no progress and no reason: trying again could spin for ever
        } else if (would_block(errno)) {
            if (int e = wait_ready(STDOUT_FILENO, POLLOUT))
                return e;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Output collected a block at a time. Slack is room past the block for a
// program that copies a fixed-size piece whole before it flushes.
template <std::size_t Block, std::size_t Slack = 0> struct basic_output {
    static_assert(Block > 0);
    char buf[Block + Slack];
    std::size_t len = 0; // at most Block between calls
    int error = 0;       // errno of a failed write, 0 when none
};

// Writes out what is collected. After a failure nothing more is written,
// and what is put later is dropped here.
template <std::size_t Block, std::size_t Slack> bool flush(basic_output<Block, Slack> *out)
{
    if (out->error == 0)
        out->error = write_all(out->buf, out->len);
    out->len = 0;
    return out->error == 0;
}

template <std::size_t Block, std::size_t Slack>
void put(basic_output<Block, Slack> *out, const char *s, std::size_t n)
{
    while (n > Block - out->len) {
        std::size_t room = Block - out->len;
        std::memcpy(out->buf + out->len, s, room);
        out->len += room;
        s += room;
        n -= room;
        flush(out);
    }
    std::memcpy(out->buf + out->len, s, n);
    out->len += n;
}

template <std::size_t Block, std::size_t Slack>
void put_str(basic_output<Block, Slack> *out, const char *s)
{
    put(out, s, std::strlen(s));
}

// Every number printed is a count or an unsigned bound: none is negative,
// and 20 digits hold any 64-bit one.
template <std::size_t Block, std::size_t Slack>
void put_num(basic_output<Block, Slack> *out, std::uint64_t v)
{
    char digits[20];
    char *p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    put(out, p, static_cast<std::size_t>(digits + sizeof digits - p));
}

// The exit status, decided once the output has been flushed.
template <std::size_t Block, std::size_t Slack>
int finish(basic_output<Block, Slack> *out, int read_error)
{
    flush(out);
    return exit_status(read_error, out->error);
}

// ---- The command line

enum class request { run, help, version, unknown_option, operand };

struct arguments {
    request what;
    const char *culprit; // the argument refused, for unknown_option and operand
};

// The programs take options but no operands: their input is standard input.
// --help (or -h) wins over every other argument, and --version over every
// other but --help; failing both, the first argument refused is reported.
// '--' ends the options, so that what follows it is an operand, and '-'
// (standard input) is accepted anywhere; both change nothing.
arguments parse_args(int argc, char **argv)
{
    bool help = false;
    bool version = false;
    bool options = true;
    arguments refused{request::run, nullptr};
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        if (a == "-")
            continue;
        if (options && a == "--")
            options = false;
        else if (options && (a == "--help" || a == "-h"))
            help = true;
        else if (options && a == "--version")
            version = true;
        else if (refused.culprit == nullptr)
            refused = {options && a.starts_with('-') ? request::unknown_option : request::operand,
                       argv[i]};
    }
    if (help)
        return {request::help, nullptr};
    if (version)
        return {request::version, nullptr};
    return refused;
}

// True when standard input and output are one regular file, which would have
// the program read back what it writes.
bool input_is_output()
{
    struct stat i {};
    struct stat o {};
    if (fstat(STDIN_FILENO, &i) != 0 || fstat(STDOUT_FILENO, &o) != 0)
        return false;
    return S_ISREG(i.st_mode) && S_ISREG(o.st_mode) && i.st_dev == o.st_dev && i.st_ino == o.st_ino;
}

// What every program's --help says after its own usage and description.
constexpr char options_help[] =
    "Options: -h or --help; --version; '-' and '--' are accepted and change nothing.\n"
    "--help wins over any other argument, --version over any but --help.\n";
constexpr char kernel_help[] = "Kernel: the fastest this processor runs, named by --version.\n";
constexpr char see_also[] = "See " CONSOLE_PROGRAM "(1).\n";
constexpr char try_help[] = "Try '" CONSOLE_PROGRAM " --help' for more information.\n";

// Handles the command line and the checks made before any input is read:
// writes the help (the program's usage and description, then the options)
// or the version, naming the kernel where kernel_name is given, or reports
// an argument refused or input that is the output. Returns the exit status
// then, or -1 when the program is to go on and read its input.
template <std::size_t Block, std::size_t Slack>
int command_line(int argc, char **argv, const char *usage_and_description,
                 const char *(*kernel_name)(), basic_output<Block, Slack> *out)
{
    const arguments args = parse_args(argc, argv);
    switch (args.what) {
    case request::help:
        put_str(out, usage_and_description);
        put_str(out, options_help);
        if (kernel_name != nullptr)
            put_str(out, kernel_help);
        put_str(out, see_also);
        return finish(out, 0);
    case request::version:
        put_str(out, CONSOLE_PROGRAM " " CONSOLETOOLS_VERSION);
        if (kernel_name != nullptr) {
            put_str(out, " (kernel: ");
            put_str(out, kernel_name());
            put_str(out, ")");
        }
        put_str(out, "\n");
        return finish(out, 0);
    case request::unknown_option:
        std::fprintf(stderr, CONSOLE_PROGRAM ": unrecognized option '%s'\n%s", args.culprit,
                     try_help);
        return 1;
    case request::operand:
        std::fprintf(stderr,
                     CONSOLE_PROGRAM ": extra operand '%s' (the input is read from standard "
                                     "input: " CONSOLE_PROGRAM " < FILE)\n%s",
                     args.culprit, try_help);
        return 1;
    case request::run:
        break;
    }
    if (input_is_output()) {
        message("input file is output file");
        return 1;
    }
    return -1;
}

} // namespace
