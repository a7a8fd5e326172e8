// What quotepair's tests reach inside the program: its kernel table, in
// types of its own. quotepair_probe.cpp compiles the program once, with main
// renamed, behind these declarations, so that a change to the program
// rebuilds that one object and not the tests.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quotepair_probe {

using kernel = std::size_t (*)(const char *in, std::size_t n, char *out, bool *opening);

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

} // namespace quotepair_probe
