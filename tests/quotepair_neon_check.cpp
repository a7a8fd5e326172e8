// Checks quotepair's NEON kernels against a byte-at-a-time model, on an
// AArch64 processor or its emulator, outside the test suite (which needs
// GoogleTest built for the target):
//
//   aarch64-linux-gnu-g++ -std=c++20 -O2 -DPROGRAM_SOURCE='"quotepair/quotepair.cpp"'
//       tests/quotepair_neon_check.cpp -o quotepair_neon_check   (one line)
//   QEMU_CPU=max qemu-aarch64 -L /usr/aarch64-linux-gnu ./quotepair_neon_check
//
// Every length from 0 to 200 at several densities of quotes, both states of
// the alternation on entry, text cut into random pieces that carry the
// alternation from call to call, and a guard past the room the kernels may
// write into. The PMULL kernel runs only where the processor reports it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <sys/auxv.h>

int program_main(int argc, char **argv); // the program's main, renamed below
#define main program_main
#include PROGRAM_SOURCE // NOLINT(bugprone-suspicious-include): checked from within
#undef main
#include "../quotepair/quotepair_arm64.hpp"

namespace {

int failures = 0;

std::string model(const std::string &in, bool *opening)
{
    std::string out;
    for (char c : in) {
        if (c == '"') {
            out += *opening ? "``" : "''";
            *opening = !*opening;
        } else {
            out += c;
        }
    }
    return out;
}

using pair_kernel = std::size_t (*)(const char *, std::size_t, char *, bool *);

// Runs the kernel on the pieces of `in` cut at `cuts`, the alternation
// carried, and compares with the model.
void check(const char *name, pair_kernel kernel, const std::string &in, bool opening,
           const std::vector<std::size_t> &cuts)
{
    bool want_opening = opening;
    std::string want = model(in, &want_opening);
    std::string got;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); k++) {
        std::size_t to = k < cuts.size() ? cuts[k] : in.size();
        std::size_t n = to - from;
        const std::size_t room = 2 * n + 64;
        std::vector<char> out(room + 64, '\x5a');
        std::size_t len = kernel(in.data() + from, n, out.data(), &opening);
        bool guard_ok = true;
        for (std::size_t j = room; j < out.size(); j++)
            guard_ok = guard_ok && out[j] == '\x5a';
        if (!guard_ok || len > 2 * n) {
            if (++failures <= 20)
                std::printf("FAIL %s: wrote past its room (n=%zu)\n", name, n);
            return;
        }
        got.append(out.data(), len);
        from = to;
    }
    if (got != want || opening != want_opening) {
        if (++failures <= 20)
            std::printf("FAIL %s: length %zu, %zu pieces: output %s, state %s\n", name, in.size(),
                        cuts.size() + 1, got == want ? "same" : "differs",
                        opening == want_opening ? "same" : "differs");
    }
}

std::string text(std::mt19937 &gen, std::size_t length, int quote_percent)
{
    // Quotes, the pair bytes themselves, and any other byte.
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s;
    for (std::size_t k = 0; k < length; k++)
        s += percent(gen) < quote_percent ? '"' : static_cast<char>(byte(gen));
    return s;
}

void check_kernel(const char *name, pair_kernel kernel)
{
    std::mt19937 gen(2026);
    for (std::size_t length = 0; length <= 200; length++) {
        for (int percent : {0, 3, 30, 50, 90, 100}) {
            std::string in = text(gen, length, percent);
            check(name, kernel, in, true, {});
            check(name, kernel, in, false, {});
        }
        // Quotes only at the ends of 64-byte steps and of the whole.
        std::string edges(length, 'x');
        for (std::size_t k = 63; k < length; k += 64)
            edges[k] = '"';
        if (length > 0)
            edges[length - 1] = '"';
        check(name, kernel, edges, true, {});
    }
    // Longer text in random pieces: the alternation carried between calls.
    for (int round = 0; round < 300; round++) {
        std::uniform_int_distribution<std::size_t> size(0, 3000);
        std::string in = text(gen, size(gen), round % 4 == 0 ? 1 : 40);
        std::vector<std::size_t> cuts;
        std::uniform_int_distribution<std::size_t> at(0, in.size());
        for (int c = 0; c < round % 7; c++)
            cuts.push_back(at(gen));
        std::sort(cuts.begin(), cuts.end());
        check(name, kernel, in, true, cuts);
    }
}

} // namespace

int main()
{
    check_kernel("portable", pair_portable);
    check_kernel("neon", pair_neon);
    bool pmull = (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
    if (pmull)
        check_kernel("pmull", pair_pmull);
    std::printf("%s: %d failures (pmull %s)\n", failures ? "FAILED" : "ok", failures,
                pmull ? "checked" : "not on this processor");
    return failures ? 1 : 0;
}
