// A table of a program's vector kernels and its portable twin, for
// value-parameterized tests: each kernel runs only where the processor has
// what it needs, and is skipped, by name, elsewhere.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "process.hpp"

template <typename Function> struct Kernel {
    const char *name; // as in the fixed build's file name
    Function run;
    bool supported;
};

template <typename Function> void PrintTo(const Kernel<Function> &k, std::ostream *os)
{
    *os << k.name;
}

template <typename Function> class KernelTest : public ::testing::TestWithParam<Kernel<Function>> {
  protected:
    void SetUp() override
    {
        if (!this->GetParam().supported)
            GTEST_SKIP() << this->GetParam().name << " is not supported by this processor";
    }
};

// How the test build of a program (BY_NAME_PATH) is told which kernel to
// run: the installed programs take no such word.
inline testing_process::options with_kernel(const std::string &name)
{
    testing_process::options o;
    o.env = {"CONSOLETOOLS_KERNEL=" + name};
    return o;
}
