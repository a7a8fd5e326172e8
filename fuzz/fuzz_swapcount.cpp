// Fuzzes swapcount on its standard input. Each announced case prints a line
// and sorts the values kept so far, so this harness lets through only inputs
// announcing at most 1,000 cases; everything else is read the same.
#define main swapcount_main
#include PROGRAM_SOURCE
#undef main

#include "stdin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::int64_t> t = fuzzing::tokens(data, size);
    if (!t.empty() && t[0] > 1000)
        return -1;
    fuzzing::feed_stdin(data, size);
    swapcount_main();
    return 0;
}
