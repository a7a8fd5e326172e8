"""Prints the benchmark table from hyperfine's JSON results."""
import glob
import json
import os
import statistics
import sys

results, data = sys.argv[1], sys.argv[2]
tests = int(open(os.path.join(data, "divspan.tests")).read())


def medians(name):
    """Median seconds by command name, in the order measured, over the runs
    of every round."""
    times = {}
    for path in sorted(glob.glob(os.path.join(results, name + ".*.json"))):
        with open(path) as f:
            for r in json.load(f)["results"]:
                times.setdefault(r["command"], []).extend(r["times"])
    return {command: statistics.median(t) for command, t in times.items()}


rows = []  # (benchmark, program, ms, anchor, anchor ms, ratio, goal, met)


def row(bench, group, program, anchor, goal=None):
    m = medians(group)
    if program not in m:
        return  # a kernel this processor lacks
    t, ta = m[program], m[anchor]
    met = "yes" if goal is None or t <= goal * ta else "NO"
    rows.append((bench, program, f"{t * 1000:.1f}", anchor, f"{ta * 1000:.1f}",
                 f"{t / ta:.2f}", "(report)" if goal is None else f"<= {goal}",
                 met if goal is not None else "-"))


has_avx512 = "divspan_avx512" in medians("divspan")
for k, goal in (("divspan (auto)", 0.2 if has_avx512 else 0.5), ("divspan_avx512", 0.2),
                ("divspan_avx2", 0.5)):
    row("divspan 4000 values near 1e9", "divspan", k, "divspan_scalar", goal)

tr = "tr '\"' x"
for kind in ("plain", "dense"):
    null = f"quotepair_{kind}_null"
    bench = f"quotepair 100 MB {kind} > /dev/null"
    row(bench, null, "quotepair (auto)", "cat", 1.3 if kind == "plain" else 2.0)
    if kind == "dense":
        row(bench, null, "quotepair (auto)", tr, 0.4)
        row(bench, null, "quotepair_avx2", tr, 0.6)
    else:
        row(bench, null, "quotepair_avx2", "cat")
    row(bench, null, "quotepair_portable", tr)
    # Through a pipe the two processes' scheduling on two cores decides most
    # of the time: reported, with no goal.
    row(f"quotepair 100 MB {kind} | cat", f"quotepair_{kind}_pipe", "quotepair (auto)", "cat")
    row(f"quotepair 100 MB {kind} | cat", f"quotepair_{kind}_pipe", "quotepair (auto)", tr)
    row(f"quotepair 100 MB {kind} > file", f"quotepair_{kind}_file", "quotepair (auto)", tr, 1)

row("swapcount 1 x 1,000,000", "swapcount_long", "swapcount", "sort -n", 0.05)
row("swapcount 100,000 x 49", "swapcount_short", "swapcount", "wc -w", 0.12)
row("swapcount 1,000,000 as 201 cases", "swapcount_repeat", "swapcount", "swapcount, 1 case", 2)
row("halfsquares 10,000,000 queries", "halfsquares", "halfsquares", "cat answers", 2.5)

head = ("benchmark", "program", "median ms", "anchor", "anchor ms", "ratio", "goal", "met")
table = [head] + rows
widths = [max(len(r[k]) for r in table) for k in range(len(head))]
print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")

print()
d = medians("divspan")
print(f"divspan: {tests:,} trial divisions; ns per division: "
      + ", ".join(f"{n} {t * 1e9 / tests:.3f}" for n, t in d.items()))
for kind in ("plain", "dense"):
    size = os.path.getsize(os.path.join(data, f"quotepair_{kind}.in"))
    q = medians(f"quotepair_{kind}_null")
    print(f"quotepair {kind}, GB/s of input to /dev/null: "
          + ", ".join(f"{n} {size / t / 1e9:.2f}" for n, t in q.items()))
print()
print("| program | peak KiB, small input | peak KiB, largest input |")
print("|---|---|---|")
with open(os.path.join(results, "memory.txt")) as f:
    for line in f:
        name, small, large = line.split()
        print(f"| {name} | {small} | {large} |")
