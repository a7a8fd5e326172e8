// Fuzzes swapcount against the model of its train, fed by a plain reading of
// the numbers and counting with bubble, the sort whose exchanges are counted.
// Each announced case sorts the values kept so far, so only inputs announcing
// at most 1,000 cases are let through.
#define main swapcount_main
#include PROGRAM_SOURCE
#undef main

#include "stdin.hpp"
#include "train_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::int64_t> t = fuzzing::tokens(data, size);
    if (!t.empty() && t[0] > 1000)
        return -1;

    std::string expected = swapcount_model(t, [](std::vector<std::int32_t> v) {
        return bubble(v.data(), static_cast<std::int32_t>(v.size()));
    });
    fuzzing::feed_stdin(data, size);
    fuzzing::run_main(swapcount_main);
    fuzzing::expect_same(fuzzing::output(), expected, "swapcount's output");
    return 0;
}
