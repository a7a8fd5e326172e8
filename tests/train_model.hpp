// swapcount's expected output for the leading integer tokens of its input, by
// a model of its train: slots keep their values from case to case, a value
// that is not read leaves its slot as it was, slots never filled are not
// counted, and a case sorts the slots it counts. count(values) gives one
// sequence's count: the quadratic model in the tests, bubble in the fuzzing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "answers.hpp"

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
