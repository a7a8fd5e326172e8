// Fuzzes quotepair, built with one pairing kernel, against a byte-at-a-time
// model of the pairing.
#define main quotepair_main
#include PROGRAM_SOURCE
#undef main

#include "stdin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string expected;
    bool open = true;
    for (std::size_t i = 0; i < size; i++) {
        if (data[i] == '"') {
            expected += open ? "``" : "''";
            open = !open;
        } else {
            expected += static_cast<char>(data[i]);
        }
    }
    fuzzing::feed_stdin(data, size);
    fuzzing::run_main(quotepair_main);
    fuzzing::expect_same(fuzzing::output(), expected, "quotepair's output");
    return 0;
}
