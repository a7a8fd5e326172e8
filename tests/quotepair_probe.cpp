// quotepair compiled once for its tests, behind quotepair_probe.hpp.
#include "quotepair_probe.hpp"

int quotepair_main(int argc, char **argv); // the program's main, renamed below
#define main quotepair_main
#include "../quotepair/quotepair.cpp" // NOLINT(bugprone-suspicious-include): probed from within
#undef main

namespace quotepair_probe {

std::vector<kernel_entry> kernel_table()
{
    std::vector<kernel_entry> table;
    for (const auto &e : ::kernel_table)
        table.push_back({e.name, e.features, e.run});
    return table;
}

kernel_entry chosen_kernel()
{
    const auto &e = ::chosen_kernel<::kernel_table>();
    return {e.name, e.features, e.run};
}

const char *kernel_name()
{
    return ::kernel_name<::kernel_table>();
}

bool cpu_has(std::string_view features)
{
    return ::cpu_has(features);
}

bool kernel_runs_here(std::string_view name)
{
    return runs_here(::kernel_table, name);
}

} // namespace quotepair_probe
