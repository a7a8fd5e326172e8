// Fuzzes divspan on its standard input. Long ranges are slow by design (every
// value is divided by every integer up to its square root), so this harness
// lets through only inputs of at most 200 cases whose ranges cost at most
// 2,000,000 trial divisions in all; everything else is still read the same.
#define main divspan_main
#include PROGRAM_SOURCE
#undef main

#include <cmath>

#include "stdin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::int64_t> t = fuzzing::tokens(data, size);
    std::int64_t cases = t.empty() ? 0 : t[0];
    if (cases > 200)
        return -1;
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    double cost = 0;
    for (std::int64_t c = 0, k = 1; c < cases; c++) {
        if (k < static_cast<std::int64_t>(t.size()))
            lo = static_cast<std::uint32_t>(t[static_cast<std::size_t>(k++)]);
        if (k < static_cast<std::int64_t>(t.size()))
            hi = static_cast<std::uint32_t>(t[static_cast<std::size_t>(k++)]);
        if (lo <= hi && hi <= 2147483647u)
            cost += (double(hi) - lo + 1) * (std::sqrt(double(hi)) + 1);
    }
    if (cost > 2e6)
        return -1;
    fuzzing::feed_stdin(data, size);
    divspan_main();
    return 0;
}
