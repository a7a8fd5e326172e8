// The programs' answers as they must appear on standard output, for building
// expected bytes in tests.
#pragma once

#include <cstdint>
#include <string>

inline std::string divspan_line(std::uint64_t lo, std::uint64_t hi, std::uint64_t value,
                                std::int64_t count)
{
    return "Between " + std::to_string(lo) + " and " + std::to_string(hi) + ", " +
           std::to_string(value) + " has a maximum of " + std::to_string(count) + " divisors.\n";
}

inline std::string swapcount_line(std::int64_t swaps)
{
    return "Optimal train swapping takes " + std::to_string(swaps) + " swaps.\n";
}

// halfsquares' rows for 2, 4, 6 and 8 digits, each with its final line feed.
inline const std::string halfsquares_row2 = "00\n01\n81\n";
inline const std::string halfsquares_row4 = "0000\n0001\n2025\n3025\n9801\n";
inline const std::string halfsquares_row6 = "000000\n000001\n088209\n494209\n998001\n";
inline const std::string halfsquares_row8 = "00000000\n00000001\n04941729\n07441984\n"
                                            "24502500\n25502500\n52881984\n60481729\n99980001\n";
