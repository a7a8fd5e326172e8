// Fuzzes swapcount against a model of its cases built on a plain reading of
// the numbers and on bubble, the sort whose exchanges are counted. Each
// announced case sorts the values kept so far, so only inputs announcing at
// most 1,000 cases are let through.
#define main swapcount_main
#include PROGRAM_SOURCE
#undef main

#include <algorithm>

#include "stdin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::int64_t> t = fuzzing::tokens(data, size);
    if (!t.empty() && t[0] > 1000)
        return -1;

    // The train keeps its sorted values from case to case; a value not read
    // leaves its slot as it was, and slots never filled are not counted.
    std::string expected;
    std::vector<std::int32_t> train;
    std::int64_t length = 0;
    std::size_t k = 1;
    for (std::int64_t c = t.empty() ? 0 : t[0]; c > 0; c--) {
        if (k < t.size())
            length = t[k++];
        for (std::int64_t j = 0; j < length && k < t.size(); j++) {
            auto v = static_cast<std::int32_t>(t[k++]);
            if (static_cast<std::size_t>(j) < train.size())
                train[static_cast<std::size_t>(j)] = v;
            else
                train.push_back(v);
        }
        auto count = static_cast<std::int32_t>(
            length > 0 ? std::min<std::int64_t>(length, static_cast<std::int64_t>(train.size()))
                       : 0);
        expected += "Optimal train swapping takes " + std::to_string(bubble(train.data(), count)) +
                    " swaps.\n";
    }
    fuzzing::feed_stdin(data, size);
    fuzzing::run_main(swapcount_main);
    fuzzing::expect_same(fuzzing::output(), expected, "swapcount's output");
    return 0;
}
