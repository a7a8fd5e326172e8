// divspan compiled once for its tests, behind divspan_probe.hpp.
#include "divspan_probe.hpp"

// With main renamed for the include, the program's own main is compiled as divspan_main, so it
// cannot clash with the test binary's main.
int divspan_main(int argc, char **argv); // the program's main, renamed below
#define main divspan_main
#include "../divspan/divspan.cpp" // NOLINT(bugprone-suspicious-include): probed from within
#undef main

namespace divspan_probe {

// Copies each entry of the program's table, in its order, into the probe's own entry type, so
// tests need none of the program's types.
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

std::int32_t find_div(std::int32_t n)
{
    return ::find_div(n);
}

std::uint32_t isqrt(std::uint32_t n)
{
    return ::isqrt(n);
}

// The first four arguments are brace-initialised into the program's description of the block read.
void tell_unread(const char *bytes, std::size_t len, std::uint64_t before, bool ended,
                 std::size_t pos, int sign)
{
    ::tell_unread({bytes, len, before, ended}, pos, sign);
}

// Each value fills all four lanes; only lane 0's mask is read, and any nonzero bit there means i
// divides.
bool divides_neon([[maybe_unused]] float high, [[maybe_unused]] float low, [[maybe_unused]] float i)
{
#if KERNELS_ARM64
    return vgetq_lane_u32(::divides_neon(vdupq_n_f32(high), vdupq_n_f32(low), vdupq_n_f32(i)), 0) !=
           0;
#else
    return false;
#endif
}

} // namespace divspan_probe
