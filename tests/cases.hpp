// A table row for byte-exact end-to-end cases: a readable name, the bytes
// fed to standard input and the bytes expected on standard output (and on
// standard error, where a token is not a number).
#pragma once

#include <cstdlib>
#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "process.hpp"

struct Case {
    const char *name;
    std::string input;
    std::string expected;
    std::string err = {};
};

// Shows the case by name in test listings rather than as raw bytes.
inline void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

inline std::string case_name(const Case &c)
{
    return c.name;
}

// Runs the program on the case's input through a pipe: the output must be
// exactly the expected bytes, standard error the expected text, and the
// exit status 0.
inline void expect_exact(const std::string &program, const Case &c)
{
    testing_process::result r = testing_process::run(program, c.input);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
}

// The same with the input in a regular file.
inline void expect_exact_from_file(const std::string &program, const Case &c)
{
    char name[] = "/tmp/consoletools-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    bool written =
        write(fd, c.input.data(), c.input.size()) == static_cast<ssize_t>(c.input.size());
    close(fd);
    testing_process::options o;
    o.in = testing_process::in_kind::file;
    o.in_path = name;
    testing_process::result r = testing_process::run(program, "", o);
    unlink(name);
    ASSERT_TRUE(written);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
}
