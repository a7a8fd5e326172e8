// Writes the benchmark inputs and, beside each, the output it must give,
// computed here by methods that share nothing with the programs.
//
// Usage: bench_gen DIR

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fenwick.hpp"

namespace {

std::string dir;

void save(const std::string &name, const std::string &text)
{
    std::ofstream f(dir + "/" + name, std::ios::binary);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!f) {
        std::cerr << "bench_gen: cannot write " << dir << "/" << name << "\n";
        std::exit(1);
    }
}

// divspan: a range of a few thousand values near 10^9, answered by
// factorising each value over the primes.
std::int64_t divisors(std::uint32_t n)
{
    std::int64_t count = 1;
    for (std::uint32_t p = 2; std::uint64_t{p} * p <= n; p++) {
        int e = 0;
        while (n % p == 0) {
            n /= p;
            e++;
        }
        count *= e + 1;
    }
    return n > 1 ? count * 2 : count;
}

void divspan()
{
    const std::uint32_t lo = 1000000000;
    const std::uint32_t hi = lo + 3999;
    std::uint32_t best = 0;
    std::int64_t most = 0;
    std::uint64_t tests = 0;
    for (std::uint32_t v = lo; v <= hi; v++) {
        std::int64_t d = divisors(v);
        if (d > most) {
            most = d;
            best = v;
        }
        std::uint32_t s = 0;
        while (std::uint64_t{s + 1} * (s + 1) <= v)
            s++;
        tests += s - 1;
    }
    save("divspan.in", "1\n" + std::to_string(lo) + " " + std::to_string(hi) + "\n");
    save("divspan.expected", "Between " + std::to_string(lo) + " and " + std::to_string(hi) + ", " +
                                 std::to_string(best) + " has a maximum of " +
                                 std::to_string(most) + " divisors.\n");
    save("divspan.tests", std::to_string(tests) + "\n");
}

// quotepair: 100 MB of words, without quotes and with one quote in every
// 15 to 20 bytes.
void quotepair(const char *name, bool dense)
{
    static const char *words[] = {"the", "quick", "brown", "fox",    "jumps",  "over",
                                  "a",   "lazy",  "dog",   "while",  "people", "said",
                                  "it",  "was",   "fine",  "enough", "for",    "now"};
    std::mt19937 rng(dense ? 2 : 1);
    std::string text;
    text.reserve(100'000'100);
    int column = 0;
    while (text.size() < 100'000'000) {
        std::string w = words[rng() % std::size(words)];
        if (dense && rng() % 7 < 2) {
            if (rng() % 2)
                w.insert(0, 1, '"');
            else
                w += '"';
        }
        text += w;
        column += static_cast<int>(w.size()) + 1;
        text += column > 70 ? '\n' : ' ';
        if (column > 70)
            column = 0;
    }
    std::string out;
    out.reserve(text.size() * 11 / 10);
    bool opening = true;
    for (char c : text) {
        if (c == '"') {
            out += opening ? "``" : "''";
            opening = !opening;
        } else {
            out += c;
        }
    }
    save(std::string(name) + ".in", text);
    save(std::string(name) + ".expected", out);
}

std::string swap_line(std::int64_t n)
{
    return "Optimal train swapping takes " + std::to_string(n) + " swaps.\n";
}

constexpr std::int32_t lowest = -2147483647 - 1;
constexpr std::int32_t highest = 2147483647;

// Values drawn at random from lowest_value to highest_value, seeded by the
// length and by how far the range falls short of all 32 bits: inputs alike
// in both have the same values, as swapcount_repeat has swapcount_long's.
// cases_announced > cases repeats the last case with no values left: the
// train is then sorted, and each repeat finds nothing out of order.
void swapcount(const char *name, int cases, int length, std::int32_t lowest_value = lowest,
               std::int32_t highest_value = highest, int cases_announced = 0)
{
    std::uint32_t span =
        static_cast<std::uint32_t>(highest_value) - static_cast<std::uint32_t>(lowest_value);
    std::mt19937 rng(static_cast<std::uint32_t>(length) + (0xffffffffU - span));
    std::uniform_int_distribution<std::int32_t> any(lowest_value, highest_value);
    std::string in = std::to_string(cases_announced > cases ? cases_announced : cases) + "\n";
    std::string expected;
    std::string numbers; // the same values one per line, for sort -n
    std::vector<std::int32_t> v(static_cast<std::size_t>(length));
    for (int c = 0; c < cases; c++) {
        in += std::to_string(length) + "\n";
        for (auto &x : v) {
            x = any(rng);
            in += std::to_string(x);
            in += ' ';
            numbers += std::to_string(x);
            numbers += '\n';
        }
        in += '\n';
        expected += swap_line(fenwick_pairs(v));
    }
    for (int c = cases; c < cases_announced; c++)
        expected += swap_line(0);
    save(std::string(name) + ".in", in);
    save(std::string(name) + ".expected", expected);
    if (cases_announced == 0)
        save(std::string(name) + ".numbers", numbers);
}

