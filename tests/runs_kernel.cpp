// Exits 0 when this processor runs the program's build with its kernel fixed
// to the number given (PROGRAM_KERNEL=N), 1 when it does not, 2 on a bad
// argument. Scripts ask here rather than read the processor's features
// themselves, so that the lists inside the program are the only ones.
#include <charconv>
#include <string_view>

int program_main(int argc, char **argv); // the program's main, renamed below
#define main program_main
#include PROGRAM_SOURCE // NOLINT(bugprone-suspicious-include): asked from within
#undef main

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::string_view arg = argv[1];
    int kernel = 0;
    auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), kernel);
    if (error != std::errc{} || end != arg.data() + arg.size() || kernel < 1)
        return 2;
    return kernel_runs_here(kernel) ? 0 : 1;
}
