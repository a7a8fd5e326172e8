// Fuzzes halfsquares on its standard input, with no bound: its cost follows the
// input's length.
#define main halfsquares_main
#include PROGRAM_SOURCE
#undef main

#include "stdin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzing::feed_stdin(data, size);
    halfsquares_main();
    return 0;
}
