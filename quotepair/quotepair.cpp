// quotepair: copies standard input to standard output, turning straight
// double quotes into pairs that alternate, opening (``) then closing ('').
//
// Every other byte passes unchanged. The alternation runs over the whole
// input: it is not reset at line ends.

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// Bytes per read; tests build the program with tiny blocks so that runs of
// quotes cross them.
#ifndef QUOTEPAIR_BLOCK_SIZE
#define QUOTEPAIR_BLOCK_SIZE 131072
#endif
#ifndef CONSOLETOOLS_VERSION
#define CONSOLETOOLS_VERSION "unknown"
#endif

namespace {

constexpr std::size_t block_size = QUOTEPAIR_BLOCK_SIZE;
static_assert(block_size > 0);

// The pair that replaces a quote, written as two bytes at o.
char *put_pair(char *o, bool *opening)
{
    char c = *opening ? '`' : '\'';
    o[0] = c;
    o[1] = c;
    *opening = !*opening;
    return o + 2;
}

// Copies n bytes from in to out, pairing the quotes, and returns the number
// of bytes written; out must hold 2 * n + 8.
//
// Eight bytes are looked at in one word: x has a zero byte where the input
// has a quote, and (x - 0x01..01) & ~x & 0x80..80 sets the top bit of the
// lowest such byte (bytes above it may be flagged falsely by the borrow, but
// only the lowest is used). The word is stored whole and the output pointer
// moved past the bytes before the quote, so quote-free text moves a word at a
// time and dense quotes cost no call per quote.
std::size_t pair_quotes(const char *in, std::size_t n, char *out, bool *opening)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t quotes = ones * '"';
    constexpr std::uint64_t highs = ones * 0x80;
    const char *end = in + n;
    char *o = out;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - in >= 8) {
            std::uint64_t w;
            std::memcpy(&w, in, 8);
            std::memcpy(o, in, 8);
            std::uint64_t x = w ^ quotes;
            std::uint64_t found = (x - ones) & ~x & highs;
            if (found == 0) {
                in += 8;
                o += 8;
                continue;
            }
            auto k = std::countr_zero(found) / 8;
            in += k + 1;
            o = put_pair(o + k, opening);
        }
    }
    for (; in < end; in++) {
        if (*in == '"')
            o = put_pair(o, opening);
        else
            *o++ = *in;
    }
    return static_cast<std::size_t>(o - out);
}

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

// Reads up to n bytes of standard input; returns the count, 0 at the end of
// input, or -1 with *error set.
ssize_t read_some(char *buf, std::size_t n, int *error)
{
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buf, n);
        if (got >= 0)
            return got;
        if (would_block(errno))
            *error = wait_ready(STDIN_FILENO, POLLIN);
        else if (errno != EINTR)
            *error = errno;
        if (*error != 0)
            return -1;
    }
}

constexpr char usage[] = "usage: quotepair < input\n";
constexpr char help[] =
    "usage: quotepair < input\n"
    "Copies standard input to standard output, turning each straight double\n"
    "quote into, alternately, an opening pair `` and a closing pair ''.\n"
    "Options: --help, --version; '-' and '--' are accepted and change nothing.\n"
    "See quotepair(1).\n";

enum class request { run, help, version, usage };

// The program takes no operands. --help wins over --version, and both over a
// stray argument; '-' names standard input and '--' ends the options.
request parse_args(int argc, char **argv)
{
    bool help_seen = false;
    bool version_seen = false;
    bool stray = false;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        if (options && a == "--")
            options = false;
        else if (options && a == "--help")
            help_seen = true;
        else if (options && a == "--version")
            version_seen = true;
        else if (a != "-")
            stray = true;
    }
    if (help_seen)
        return request::help;
    if (version_seen)
        return request::version;
    return stray ? request::usage : request::run;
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

// The exit status: write errors first, as the output is what was asked for.
int report(int read_error, int write_error)
{
    if (write_error != 0) {
        std::fprintf(stderr, "quotepair: write error: %s\n", std::strerror(write_error));
        return 1;
    }
    if (read_error != 0) {
        std::fprintf(stderr, "quotepair: read error: %s\n", std::strerror(read_error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    switch (parse_args(argc, argv)) {
    case request::help:
        return report(0, write_all(help, sizeof help - 1));
    case request::version: {
        constexpr char version[] = "quotepair " CONSOLETOOLS_VERSION "\n";
        return report(0, write_all(version, sizeof version - 1));
    }
    case request::usage:
        std::fputs(usage, stderr);
        return 1;
    case request::run:
        break;
    }
    if (input_is_output()) {
        std::fputs("quotepair: input file is output file\n", stderr);
        return 1;
    }

    char in[block_size];
    char out[2 * block_size + 8];
    bool opening = true;
    int read_error = 0;
    int write_error = 0;
    // Each block is written before the next read, so that text typed on a
    // terminal comes back line by line.
    while (write_error == 0) {
        ssize_t n = read_some(in, sizeof in, &read_error);
        if (n <= 0)
            break;
        std::size_t len = pair_quotes(in, static_cast<std::size_t>(n), out, &opening);
        write_error = write_all(out, len);
    }
    return report(read_error, write_error);
}
