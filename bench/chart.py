"""Draws the benchmark chart the README shows: for each main benchmark, the
median time of the program (as chosen at run time, and with each kernel
fixed) beside its anchor tools, from the results file bench/report.py writes.

Usage: chart.py RESULTS_JSON OUTPUT   (OUTPUT ending in .svg or .png)
Needs matplotlib (Debian: python3-matplotlib).
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# The same input gives the same bytes: no random ids, no date, no version.
plt.rcParams["svg.hashsalt"] = "consoletools"
plt.rcParams["svg.fonttype"] = "none"
plt.rcParams["font.size"] = 9

PANELS = ["divspan", "quotepair_plain_null", "quotepair_dense_null", "swapcount_long",
          "swapcount_short", "halfsquares"]
PROGRAMS = ("divspan", "halfsquares", "quotepair", "swapcount")
AUTO, KERNEL, TOOL = "#1f5fa8", "#7fa7d6", "#9a9a9a"


def colour(group, command):
    """The program as it runs by default, a fixed-kernel build of it, or an
    anchor tool (swapcount's one-case anchor counts as a tool)."""
    program = group.split("_")[0]
    if command in (program, f"{program} (auto)"):
        return AUTO
    if command.startswith(program + "_"):
        return KERNEL
    return TOOL


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: chart.py RESULTS_JSON OUTPUT")
    with open(sys.argv[1]) as f:
        results = json.load(f)
    groups = {g["name"]: g for g in results["groups"]}
    panels = [groups[name] for name in PANELS if groups.get(name, {}).get("ms")]

    heights = [len(g["ms"]) + 1.6 for g in panels]
    fig, axes = plt.subplots(len(panels), 1, figsize=(7.5, 0.24 * sum(heights) + 1.1),
                             gridspec_kw={"height_ratios": heights}, squeeze=False)
    for ax, g in zip(axes[:, 0], panels):
        names = list(g["ms"])
        times = [g["ms"][n] for n in names]
        ys = range(len(names))[::-1]
        ax.barh(list(ys), times, height=0.7, color=[colour(g["name"], n) for n in names])
        ax.set_yticks(list(ys), names)
        ax.set_title(g["title"], loc="left", fontsize=9, fontweight="bold")
        for y, t in zip(ys, times):
            ax.text(t, y, f" {t:.1f}", va="center", fontsize=8)
        ax.set_xlim(0, max(times) * 1.15)
        ax.tick_params(axis="y", length=0)
        for side in ("top", "right"):
            ax.spines[side].set_visible(False)
    axes[-1, 0].set_xlabel("median time, ms (shorter is faster)")

    title = f"consoletools {results['release']}, commit {results['commit']}"
    subtitle = f"{results['processor']}; {results['date']}"
    if results.get("note"):
        subtitle += f"\n{results['note']}"
    fig.suptitle(f"{title}\n{subtitle}", fontsize=9, x=0.02, ha="left")
    keys = [plt.Rectangle((0, 0), 1, 1, color=c) for c in (AUTO, KERNEL, TOOL)]
    fig.legend(keys, ["as chosen at run time", "kernel fixed", "anchor"], loc="upper right",
               fontsize=8, frameon=False)
    fig.tight_layout()
    fig.savefig(sys.argv[2], metadata={"Date": None, "Creator": None} if sys.argv[2].endswith(".svg")
                else {"Software": None})


if __name__ == "__main__":
    main()
