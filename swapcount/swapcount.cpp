// swapcount: for each integer sequence, the number of exchanges of
// neighbouring values that a bubble sort makes to put it in ascending order.
//
// Input: a case count, then for each case a length and that many values.
// Output: one line per case, "Optimal train swapping takes N swaps.".

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// Bytes per read and per write; tests build the program with tiny blocks so
// that numbers and lines are split across them.
#ifndef SWAPCOUNT_BLOCK_SIZE
#define SWAPCOUNT_BLOCK_SIZE 65536
#endif
#ifndef CONSOLETOOLS_VERSION
#define CONSOLETOOLS_VERSION "unknown"
#endif

namespace {

constexpr std::size_t block_size = SWAPCOUNT_BLOCK_SIZE;
static_assert(block_size > 0);
// Longer sequences are counted by merge sort: on random data it overtakes
// bubble sort at about 8 values (measured with 4 million values in all).
constexpr std::int32_t bubble_limit = 8;

struct input {
    char buf[block_size];
    std::size_t pos;
    std::size_t len;
    bool ended; // the end of input has been seen
    bool stuck; // a read found no number; nothing is consumed after it
    int error;  // errno of a failed read, 0 when none
};

struct output {
    char buf[block_size];
    std::size_t len;
    int error; // errno of a failed write, 0 when none
};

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

bool flush(output *out)
{
    std::size_t done = 0;
    while (done < out->len && out->error == 0) {
        ssize_t n = write(STDOUT_FILENO, out->buf + done, out->len - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            out->error = EIO; // no progress and no reason: trying again could spin for ever
        else if (would_block(errno))
            out->error = wait_ready(STDOUT_FILENO, POLLOUT);
        else if (errno != EINTR)
            out->error = errno;
    }
    out->len = 0;
    return out->error == 0;
}

void put(output *out, const char *s, std::size_t n)
{
    while (n > block_size - out->len) {
        std::size_t room = block_size - out->len;
        std::memcpy(out->buf + out->len, s, room);
        out->len += room;
        s += room;
        n -= room;
        flush(out);
    }
    std::memcpy(out->buf + out->len, s, n);
    out->len += n;
}

void put_str(output *out, const char *s)
{
    put(out, s, std::strlen(s));
}

// Every number printed is a count or an unsigned bound: none is negative.
void put_num(output *out, std::uint64_t v)
{
    char digits[20];
    char *p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    put(out, p, static_cast<std::size_t>(digits + sizeof digits - p));
}

// Refills the input buffer and returns its first byte, or -1 at the end of
// input or on a read error. Pending output goes out before the read may
// wait, so that an answer is seen before the next question is asked.
[[gnu::noinline]] int refill(input *in, output *out)
{
    if (in->ended || in->error != 0 || !flush(out))
        return -1;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, in->buf, block_size);
        if (n > 0) {
            in->pos = 0;
            in->len = static_cast<std::size_t>(n);
            return static_cast<unsigned char>(in->buf[0]);
        }
        if (n == 0) {
            in->ended = true;
            return -1;
        }
        if (would_block(errno))
            in->error = wait_ready(STDIN_FILENO, POLLIN);
        else if (errno != EINTR)
            in->error = errno;
        if (in->error != 0)
            return -1;
    }
}

// The next byte of input, or -1 when there is none.
int peek(input *in, output *out)
{
    if (in->pos < in->len)
        return static_cast<unsigned char>(in->buf[in->pos]);
    return refill(in, out);
}

bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Reads one optionally signed decimal integer, saturated to 32 bits. When
// the input holds no number here, it fails, and every later read fails too:
// what stands in the way is never consumed.
bool read_int(input *in, output *out, std::int32_t *value)
{
    if (in->stuck)
        return false;
    int c = peek(in, out);
    while (is_space(c)) {
        in->pos++;
        c = peek(in, out);
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in->pos++;
        c = peek(in, out);
    }
    if (!is_digit(c)) {
        in->stuck = true;
        return false;
    }
    constexpr std::int64_t cap = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    do {
        // The digits are scanned in the buffer directly; a number split
        // between two blocks goes on in the next one.
        const char *p = in->buf + in->pos;
        const char *end = in->buf + in->len;
        for (; p < end && is_digit(*p); p++)
            if (magnitude < cap)
                magnitude = magnitude * 10 + (*p - '0');
        in->pos = static_cast<std::size_t>(p - in->buf);
    } while (in->pos == in->len && is_digit(refill(in, out)));
    if (magnitude > cap)
        magnitude = cap;
    if (negative)
        *value = static_cast<std::int32_t>(-magnitude);
    else
        *value = static_cast<std::int32_t>(magnitude < cap ? magnitude : cap - 1);
    return true;
}

// Sorts values[0..count) ascending in place by bubble sort, stopping after a
// pass without exchanges, and returns the number of exchanges made.
std::int64_t bubble(std::int32_t *values, std::int32_t count)
{
    std::int64_t exchanges = 0;
    bool swapped = true;
    for (std::int32_t i = 0; i < count - 1 && swapped; i++) {
        swapped = false;
        for (std::int32_t j = 0; j < count - i - 1; j++) {
            if (values[j] > values[j + 1]) {
                std::int32_t t = values[j];
                values[j] = values[j + 1];
                values[j + 1] = t;
                swapped = true;
                exchanges++;
            }
        }
    }
    return exchanges;
}

