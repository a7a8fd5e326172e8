// What swapcount's tests reach inside the program: its kernel sets, the
// merge and the number reader, in types of their own. swapcount_probe.cpp
// compiles the program once, with main renamed and read blocks of 64 bytes,
// behind these declarations, so that a change to the program rebuilds that
// one object and not the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swapcount_probe {

// Reads up to n numbers from p, short of limit, into dest.
using scanner = const char *(*)(const char *p, const char *limit, std::int32_t *dest, std::size_t n,
                                std::size_t *got);
// Sorts v[0..n) and returns its count of pairs out of order, or only counts.
using rank_kernel = std::int64_t (*)(std::int32_t *v, std::size_t n);
// Splits values[0..n) stably at base + 2^31 into to, the lower values (lower
// of them) first; returns the pairs of an upper value before a lower one.
using split_kernel = std::int64_t (*)(const std::int32_t *values, std::size_t n, std::uint32_t base,
                                      std::size_t lower, std::int32_t *to);
// Merges two neighbouring ascending runs and counts the pairs across them;
// every value v of the runs lies in [base, base + 2^31).
using merge_kernel = std::int64_t (*)(const std::int32_t *from, std::size_t lo, std::size_t mid,
                                      std::size_t hi, std::int32_t *to, std::uint32_t base);

struct ranking {
    rank_kernel sort;
    rank_kernel count;
    std::size_t block;
};

struct kernels {
    scanner scan;
    ranking rank;
    split_kernel split;
    merge_kernel merge;
};

struct kernel_entry {
    const char *name;
    const char *features;
    kernels run;
};

// The portable split, the twin of the vector ones, whether or not a set
// here uses it.
split_kernel portable_split();

// The program's kernel sets, fastest first, and the set it runs here.
std::vector<kernel_entry> kernel_table();
kernels pick_kernels();
const char *kernel_name();
bool cpu_has(std::string_view features);
bool kernel_runs_here(std::string_view name);

extern const std::size_t rank_limit; // longer sequences are merged
extern const std::size_t scan_room;  // what a scanner may read past its limit
extern const std::size_t ahead_size; // numbers scanned ahead for short reads
extern const std::size_t block_size; // bytes per read: 64 in this build

// Sorts values[0..n) with the kernels given, run by run, and returns its
// count of pairs out of order; scratch holds n values, run_start n / block + 1.
std::int64_t merge_runs(std::int32_t *values, std::size_t n, std::int32_t *scratch,
                        std::size_t *run_start, const kernels &k);

// Every number of text, put on standard input, read by the program's reader
// batch after batch, the batch sizes taken in turn from batches.
std::vector<std::int32_t> read_all(const std::string &text, const std::vector<std::size_t> &batches,
                                   scanner scan);

} // namespace swapcount_probe
