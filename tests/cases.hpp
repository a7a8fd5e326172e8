// A table row for byte-exact end-to-end cases: a readable name, the bytes
// fed to standard input and the bytes expected on standard output.
#pragma once

#include <ostream>
#include <string>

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
