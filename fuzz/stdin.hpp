// Helpers for fuzzing the programs in process: each input becomes the
// program's standard input, its standard output is captured for comparison
// with a model, and what a case costs can be bounded before it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzing {

// Puts the bytes on file descriptor 0, read from the start, and an empty
// file on descriptor 1 to take the output.
inline void feed_stdin(const std::uint8_t *data, std::size_t size)
{
    int fd = memfd_create("stdin", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::perror("fuzz: memfd");
        std::abort();
    }
    lseek(fd, 0, SEEK_SET);
    dup2(fd, STDIN_FILENO);
    close(fd);
    int out = memfd_create("stdout", 0);
    if (out < 0) {
        std::perror("fuzz: memfd");
        std::abort();
    }
    dup2(out, STDOUT_FILENO);
    close(out);
}

// What the program wrote on descriptor 1 since feed_stdin.
inline std::string output()
{
    std::string s;
    lseek(STDOUT_FILENO, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = read(STDOUT_FILENO, buf, sizeof buf)) > 0;)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// Runs the program's main with no arguments.
template <typename Main> int run_main(Main program_main)
{
    char name[] = "fuzz";
    char *argv[] = {name, nullptr};
    return program_main(1, argv);
}

// Stops the fuzzer with both texts when they differ.
inline void expect_same(const std::string &got, const std::string &expected, const char *what)
{
    if (got == expected)
        return;
    std::fprintf(
        stderr,
        "fuzz: %s differs from the model\n--- got (%zu bytes)\n%s\n--- expected (%zu bytes)\n%s\n",
        what, got.size(), got.c_str(), expected.size(), expected.c_str());
    std::abort();
}

// The leading integer tokens of the input, read as the programs read them:
// whitespace, an optional sign, digits, saturated to 32 bits; reading stops
// at the first thing that is not such a token.
inline std::vector<std::int64_t> tokens(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::int64_t> out;
    std::size_t i = 0;
    for (;;) {
        while (i < size && (data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r')))
            i++;
        bool negative = false;
        if (i < size && (data[i] == '+' || data[i] == '-')) {
            negative = data[i] == '-';
            i++;
        }
        if (i >= size || data[i] < '0' || data[i] > '9')
            return out;
        std::int64_t v = 0;
        for (; i < size && data[i] >= '0' && data[i] <= '9'; i++)
            v = v * 10 + (data[i] - '0') > 2147483648 ? 2147483648 : v * 10 + (data[i] - '0');
        v = negative ? -v : (v > 2147483647 ? 2147483647 : v);
        out.push_back(v);
    }
}

} // namespace fuzzing
