// A table row for byte-exact end-to-end cases: a readable name, the bytes
// fed to standard input and the bytes expected on standard output.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "process.hpp"

struct Case {
    const char *name;
    std::string input;
    std::string expected;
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

// Runs the program on the case's input: the output must be exactly the
// expected bytes, with nothing on standard error and exit status 0.
inline void expect_exact(const std::string &program, const Case &c)
{
    testing_process::result r = testing_process::run(program, c.input);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}
