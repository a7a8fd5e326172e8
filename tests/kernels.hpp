// A table of a program's vector kernels and its portable twin, for
// value-parameterized tests: each kernel runs only where the processor has
// what it needs, and is skipped, by name, elsewhere.
#pragma once

#include <ostream>

#include <gtest/gtest.h>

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
