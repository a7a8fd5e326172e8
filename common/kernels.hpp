// How a program with vector kernels picks one: the architecture it is built
// for, the processor features it checks, and its kernel table.
//
// A program names its kernels once, in a table `kernel_table` of entries
// that each have a `name` and the comma-separated `features` they are
// compiled for (in the target attribute's spelling on x86; on ARM64 ""
// for NEON, which is always there, or extensions such as "pmull"), fastest
// first, `portable` last. An entry of one architecture is wrapped in
// ON_X86(...) or ON_ARM64(...). Everything else takes the names from the
// table: the choice at run time (the first entry this processor runs), the
// name --version reports, the build that fixes a kernel, and the tests.
//
// Include after console.hpp. The program defines KERNEL_FIXED to a name before including this
// header to fix its kernel at build time (its build macro, -DDIVSPAN_KERNEL=avx2, becomes
// KERNEL_FIXED); a name not in this architecture's table does not compile. A test build may define
// KERNEL_BY_NAME instead: it then runs the kernel named by the environment variable
// CONSOLETOOLS_KERNEL, so that one build serves every kernel's end-to-end tests. Installed programs
// are built with neither and read no environment.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KERNELS_X86 1
#include <immintrin.h>
#else
#define KERNELS_X86 0
#endif
// The NEON kernels take their bytes and lanes in little-endian order.
#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KERNELS_ARM64 1
#include <arm_neon.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#else
#define KERNELS_ARM64 0
#endif

// The entries of another architecture are left out of the table.
#if KERNELS_X86
#define ON_X86(...) __VA_ARGS__,
#else
#define ON_X86(...)
#endif
#if KERNELS_ARM64
#define ON_ARM64(...) __VA_ARGS__,
#else
#define ON_ARM64(...)
#endif

#define KERNELS_STRING(x) KERNELS_NAME(x)
#define KERNELS_NAME(x) #x

namespace {

// A processor feature a kernel may name, and whether this processor has it.
struct feature {
    std::string_view name;
    bool present;
};

// Every feature any kernel names, each with this processor's answer; a
// kernel that needs a feature not listed here is never chosen. On x86 the
// compiler asks the processor (__builtin_cpu_supports takes only a literal
// name); on ARM64 the kernel tells, through the auxiliary vector.
template <typename Visit> void each_feature(Visit visit)
{
#if KERNELS_X86
    __builtin_cpu_init();
    const feature known[] = {
        {"popcnt", __builtin_cpu_supports("popcnt") != 0},
        {"sse4.1", __builtin_cpu_supports("sse4.1") != 0},
        {"sse4.2", __builtin_cpu_supports("sse4.2") != 0},
        {"pclmul", __builtin_cpu_supports("pclmul") != 0},
        {"bmi2", __builtin_cpu_supports("bmi2") != 0},
        {"fma", __builtin_cpu_supports("fma") != 0},
        {"avx2", __builtin_cpu_supports("avx2") != 0},
        {"avx512f", __builtin_cpu_supports("avx512f") != 0},
        {"avx512bw", __builtin_cpu_supports("avx512bw") != 0},
        {"avx512vl", __builtin_cpu_supports("avx512vl") != 0},
        {"avx512vbmi", __builtin_cpu_supports("avx512vbmi") != 0},
        {"avx512vbmi2", __builtin_cpu_supports("avx512vbmi2") != 0},
        {"avx512bitalg", __builtin_cpu_supports("avx512bitalg") != 0},
    };
#elif KERNELS_ARM64 && defined(__linux__)
    const unsigned long hwcap = getauxval(AT_HWCAP);
    const feature known[] = {
        {"pmull", (hwcap & HWCAP_PMULL) != 0},
        {"dotprod", (hwcap & HWCAP_ASIMDDP) != 0},
        {"sve", (hwcap & HWCAP_SVE) != 0},
        {"sve2", (getauxval(AT_HWCAP2) & HWCAP2_SVE2) != 0},
    };
#else
    const feature known[] = {{"", false}};
#endif
    for (const feature &f : known)
        if (!f.name.empty())
            visit(f);
}

// True when this processor has the feature; false for a name not known.
bool has_feature(std::string_view name)
{
    bool present = false;
    each_feature([&](const feature &f) { present = present || (f.name == name && f.present); });
    return present;
}

// True when this processor has every feature of the comma-separated list.
bool cpu_has(std::string_view features)
{
    if (features.empty())
        return true;
    // No substr: its out-of-range throw would link the C++ runtime library
    // into a program that needs nothing else of it.
    for (;;) {
        const std::size_t comma = std::min(features.find(','), features.size());
        if (!has_feature({features.data(), comma}))
            return false;
        if (comma == features.size())
            return true;
        features.remove_prefix(comma + 1);
    }
}

// A kernel: its name, the processor features it is compiled for, and the
// function (for swapcount, a set of functions).
template <typename Function> struct kernel_entry {
    const char *name;
    const char *features;
    Function run;
};

// The index of the entry of that name, or the table's size when none.
template <typename Entry, std::size_t N>
constexpr std::size_t kernel_index(const Entry (&table)[N], std::string_view name)
{
    std::size_t i = 0;
    while (i < N && name != table[i].name)
        i++;
    return i;
}

// True when this processor runs the kernel of that name; false for a name
// not in the table.
template <typename Entry, std::size_t N>
bool runs_here(const Entry (&table)[N], std::string_view name)
{
    const std::size_t i = kernel_index(table, name);
    return i < N && cpu_has(table[i].features);
}

// The name a test build is told to run, or nullptr when it is told none.
const char *kernel_asked()
{
#if defined(KERNEL_BY_NAME) && !defined(KERNEL_FIXED)
    return std::getenv("CONSOLETOOLS_KERNEL");
#else
    return nullptr;
#endif
}

// The entry this run uses: the one the build fixes, the one a test build is
// told by name, or the first this processor runs. A name not in the table
// gives the last, which main never runs (kernel_refused).
template <const auto &table> const auto &chosen_kernel()
{
    constexpr std::size_t n = std::size(table);
#if defined(KERNEL_FIXED)
    constexpr std::size_t fixed = kernel_index(table, KERNELS_STRING(KERNEL_FIXED));
    static_assert(fixed < n, "the fixed kernel is not in this architecture's kernel table");
    return table[fixed];
#else
    if (const char *name = kernel_asked(); name != nullptr)
        return table[std::min(kernel_index(table, name), n - 1)];
    for (const auto &k : table)
        if (cpu_has(k.features))
            return k;
    return table[n - 1];
#endif
}

// The name of the kernel this run uses, for --version.
template <const auto &table> const char *kernel_name()
{
    return chosen_kernel<table>().name;
}

// True, once said why, when this build cannot run its kernel here: a fixed
// kernel (or one a test build is told) that needs a feature this processor
// lacks would die of an illegal instruction, or worse, answer wrongly.
template <const auto &table> bool kernel_refused()
{
    if (const char *name = kernel_asked();
        name != nullptr && kernel_index(table, name) == std::size(table)) {
        message("CONSOLETOOLS_KERNEL names no kernel of this build");
        return true;
    }
    if (!cpu_has(chosen_kernel<table>().features)) {
        message("processor lacks a feature this build needs");
        return true;
    }
    return false;
}

} // namespace
