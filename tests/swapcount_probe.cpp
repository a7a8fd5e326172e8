// swapcount compiled once for its tests, behind swapcount_probe.hpp.
#include "swapcount_probe.hpp"

// Defining main as swapcount_main makes the included program's main compile under that name, so it
// cannot clash with the test binary's own main.
int swapcount_main(int argc, char **argv); // the program's main, renamed below
#define main swapcount_main
#include "../swapcount/swapcount.cpp" // NOLINT(bugprone-suspicious-include): probed from within
#undef main

namespace swapcount_probe {

namespace {

// Copies each pointer and the block size of the program's kernel set into the probe's struct field
// by field; program_kernels does the reverse before merge_runs.
kernels probed(const ::kernels &k)
{
    return {k.scan, {k.rank.sort, k.rank.count, k.rank.block}, k.split, k.merge};
}

::kernels program_kernels(const kernels &k)
{
    return {k.scan, {k.rank.sort, k.rank.count, k.rank.block}, k.split, k.merge};
}

} // namespace

std::vector<kernel_entry> kernel_table()
{
    std::vector<kernel_entry> table;
    // Entries keep the program's table order, so the test that checks which set is chosen can look
    // for the first set that runs here.
    for (const auto &e : ::kernel_table)
        table.push_back({e.name, e.features, probed(e.run)});
    return table;
}

split_kernel portable_split()
{
    return ::split_portable;
}

kernels pick_kernels()
{
    return probed(::pick_kernels());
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

const std::size_t rank_limit = ::rank_limit;
const std::size_t scan_room = ::scan_room;
const std::size_t ahead_size = ::ahead_size;
const std::size_t block_size = ::block_size;

std::int64_t merge_runs(std::int32_t *values, std::size_t n, std::int32_t *scratch,
                        std::size_t *run_start, const kernels &k)
{
    return ::merge_runs(values, n, scratch, run_start, program_kernels(k));
}

std::vector<std::int32_t> read_all(const std::string &text, const std::vector<std::size_t> &batches,
                                   scanner scan)
{
    const int fd = memfd_create("input", 0);
    // If the in-memory file cannot be made or the whole text is not written, the result is an
    // empty vector.
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return {};
    // The write leaves the offset at the end of the text, so the file is rewound before it becomes
    // standard input.
    lseek(fd, 0, SEEK_SET);
    const int saved = dup(STDIN_FILENO);
    dup2(fd, STDIN_FILENO);
    close(fd);
    // The reader's state is static but reset on each call, so one call never sees what an earlier
    // call buffered.
    static input in;
    static output out;
    in = input{};
    out = output{};
    std::vector<std::int32_t> got;
    // Batch sizes are taken in turn: with {1, 64}, reads of 1, 64, 1 and so on follow, until the
    // first read returns fewer numbers than it asked for.
    for (std::size_t k = 0;; k++) {
        const std::size_t batch = batches[k % batches.size()];
        std::vector<std::int32_t> chunk(batch);
        const std::size_t n = read_ints(&in, &out, chunk.data(), batch, scan);
        got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < batch)
            break;
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
    return got;
}

} // namespace swapcount_probe
