// The one feature check that every program's choice of kernel rests on,
// against what the processor itself reports: on x86 the flags of
// /proc/cpuinfo, on ARM64 the bits of the auxiliary vector, by their numbers
// in the kernel's ABI. A wrong answer there would only pick another exact
// kernel, which no output shows; here it fails.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/auxv.h>
#endif

// What the program would say on standard error, kept for the test to read.
namespace {
std::string said;
void message(const char *text)
{
    said += std::string(text) + "\n";
}
} // namespace
#define KERNEL_BY_NAME
#include "../common/kernels.hpp"

namespace {

#if KERNELS_X86
// Each feature's name in the flags of /proc/cpuinfo.
const std::map<std::string, std::string> reported_as = {{"popcnt", "popcnt"},
                                                        {"sse4.1", "sse4_1"},
                                                        {"sse4.2", "sse4_2"},
                                                        {"pclmul", "pclmulqdq"},
                                                        {"bmi2", "bmi2"},
                                                        {"fma", "fma"},
                                                        {"avx2", "avx2"},
                                                        {"avx512f", "avx512f"},
                                                        {"avx512bw", "avx512bw"},
                                                        {"avx512vl", "avx512vl"},
                                                        {"avx512vbmi", "avx512vbmi"},
                                                        {"avx512vbmi2", "avx512_vbmi2"},
                                                        {"avx512bitalg", "avx512_bitalg"}};

std::set<std::string> cpuinfo_flags()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::set<std::string> flags;
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string w; words >> w;)
            flags.insert(w);
        break;
    }
    return flags;
}

TEST(Features, EachAsTheProcessorReportsIt)
{
    const std::set<std::string> flags = cpuinfo_flags();
    if (flags.empty())
        GTEST_SKIP() << "no flags in /proc/cpuinfo";
    int known = 0;
    each_feature([&](const feature &f) {
        known++;
        const auto name = std::string(f.name);
        ASSERT_EQ(reported_as.count(name), 1u) << name << " has no /proc/cpuinfo flag here";
        EXPECT_EQ(f.present, flags.count(reported_as.at(name)) == 1) << name;
        EXPECT_EQ(has_feature(name), f.present) << name;
    });
    EXPECT_EQ(known, static_cast<int>(reported_as.size()));
}
#elif KERNELS_ARM64 && defined(__linux__)
// Each feature's bit in the auxiliary vector: (AT_HWCAP or AT_HWCAP2, bit).
const std::map<std::string, std::pair<unsigned long, int>> reported_as = {
    {"pmull", {AT_HWCAP, 4}},
    {"dotprod", {AT_HWCAP, 20}},
    {"sve", {AT_HWCAP, 22}},
    {"sve2", {AT_HWCAP2, 1}}};

TEST(Features, EachAsTheProcessorReportsIt)
{
    int known = 0;
    each_feature([&](const feature &f) {
        known++;
        const auto name = std::string(f.name);
        ASSERT_EQ(reported_as.count(name), 1u) << name << " has no HWCAP bit here";
        const auto [word, bit] = reported_as.at(name);
        EXPECT_EQ(f.present, ((getauxval(word) >> bit) & 1) != 0) << name;
        EXPECT_EQ(has_feature(name), f.present) << name;
    });
    EXPECT_EQ(known, static_cast<int>(reported_as.size()));
}
#endif

// A list holds when each of its names is present; a name not known, a
// misspelt or empty one among them, never does.
TEST(Features, ListNeedsEveryNameKnownAndPresent)
{
    EXPECT_TRUE(cpu_has(""));
    for (const char *list : {"nosuchfeature", "avx", "avx512", "popcnt,", ",popcnt", "POPCNT",
                             " popcnt", "popcntx", "avx2,,popcnt", "pmull,", "neon"})
        EXPECT_FALSE(cpu_has(list)) << '"' << list << '"';
    each_feature([](const feature &f) {
        const std::string name(f.name);
        EXPECT_EQ(cpu_has(name), f.present) << name;
        EXPECT_EQ(cpu_has(name + "," + name), f.present) << name;
        EXPECT_FALSE(cpu_has(name + ",nosuchfeature")) << name;
        EXPECT_FALSE(cpu_has("nosuchfeature," + name)) << name;
    });
}

// A table of kernels as a program has one: the first needs a feature no
// processor has, the last runs anywhere.
int unreachable(int x)
{
    return x + 1;
}
int everywhere(int x)
{
    return x;
}
constexpr kernel_entry<int (*)(int)> table[] = {{"wants", "nosuchfeature", unreachable},
                                                {"portable", "", everywhere}};

// The choice passes over what the processor lacks; a test build told a
// kernel by name takes it, and refuses it, with its reason, where the
// processor lacks it or the table has no such name.
TEST(Features, ChoiceAndRefusal)
{
    unsetenv("CONSOLETOOLS_KERNEL");
    EXPECT_STREQ(kernel_name<table>(), "portable");
    EXPECT_EQ(chosen_kernel<table>().run(1), 1);
    EXPECT_FALSE(kernel_refused<table>());
    EXPECT_TRUE(runs_here(table, "portable"));
    EXPECT_FALSE(runs_here(table, "wants"));
    EXPECT_FALSE(runs_here(table, "nosuchkernel"));
    EXPECT_EQ(kernel_index(table, "nosuchkernel"), std::size(table));
    const struct {
        const char *asked;
        const char *name;
        bool refused;
        const char *why;
    } rows[] = {
        {"portable", "portable", false, ""},
        {"wants", "wants", true, "processor lacks a feature this build needs\n"},
        {"nosuchkernel", "portable", true, "CONSOLETOOLS_KERNEL names no kernel of this build\n"},
    };
    for (const auto &row : rows) {
        setenv("CONSOLETOOLS_KERNEL", row.asked, 1);
        said.clear();
        EXPECT_STREQ(kernel_asked(), row.asked);
        EXPECT_STREQ(kernel_name<table>(), row.name) << row.asked;
        EXPECT_EQ(kernel_refused<table>(), row.refused) << row.asked;
        EXPECT_EQ(said, row.why) << row.asked;
    }
    unsetenv("CONSOLETOOLS_KERNEL");
    EXPECT_EQ(kernel_asked(), nullptr);
}

} // namespace
