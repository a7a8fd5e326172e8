// Fuzzes divspan on its standard input: its number reader against a plain
// model, then the whole program. Long ranges are slow by design (every value
// is divided by every integer up to its square root), so the program runs
// only on inputs of at most 200 cases whose ranges cost at most 2,000,000
// trial divisions in all.
#define main divspan_main
#include PROGRAM_SOURCE
#undef main

#include <cmath>

#include "stdin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::int64_t> t = fuzzing::tokens(data, size);

    fuzzing::feed_stdin(data, size);
    static input in;
    static output out;
    in = input{};
    out = output{};
    std::vector<std::int64_t> got;
    for (std::int32_t v = 0; read_int(&in, &out, &v);)
        got.push_back(v);
    if (got != t || in.error != 0)
        fuzzing::expect_same(std::to_string(got.size()) + " numbers",
                             std::to_string(t.size()) + " numbers", "read_int");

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
    fuzzing::run_main(divspan_main);
    return 0;
}
