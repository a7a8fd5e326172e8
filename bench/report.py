"""Prints the benchmark tables from hyperfine's JSON results, headed by the
release, the commit and the processor they were measured on; with --json,
also writes the medians, with each command's fastest and slowest run, to a
file that bench/chart.py draws.

Usage: report.py [--json FILE] RESULTS DATA
       report.py --compare RESULTS ROW...   (bench/run's before/after rounds)
"""
import datetime
import glob
import json
import os
import platform
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def release():
    """The project's version, as the build has it."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        m = re.search(r"project\(\s*consoletools\s+VERSION\s+(\S+)", f.read())
    return m.group(1) if m else "unknown"


def commit():
    """The checkout's commit, marked when its tracked files differ from it."""
    def git(*args):
        return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True).stdout.strip()
    sha = git("rev-parse", "--short=12", "HEAD") or "unknown"
    return sha + (" with local changes" if git("status", "--porcelain", "--untracked-files=no") else "")


def processor():
    """The processor's name and the cores this system has, from /proc/cpuinfo
    (or lscpu, which names ARM cores), and the architecture."""
    name = None
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "model name":
                    name = value.strip()
                    break
    except OSError:
        pass
    if name is None:
        try:
            out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
            m = re.search(r"^Model name:\s*(.+)$", out, re.M)
            name = m.group(1).strip() if m else None
        except OSError:
            pass
    return f"{name or 'unknown processor'}, {os.cpu_count()} cores, {platform.machine()}"


def provenance():
    return {"release": release(), "commit": commit(), "processor": processor(),
            "date": datetime.date.today().isoformat()}


def heading(p):
    print(f"Release {p['release']}, commit {p['commit']}, on {p['processor']}; {p['date']}.")
    print()


def rounds(results, name):
    """A group's result files, NAME.ROUND.json, in round order."""
    paths = glob.glob(os.path.join(glob.escape(results), glob.escape(name) + ".*.json"))
    return sorted(paths, key=lambda p: int(p.rsplit(".", 2)[-2]))


def pooled(paths):
    """Seconds by command name, in the order measured, over the runs of every
    file given."""
    times = {}
    for path in paths:
        with open(path) as f:
            for r in json.load(f)["results"]:
                times.setdefault(r["command"], []).extend(r["times"])
    return times


