// What divspan's tests reach inside the program: its functions and its
// kernel table, in types of their own. divspan_probe.cpp compiles the
// program once, with main renamed, behind these declarations, so that a
// change to the program rebuilds that one object and not the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace divspan_probe {

using kernel = std::int32_t (*)(std::uint32_t n, std::uint32_t s);

struct kernel_entry {
    const char *name;
    const char *features;
    kernel run;
};

// The program's kernel table, fastest first, and the entry it runs here.
std::vector<kernel_entry> kernel_table();
kernel_entry chosen_kernel();
const char *kernel_name();
bool cpu_has(std::string_view features);
bool kernel_runs_here(std::string_view name);

std::int32_t find_div(std::int32_t n);
std::uint32_t isqrt(std::uint32_t n);

// The warning for a token that is not a number, at pos of a block of len
// bytes read after `before` others from standard input.
void tell_unread(const char *bytes, std::size_t len, std::uint64_t before, bool ended,
                 std::size_t pos, int sign);

// The NEON kernel's test of one i: whether i divides high + low, n split
// into its nearest float and the rest. False where there is no NEON kernel.
bool divides_neon(float high, float low, float i);

} // namespace divspan_probe
