// swapcount's expected output for the leading integer tokens of its input, by
// a model of its train: slots keep their values from case to case, a value
// that is not read leaves its slot as it was, slots never filled are not
// counted, and a case sorts the slots it counts. count(values) gives one
// sequence's count: the quadratic model in the tests, bubble in the fuzzing.
// bubble is the count's definition: the exchanges a bubble sort makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "answers.hpp"

// Sorts values[0..count) ascending in place by bubble sort, stopping after a
// pass without exchanges, and returns the number of exchanges made.
inline std::int64_t bubble(std::int32_t *values, std::int32_t count)
{
    std::int64_t exchanges = 0;
    bool swapped = true;
    for (std::int32_t i = 0; i < count - 1 && swapped; i++) {
        swapped = false;
        for (std::int32_t j = 0; j < count - i - 1; j++) {
            if (values[j] > values[j + 1]) {
                std::swap(values[j], values[j + 1]);
                swapped = true;
                exchanges++;
            }
        }
    }
    return exchanges;
}

template <typename Count>
std::string swapcount_model(const std::vector<std::int64_t> &tokens, Count count)
{
    std::string expected;
    std::vector<std::int32_t> train;
    std::int64_t length = 0;
    std::size_t next = 1;
    for (std::int64_t c = tokens.empty() ? 0 : tokens[0]; c > 0; c--) {
        if (next < tokens.size())
            length = tokens[next++];
        for (std::int64_t j = 0; j < length && next < tokens.size(); j++) {
            auto v = static_cast<std::int32_t>(tokens[next++]);
            if (static_cast<std::size_t>(j) < train.size())
                train[static_cast<std::size_t>(j)] = v;
            else
                train.push_back(v);
        }
        auto n = static_cast<std::ptrdiff_t>(
            length > 0 ? std::min<std::int64_t>(length, static_cast<std::int64_t>(train.size()))
                       : 0);
        std::vector<std::int32_t> part(train.begin(), train.begin() + n);
        expected += swapcount_line(count(part));
        std::sort(train.begin(), train.begin() + n);
    }
    return expected;
}
