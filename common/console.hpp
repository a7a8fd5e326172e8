// What the four programs share: the command line, the refusal to read their
// own output, standard output written a block at a time with its errors, and
// the shape of every message, "PROGRAM: CONTEXT: REASON" on standard error,
// and, for the programs that read numbers, the warning that tells where one
// could not be read. Reading stays with each program, whose input differs.
//
// The including program defines CONSOLE_PROGRAM, its name as a string
// literal, first; the output's block size is a template argument, so that a
// test build with tiny blocks splits what it writes as it splits what it
// reads. Everything here has internal linkage, as the program's own code
// has, so that put and put_num inline into the loops that print answers.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <poll.h>
#include <signal.h>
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

// ---- Telling where the input was not read
//
// The first token that is not a number is told once on standard error, with
// where it stands. From a regular file, which can be read again once the
// token is met, that is its line and column; from anything else, its byte.
// The fast path pays only a sum per block read (read_block::before, which
// the reader keeps). Positions count from where the program began to read
// standard input, from 1; a column counts bytes. Only the programs that read
// numbers use this.

// The block of input a reader met the token in, as it stands then.
struct read_block {
    const char *bytes;
    std::size_t len;      // bytes read into the block
    std::uint64_t before; // bytes read before bytes[0]
    bool ended;           // the end of input has been seen
};

// Whitespace, which separates numbers, and ends a token that is not one.
bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr std::size_t token_shown = 32; // bytes of a token the message shows

struct token_text {
    char bytes[token_shown + 1]; // one more than shown, to know it was cut
    std::size_t len;
    bool known; // the token's end, or its cut, has been seen
};

// Appends the token's bytes from p[0..n); returns false once it has ended
// (at whitespace, or one byte past what is shown).
bool take_token(token_text *t, const char *p, std::size_t n)
{
    for (std::size_t k = 0; k < n; k++) {
        if (t->len == sizeof t->bytes || is_space(static_cast<unsigned char>(p[k]))) {
            t->known = true;
            return false;
        }
        t->bytes[t->len++] = p[k];
    }
    if (t->len == sizeof t->bytes)
        t->known = true;
    return !t->known;
}

// Reads on to the end of a token cut by the end of the buffer, as reading a
// number would. Nothing is read after the token in any case, so the bytes
// are not kept; a failed read only leaves its end unknown.
void read_on(token_text *t)
{
    char chunk[sizeof t->bytes];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk - t->len);
        if (n > 0 && !take_token(t, chunk, static_cast<std::size_t>(n)))
            return;
        if (n == 0) {
            t->known = true;
            return;
        }
        if (n < 0 && errno != EINTR &&
            (!would_block(errno) || wait_ready(STDIN_FILENO, POLLIN) != 0))
            return;
    }
}

