// Helpers for fuzzing the programs in process: each input becomes the
// program's standard input, and what a case costs can be bounded before it
// runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzing {

// Puts the bytes on file descriptor 0, read from the start; output goes to
// /dev/null, set up once.
inline void feed_stdin(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
        return true;
    }();
    (void)quiet;
    int fd = memfd_create("stdin", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::perror("fuzz: memfd");
        std::abort();
    }
    lseek(fd, 0, SEEK_SET);
    dup2(fd, STDIN_FILENO);
    close(fd);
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