def table(head, rows):
    # A '|' inside a cell would end it in Markdown.
    head = [c.replace("|", "\\|") for c in head]
    rows = [[c.replace("|", "\\|") for c in r] for r in rows]
    widths = [max(len(r[k]) for r in [head] + rows) for k in range(len(head))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")


def compare(results, names):
    """One line per row: the medians of the commands "before" and "after"
    over all rounds, their ratio, and the spread of the ratio of the two
    medians taken round by round, which a burst of load on the machine moves
    in one round only."""
    rows = []
    for name in names:
        paths = rounds(results, name)
        t = pooled(paths)
        before, after = statistics.median(t["before"]), statistics.median(t["after"])
        per_round = []
        for path in paths:
            r = pooled([path])
            per_round.append(statistics.median(r["after"]) / statistics.median(r["before"]))
        rows.append((name, f"{before * 1000:.1f}", f"{after * 1000:.1f}",
                     f"{after / before:.3f}", f"{statistics.median(per_round):.3f}",
                     f"{min(per_round):.3f}-{max(per_round):.3f}", str(len(paths))))
    table(("row", "before ms", "after ms", "after/before", "per round: median", "min-max",
           "rounds"), rows)


if len(sys.argv) > 1 and sys.argv[1] == "--compare":
    heading(provenance())
    compare(sys.argv[2], sys.argv[3:])
    sys.exit(0)

args = sys.argv[1:]
json_path = None
if len(args) > 1 and args[0] == "--json":
    json_path = args[1]
    args = args[2:]
if len(args) != 2:
    sys.exit("usage: report.py [--json FILE] RESULTS DATA")
results, data = args
tests = int(open(os.path.join(data, "divspan.tests")).read())


def medians(name, of=statistics.median):
    """Median seconds by command name, in the order measured, over the runs
    of every round (or another figure of them: min, max)."""
    times = pooled(rounds(results, name))
    return {command: of(t) for command, t in times.items()}


rows = []  # (benchmark, program, ms, anchor, anchor ms, ratio, goal, met)
figures = []  # the same, as numbers, with the group measured


def row(bench, group, program, anchor, goal=None):
    m = medians(group)
    if program not in m:
        return  # a kernel this processor lacks
    t, ta = m[program], m[anchor]
    met = "yes" if goal is None or t <= goal * ta else "NO"
    rows.append((bench, program, f"{t * 1000:.1f}", anchor, f"{ta * 1000:.1f}",
                 f"{t / ta:.2f}", "(report)" if goal is None else f"<= {goal}",
                 met if goal is not None else "-"))
    figures.append({"benchmark": bench, "group": group, "program": program,
                    "ms": round(t * 1000, 2), "anchor": anchor, "anchor_ms": round(ta * 1000, 2),
                    "goal": goal, "met": None if goal is None else met == "yes"})


# The goals of the vector kernels, by fixed build; the builds measured are
# the program's own kernel table's (bench/run asks PROGRAM_runs_kernel
# --list), so a kernel without a goal here is reported with none.
goals = {"divspan_avx512": 0.2, "divspan_avx2": 0.5}
dense_goals = {"quotepair_avx2": 0.6}


def fixed_builds(group, program):
    """The fixed builds measured in a group, fastest first, but the portable
    one, which is the anchor."""
    return [c for c in medians(group)
            if c.startswith(program + "_") and c != program + "_portable"]


divspan_builds = fixed_builds("divspan", "divspan")
# The automatic choice takes the fastest kernel this processor runs.
auto_goal = goals.get(divspan_builds[0]) if divspan_builds else None
for k, goal in [("divspan (auto)", auto_goal)] + [(k, goals.get(k)) for k in divspan_builds]:
    row("divspan 4000 values near 1e9", "divspan", k, "divspan_portable", goal)

tr = "tr '\"' x"
for kind in ("plain", "dense"):
    null = f"quotepair_{kind}_null"
    bench = f"quotepair 100 MB {kind} > /dev/null"
    row(bench, null, "quotepair (auto)", "cat", 1.3 if kind == "plain" else 2.0)
    if kind == "dense":
        row(bench, null, "quotepair (auto)", tr, 0.4)
    for k in fixed_builds(null, "quotepair"):
        if kind == "dense":
            row(bench, null, k, tr, dense_goals.get(k))
        else:
            row(bench, null, k, "cat")
    row(bench, null, "quotepair_portable", tr)
    # Through a pipe the two processes' scheduling on two cores decides most
    # of the time: reported, with no goal.
    row(f"quotepair 100 MB {kind} | cat", f"quotepair_{kind}_pipe", "quotepair (auto)", "cat")
    row(f"quotepair 100 MB {kind} | cat", f"quotepair_{kind}_pipe", "quotepair (auto)", tr)
    row(f"quotepair 100 MB {kind} > file", f"quotepair_{kind}_file", "quotepair (auto)", tr, 1)

# swapcount's fixed builds, the portable one among them, are reported against
# the same anchor as the program, with no goal.
for bench, group, anchor, goal in [
        ("swapcount 1 x 1,000,000", "swapcount_long", "sort -n", 0.05),
        ("swapcount 1 x 1,000,000 in 0..10^9", "swapcount_narrow", "sort -n", 0.05),
        ("swapcount 100,000 x 49", "swapcount_short", "wc -w", 0.12)]:
    row(bench, group, "swapcount", anchor, goal)
    for k in [c for c in medians(group) if c.startswith("swapcount_")]:
        row(bench, group, k, anchor)
row("swapcount 1,000,000 as 201 cases", "swapcount_repeat", "swapcount", "swapcount, 1 case", 2)
row("halfsquares 10,000,000 queries", "halfsquares", "halfsquares", "cat answers", 2.5)

here = provenance()
heading(here)
table(("benchmark", "program", "median ms", "anchor", "anchor ms", "ratio", "goal", "met"), rows)

print()
d = medians("divspan")
print(f"- divspan: {tests:,} trial divisions; ns per division: "
      + ", ".join(f"{n} {t * 1e9 / tests:.3f}" for n, t in d.items()))
for kind in ("plain", "dense"):
    size = os.path.getsize(os.path.join(data, f"quotepair_{kind}.in"))
    q = medians(f"quotepair_{kind}_null")
    print(f"- quotepair {kind}, GB/s of input to /dev/null: "
          + ", ".join(f"{n} {size / t / 1e9:.2f}" for n, t in q.items()))
print()
print("| program | peak KiB, small input | peak KiB, largest input |")
print("|---|---|---|")
memory = {}
with open(os.path.join(results, "memory.txt")) as f:
    for line in f:
        name, small, large = line.split()
        memory[name] = [int(small), int(large)]
        print(f"| {name} | {small} | {large} |")

# Every group's medians, in ms, for the chart and for comparisons by script.
GROUPS = [("divspan", "divspan, 4000 values near 1e9")]
for kind in ("plain", "dense"):
    GROUPS += [(f"quotepair_{kind}_null", f"quotepair, 100 MB {kind} > /dev/null"),
               (f"quotepair_{kind}_pipe", f"quotepair, 100 MB {kind} | cat"),
               (f"quotepair_{kind}_file", f"quotepair, 100 MB {kind} > file")]
GROUPS += [("swapcount_long", "swapcount, 1 x 1,000,000"),
           ("swapcount_narrow", "swapcount, 1 x 1,000,000 in 0..10^9"),
           ("swapcount_short", "swapcount, 100,000 x 49"),
           ("swapcount_repeat", "swapcount, 1,000,000 as 201 cases"),
           ("halfsquares", "halfsquares, 10,000,000 queries")]
if json_path:
    out = dict(here)

    def in_ms(name, of):
        return {c: round(t * 1000, 2) for c, t in medians(name, of).items()}

    # Each command's median, and its fastest and slowest run.
    out["groups"] = [{"name": name, "title": title, "ms": in_ms(name, statistics.median),
                      "min_ms": in_ms(name, min), "max_ms": in_ms(name, max)}
                     for name, title in GROUPS]
    out["rows"] = figures
    out["divspan_trial_divisions"] = tests
    out["peak_kib"] = memory
    with open(json_path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")