// Reads count bytes at a file offset, all of them or fail.
bool read_at(char *p, std::size_t count, std::uint64_t offset)
{
    while (count > 0) {
        ssize_t n = pread(STDIN_FILENO, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The line and column of byte at of the regular file on standard input,
// counted from start, where reading began; false when the file no longer
// holds those bytes.
bool find_line(std::uint64_t start, std::uint64_t at, std::uint64_t *line, std::uint64_t *column)
{
    char chunk[65536];
    std::uint64_t lines = 1;
    std::uint64_t line_start = 0;
    for (std::uint64_t done = 0; done < at;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, at - done));
        if (!read_at(chunk, n, start + done))
            return false;
        for (std::size_t k = 0; k < n; k++) {
            if (chunk[k] == '\n') {
                lines++;
                line_start = done + k + 1;
            }
        }
        done += n;
    }
    *line = lines;
    *column = at - line_start + 1;
    return true;
}

// A regular file can be read again at any offset without moving the one
// its open description shares; other input can only be read on.
bool input_is_regular()
{
    struct stat st {};
    return fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

// Where reading began in the regular file on standard input: its offset now
// less what has been read. False when that cannot be right (another process
// moved the shared offset).
bool reading_start(const read_block &block, std::uint64_t *start)
{
    const off_t now = lseek(STDIN_FILENO, 0, SEEK_CUR);
    const std::uint64_t read_so_far = block.before + block.len;
    if (now < 0 || static_cast<std::uint64_t>(now) < read_so_far)
        return false;
    *start = static_cast<std::uint64_t>(now) - read_so_far;
    return true;
}

// The token's bytes as text: printable ones as they are, the rest, the
// backslash and the quote escaped.
void escape(const token_text &t, std::size_t shown, char *to)
{
    for (std::size_t k = 0; k < shown; k++) {
        const auto b = static_cast<unsigned char>(t.bytes[k]);
        if (b == '\\' || b == '\'') {
            *to++ = '\\';
            *to++ = static_cast<char>(b);
        } else if (b > ' ' && b < 0x7f) {
            *to++ = static_cast<char>(b);
        } else {
            constexpr char hex[] = "0123456789abcdef";
            *to++ = '\\';
            *to++ = 'x';
            *to++ = hex[b >> 4];
            *to++ = hex[b & 0xf];
        }
    }
    *to = '\0';
}

// Writes a warning on standard error. It is a courtesy: a reader of standard
// error that has gone away must not end the program by SIGPIPE before its
// answers are out, so the signal the write raises is taken back.
void warn(const char *text)
{
    sigset_t pipe_only;
    sigset_t was;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_only, &was);
    const bool broken = std::fputs(text, stderr) == EOF && errno == EPIPE;
    if (broken && sigismember(&was, SIGPIPE) == 0) {
        const timespec now{};
        sigtimedwait(&pipe_only, nullptr, &now);
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

// The token as the regular file on standard input holds it at offset now,
// whole even where a block cut it.
token_text token_at(std::uint64_t offset)
{
    token_text t{};
    char chunk[sizeof t.bytes];
    while (t.len < sizeof t.bytes && !t.known) {
        ssize_t n = pread(STDIN_FILENO, chunk, sizeof chunk - t.len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            t.known = n == 0;
            break;
        }
        take_token(&t, chunk, static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return t;
}

// Whether the regular file on standard input still holds bytes[0..n) at
// offset.
bool still_holds(const char *bytes, std::size_t n, std::uint64_t offset)
{
    char chunk[4096];
    while (n > 0) {
        const std::size_t k = std::min(n, sizeof chunk);
        if (!read_at(chunk, k, offset) || std::memcmp(chunk, bytes, k) != 0)
            return false;
        bytes += k;
        n -= k;
        offset += k;
    }
    return true;
}

// How much of the block was read up to the token at pos and through it:
// with the whitespace that ended it, which was read too, where the block
// holds it.
std::size_t read_through(const read_block &block, std::size_t pos)
{
    std::size_t end = pos;
    while (end < block.len && !is_space(static_cast<unsigned char>(block.bytes[end])))
        end++;
    return std::min(end + 1, block.len);
}

// Whether the file still holds, at the same offsets, what was read up to
// the token's end: the block before the token, and the token as seen (its
// sign perhaps at the end of the block before) against again, the token as
// the file holds it now. Line and column are counted in the file as it is
// now; a file rewritten since, even with the token's first byte left as it
// was, would have them place a token never read.
bool still_as_read(const read_block &block, std::size_t pos, const token_text &seen,
                   const token_text &again, std::uint64_t start)
{
    return again.len >= seen.len && std::memcmp(again.bytes, seen.bytes, seen.len) == 0 &&
           still_holds(block.bytes, read_through(block, pos), start + block.before);
}

// Tells where a token that is not a number stands: at pos in the block,
// after the sign ('+' or '-', 0 when none) read before it, perhaps at the
// end of the block before. The reader tells it once, as it reads nothing
// after the token. A program that reads no numbers never calls it.
[[maybe_unused, gnu::cold, gnu::noinline]] void tell_unread(const read_block &block,
                                                            std::size_t pos, int sign)
{
    const std::uint64_t at = block.before + pos - (sign != 0 ? 1 : 0);
    token_text seen{};
    if (sign != 0)
        seen.bytes[seen.len++] = static_cast<char>(sign);
    const bool open = take_token(&seen, block.bytes + pos, block.len - pos);
    if (open && block.ended)
        seen.known = true;
    std::uint64_t start = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    if (input_is_regular()) {
        // Placed by line only where the file still holds what was read; the
        // token cut by the end of the block is then read on from the file.
        if (reading_start(block, &start)) {
            const token_text again = token_at(start + at);
            if (still_as_read(block, pos, seen, again, start) &&
                find_line(start, at, &line, &column) && !seen.known)
                seen = again;
        }
    } else if (open && !seen.known) {
        read_on(&seen);
    }
    const std::size_t shown = std::min(seen.len, token_shown);
    char text[4 * token_shown + 1];
    escape(seen, shown, text);
    const char *cut = seen.len > token_shown || !seen.known ? "..." : "";
    char warning[sizeof text + 160];
    if (line != 0)
        std::snprintf(warning, sizeof warning,
                      CONSOLE_PROGRAM ": stdin:%ju:%ju: expected an integer, found '%s'%s\n",
                      static_cast<std::uintmax_t>(line), static_cast<std::uintmax_t>(column), text,
                      cut);
    else
        std::snprintf(warning, sizeof warning,
                      CONSOLE_PROGRAM ": stdin: byte %ju: expected an integer, found '%s'%s\n",
                      static_cast<std::uintmax_t>(at + 1), text, cut);
    warn(warning);
}

} // namespace
