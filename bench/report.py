"""Prints the benchmark table from hyperfine's JSON results."""
import json
import os
import sys

results, tests_file = sys.argv[1], sys.argv[2]
tests = int(open(tests_file).read())


def medians(name):
    with open(os.path.join(results, name + ".json")) as f:
        return [r["median"] for r in json.load(f)["results"]]


def label(command):
    return command


rows = []  # (benchmark, program, program ms, anchor, anchor ms, ratio, goal, met)


def row(bench, program, t, anchor, ta, goal_text, met):
    rows.append((bench, program, f"{t * 1000:.1f}", anchor, f"{ta * 1000:.1f}",
                 f"{t / ta:.2f}", goal_text, "yes" if met else "NO"))


d = medians("divspan")
names = ["divspan (auto)", "divspan_avx512", "divspan_avx2", "divspan_scalar"]
if len(d) < 4:  # no AVX-512 on this processor
    names = ["divspan (auto)", "divspan_avx2", "divspan_scalar"][: len(d)]
scalar = d[-1]
for name, t in zip(names[:-1], d[:-1]):
    goal = 0.2 if "avx512" in name or (name.endswith("(auto)") and len(d) == 4) else 0.5
    row("divspan 4000 values near 1e9", name, t, "divspan_scalar", scalar,
        f"<= {goal}", t <= goal * scalar)
for kind in ("plain", "dense"):
    q, tr, cat = medians(f"quotepair_{kind}")
    row(f"quotepair 100 MB {kind}", "quotepair", q, "tr '\"' x", tr, "<= 1", q <= tr)
    row(f"quotepair 100 MB {kind}", "quotepair", q, "cat", cat, "(report)", True)
s, sort = medians("swapcount_long")
row("swapcount 1 x 1,000,000", "swapcount", s, "sort -n", sort, "<= 0.5", s <= 0.5 * sort)
s, wc = medians("swapcount_short")
row("swapcount 100,000 x 49", "swapcount", s, "wc -w", wc, "<= 1", s <= wc)
h, cat = medians("halfsquares")
row("halfsquares 1,000,000 queries", "halfsquares", h, "cat expected", cat, "(report)", True)

head = ("benchmark", "program", "median ms", "anchor", "anchor ms", "ratio", "goal", "met")
table = [head] + rows
widths = [max(len(r[k]) for r in table) for k in range(len(head))]
print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")

print()
fastest = min(d[:-1]) if len(d) > 1 else d[0]
print(f"divspan: {tests:,} trial divisions; ns per division: "
      + ", ".join(f"{n} {t * 1e9 / tests:.3f}" for n, t in zip(names, d)))
print()
print("| program | peak KiB, small input | peak KiB, largest input |")
print("|---|---|---|")
with open(os.path.join(results, "memory.txt")) as f:
    for line in f:
        name, small, large = line.split()
        print(f"| {name} | {small} | {large} |")
