// Asks the program's own kernel table. With --list, prints this build's
// kernel names, one a line, fastest first; with a NAME, exits 0 when this
// processor runs the build that fixes kernel NAME, 1 when it does not, and 2
// when NAME is not in the table (or on a bad argument). The build, the
// scripts and the tests ask here rather than keep lists or read the
// processor's features themselves, so that the table inside the program is
// the only one.
#include <cstdio>
#include <string_view>

int program_main(int argc, char **argv); // the program's main, renamed below
#define main program_main
#include PROGRAM_SOURCE // NOLINT(bugprone-suspicious-include): asked from within
#undef main

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const std::string_view arg = argv[1];
    if (arg == "--list") {
        for (const auto &k : kernel_table)
            std::printf("%s\n", k.name);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (kernel_index(kernel_table, arg) == std::size(kernel_table))
        return 2;
    return runs_here(kernel_table, arg) ? 0 : 1;
}