// Sorts the eight values at v and returns how many pairs among them stood
// in the wrong order, without a branch on the data: the pairs are counted
// by comparison and the values put in order by a sorting network.
std::int64_t sort8(std::int32_t *v)
{
    std::int64_t pairs = 0;
    for (int p = 0; p < 8; p++)
        for (int q = p + 1; q < 8; q++)
            pairs += v[p] > v[q];
    static constexpr int network[19][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                           {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                           {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
    for (const auto &c : network) {
        std::int32_t a = v[c[0]];
        std::int32_t b = v[c[1]];
        v[c[0]] = a < b ? a : b;
        v[c[1]] = a < b ? b : a;
    }
    return pairs;
}

// The same count for long sequences in O(n log n): every exchange a bubble
// sort makes removes exactly one pair of positions whose values stand in the
// wrong order, so the count is the number of such pairs, which a stable merge
// sort finds while it merges. Leaves values[0..count) sorted, as bubble does.
// scratch must hold count values.
std::int64_t merge_count(std::int32_t *values, std::int32_t count, std::int32_t *scratch)
{
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    // Runs of eight first; a shorter last run is bubble-sorted.
    constexpr std::size_t run = 8;
    std::int64_t pairs = 0;
    std::size_t start = 0;
    for (; n - start >= run; start += run)
        pairs += sort8(values + start);
    pairs += bubble(values + start, static_cast<std::int32_t>(n - start));
    std::int32_t *from = values;
    std::int32_t *to = scratch;
    for (std::size_t width = run; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            std::size_t mid = n - lo > width ? lo + width : n;
            std::size_t hi = n - mid > width ? mid + width : n;
            std::size_t i = lo;
            std::size_t j = mid;
            std::size_t k = lo;
            // Branch-free: which run gives the next value is data, and on
            // random data a branch on it is mispredicted every other time.
            while (i < mid && j < hi) {
                std::int32_t left = from[i];
                std::int32_t right = from[j];
                bool take_right = right < left;
                to[k++] = take_right ? right : left;
                // a value taken from the right is below every value left in
                // the left run
                pairs += take_right ? static_cast<std::int64_t>(mid - i) : 0;
                j += take_right;
                i += !take_right;
            }
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        std::int32_t *t = from;
        from = to;
        to = t;
    }
    if (from != values)
        std::memcpy(values, from, n * sizeof *values);
    return pairs;
}

constexpr char usage[] = "usage: swapcount < input\n";
constexpr char help[] =
    "usage: swapcount < input\n"
    "Reads a case count, then for each case a length and that many integers, and\n"
    "writes for each sequence how many neighbour exchanges a bubble sort makes:\n"
    "  Optimal train swapping takes N swaps.\n"
    "Options: --help, --version; '-' and '--' are accepted and change nothing.\n"
    "See swapcount(1).\n";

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

void answer(input *in, output *out)
{
    // train keeps its values from case to case: a value that cannot be read
    // leaves its slot as the previous case sorted it. Slots that no case has
    // filled are not part of any sequence.
    std::vector<std::int32_t> train;
    std::vector<std::int32_t> scratch;
    std::int32_t cases = 0;
    std::int32_t length = 0;

    read_int(in, out, &cases);
    for (; cases > 0 && in->error == 0 && out->error == 0; cases--) {
        read_int(in, out, &length);
        std::int32_t value = 0;
        for (std::int32_t k = 0; k < length && read_int(in, out, &value); k++) {
            if (static_cast<std::size_t>(k) < train.size())
                train[static_cast<std::size_t>(k)] = value;
            else
                train.push_back(value);
        }
        if (in->error != 0)
            break;
        std::int32_t count = 0;
        if (length > 0)
            count = static_cast<std::size_t>(length) < train.size()
                        ? length
                        : static_cast<std::int32_t>(train.size());
        std::int64_t swaps = 0;
        if (count <= bubble_limit) {
            swaps = bubble(train.data(), count);
        } else {
            scratch.resize(static_cast<std::size_t>(count));
            swaps = merge_count(train.data(), count, scratch.data());
        }
        put_str(out, "Optimal train swapping takes ");
        put_num(out, static_cast<std::uint64_t>(swaps));
        put_str(out, " swaps.\n");
    }
}

// The exit status, decided once the output has been flushed.
int finish(output *out, const input *in)
{
    flush(out);
    if (out->error != 0) {
        std::fprintf(stderr, "swapcount: write error: %s\n", std::strerror(out->error));
        return 1;
    }
    if (in->error != 0) {
        std::fprintf(stderr, "swapcount: read error: %s\n", std::strerror(in->error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    input in{};
    output out{};
    switch (parse_args(argc, argv)) {
    case request::help:
        put_str(&out, help);
        return finish(&out, &in);
    case request::version:
        put_str(&out, "swapcount " CONSOLETOOLS_VERSION "\n");
        return finish(&out, &in);
    case request::usage:
        std::fputs(usage, stderr);
        return 1;
    case request::run:
        break;
    }
    if (input_is_output()) {
        std::fputs("swapcount: input file is output file\n", stderr);
        return 1;
    }
    answer(&in, &out);
    return finish(&out, &in);
}
