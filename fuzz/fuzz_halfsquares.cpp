// Fuzzes halfsquares on its standard input: the answers must be the table's
// rows for exactly the numbers a plain model reads, those from 0 to 8.
#define main halfsquares_main
#include PROGRAM_SOURCE
#undef main

#include "stdin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string expected;
    for (std::int64_t n : fuzzing::tokens(data, size))
        if (n >= 0 && n <= 8)
            expected += std::string(square_table[n]) + "\n";
    fuzzing::feed_stdin(data, size);
    fuzzing::run_main(halfsquares_main);
    fuzzing::expect_same(fuzzing::output(), expected, "halfsquares' output");
    return 0;
}