// swapcount on a million values whose order is already known: ascending,
// descending, and drawn from a handful of values. The counts come from the
// order itself, not from merging: none in ascending values; in descending
// ones every pair but those of equal values; and among few distinct values,
// for each value the earlier values above it, kept as a count per value.
void swapcount_ordered()
{
    constexpr std::size_t length = 1'000'000;
    std::mt19937 rng(5);
    std::uniform_int_distribution<std::int32_t> any(-2147483647 - 1, 2147483647);
    std::vector<std::int32_t> v(length);
    for (auto &x : v)
        x = any(rng);
    auto write = [](const char *name, const std::vector<std::int32_t> &values, std::int64_t swaps) {
        std::string in = "1\n" + std::to_string(values.size()) + "\n";
        for (std::int32_t x : values) {
            in += std::to_string(x);
            in += ' ';
        }
        in += '\n';
        save(std::string(name) + ".in", in);
        save(std::string(name) + ".expected", swap_line(swaps));
    };

    std::sort(v.begin(), v.end());
    write("swapcount_sorted", v, 0);

    std::reverse(v.begin(), v.end());
    auto n = static_cast<std::int64_t>(length);
    std::int64_t swaps = n * (n - 1) / 2;
    for (std::size_t i = 0, j = 0; i < length; i = j) {
        while (j < length && v[j] == v[i])
            j++;
        auto equal = static_cast<std::int64_t>(j - i);
        swaps -= equal * (equal - 1) / 2;
    }
    write("swapcount_reversed", v, swaps);

    // The extremes among them, so that the smallest and largest values meet
    // in the same runs.
    constexpr std::int32_t few[] = {-2147483647 - 1, -1000000, -1, 0, 1, 7, 65536, 2147483647};
    std::int64_t above[std::size(few)] = {}; // earlier values above few[k]
    swaps = 0;
    for (auto &x : v) {
        std::size_t k = rng() % std::size(few);
        x = few[k];
        swaps += above[k];
        for (std::size_t below = 0; below < k; below++)
            above[below]++;
    }
    write("swapcount_few", v, swaps);
}

// halfsquares: ten million random digit counts; each row found by trying
// every digit string of the length.
void halfsquares()
{
    std::string rows[9];
    for (int digits = 0; digits <= 8; digits++) {
        if (digits % 2 == 1 || digits == 0) {
            rows[digits] = digits == 7 ? "\n" : "0\n";
            continue;
        }
        std::uint64_t half = 1;
        for (int k = 0; k < digits / 2; k++)
            half *= 10;
        for (std::uint64_t v = 0; v < half * half; v++) {
            std::uint64_t sum = v / half + v % half;
            if (sum * sum == v) {
                std::string s = std::to_string(v);
                rows[digits] +=
                    std::string(static_cast<std::size_t>(digits) - s.size(), '0') + s + "\n";
            }
        }
    }
    std::mt19937 rng(4);
    std::string in;
    std::string expected;
    in.reserve(20'000'000);
    expected.reserve(180'000'000);
    for (int q = 0; q < 10'000'000; q++) {
        auto n = static_cast<std::size_t>(rng() % 9);
        in += std::to_string(n) + "\n";
        expected += rows[n];
    }
    save("halfsquares.in", in);
    save("halfsquares.expected", expected);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: bench_gen DIR\n";
        return 2;
    }
    dir = argv[1];
    divspan();
    quotepair("quotepair_plain", false);
    quotepair("quotepair_dense", true);
    swapcount("swapcount_long", 1, 1'000'000);
    swapcount("swapcount_short", 100'000, 49);
    swapcount("swapcount_repeat", 1, 1'000'000, lowest, highest, 201);
    swapcount("swapcount_narrow", 1, 1'000'000, 0, 1'000'000'000);
    swapcount_ordered();
    halfsquares();
    return 0;
}
