// Pairs of positions whose values stand in the wrong order, counted with a
// Fenwick tree over ranks: an independent check on the programs' merging,
// shared by the tests and the benchmark generator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::int64_t fenwick_pairs(const std::vector<std::int32_t> &v)
{
    std::vector<std::int32_t> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int64_t> tree(v.size() + 1, 0);
    std::int64_t pairs = 0;
    std::int64_t seen = 0;
    for (std::int32_t x : v) {
        // pairs += values seen that are above x: all seen less those <= x
        auto rank = static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), x) -
                                             sorted.begin());
        std::int64_t not_above = 0;
        for (std::size_t k = rank; k > 0; k -= k & (~k + 1))
            not_above += tree[k];
        pairs += seen - not_above;
        auto at = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), x) -
                                           sorted.begin()) +
                  1;
        for (std::size_t k = at; k < tree.size(); k += k & (~k + 1))
            tree[k]++;
        seen++;
    }
    return pairs;
}
