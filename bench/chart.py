"""Draws the benchmark chart the README shows, from the results file
bench/report.py writes: every row of the results, the program's median time
over its anchor's (the tool one would use instead, or the program's own
portable build where there is none), on one logarithmic axis, with the
fastest and slowest runs as whiskers. With --summary, prints the README's
benchmark section instead, quoting the same ratios.

Usage: chart.py RESULTS_JSON OUTPUT   (OUTPUT ending in .svg or .png)
       chart.py --summary [RESULTS_JSON]   (default: bench/results.json)
Drawing needs matplotlib (Debian: python3-matplotlib); the summary does not.
"""
import json
import math
import os
import sys
import textwrap

# Each group of runs as a newcomer reads it: what the program is given.
TITLES = {
    "divspan": "divspan, 4,000 numbers near 10^9",
    "quotepair_plain_null": "quotepair, 100 MB of text without quotes, to /dev/null",
    "quotepair_plain_pipe": "quotepair, 100 MB of text without quotes, through a pipe",
    "quotepair_plain_file": "quotepair, 100 MB of text without quotes, into a file",
    "quotepair_dense_null": "quotepair, 100 MB of text, a quote in 18 bytes, to /dev/null",
    "quotepair_dense_pipe": "quotepair, 100 MB of text, a quote in 18 bytes, through a pipe",
    "quotepair_dense_file": "quotepair, 100 MB of text, a quote in 18 bytes, into a file",
    "swapcount_long": "swapcount, 1 case of 1,000,000 random 32-bit values",
    "swapcount_narrow": "swapcount, 1 case of 1,000,000 random values in 0..10^9",
    "swapcount_short": "swapcount, 100,000 cases of 49 random values",
    "swapcount_repeat": "swapcount, 1,000,000 values announced as 201 cases",
    "halfsquares": "halfsquares, 10,000,000 digit counts",
}
# The anchors: the commands, or for divspan the build, timed beside the
# programs on the same input.
ANCHORS = {
    "divspan_portable": "its portable build",
    "cat": "`cat`",
    "tr '\"' x": "`tr '\"' x`",
    "sort -n": "`sort -n`",
    "wc -w": "`wc -w`",
    "swapcount, 1 case": "swapcount on the values as 1 case",
    "cat answers": "`cat` of the answers",
}
KERNELS = {"avx512": "AVX-512", "avx512f": "AVX-512F", "avx2": "AVX2", "sse41": "SSE4.1",
           "portable": "portable", "neon": "NEON", "pmull": "NEON and PMULL"}
# The README quotes the program as installed on these groups.
SUMMARY = ["divspan", "quotepair_plain_null", "quotepair_dense_null", "swapcount_long",
           "swapcount_narrow", "swapcount_short", "halfsquares"]
AUTO, KERNEL, WHISKER = "#1f5fa8", "#9dbde3", "#333333"


def anchor_name(anchor, markdown=False):
    name = ANCHORS.get(anchor, f"`{anchor}`")
    return name if markdown else name.replace("`", "")


def ratio_text(ratio):
    """Two decimals, or three below 0.1, so that each ratio keeps two digits."""
    return f"{ratio:.2f}" if ratio >= 0.1 else f"{ratio:.3f}"


def kernel_of(program, command):
    """The kernel a fixed build runs (divspan_avx2: avx2), or None for the
    program as installed and for the anchors."""
    prefix = program + "_"
    return command[len(prefix):] if command.startswith(prefix) else None


def blocks(results):
    """The results' rows by group, in the order measured: (group, title,
    rows, the kernel the program picks here or None), each row a dict with
    the fields of results.json's rows, its ratio and its fastest and slowest
    run over the anchor's median. quotepair's
    fixed builds on text without quotes are left out: each block without a
    quote is copied straight from the input, so every build runs the same
    code there."""
    groups = {g["name"]: g for g in results["groups"]}
    out = []
    for r in results["rows"]:
        name = r["group"]
        program = r["benchmark"].split()[0]
        if name.startswith("quotepair_plain") and kernel_of(program, r["program"]):
            continue
        g = groups[name]
        row = dict(r, ratio=r["ms"] / r["anchor_ms"], kernel=kernel_of(program, r["program"]),
                   name=program, low=g["min_ms"][r["program"]] / r["anchor_ms"],
                   high=g["max_ms"][r["program"]] / r["anchor_ms"])
        if not out or out[-1][0] != name:
            # The kernel the program picks here is the first fixed build
            # measured: the builds run fastest first, each where it runs.
            picked = [k for k in (kernel_of(program, c) for c in g["ms"])
                      if k and k != "portable"]
            out.append((name, TITLES.get(name, r["benchmark"]), [], picked[0] if picked else None))
        out[-1][2].append(row)
    return out


def label(row, picked, anchors):
    """A row's name on the chart: its build (for the program as installed,
    the kernel it picks, where the block shows the fixed builds), and its
    anchor where the block has more than one."""
    if row["kernel"]:
        text = f"{KERNELS.get(row['kernel'], row['kernel'])} build"
    else:
        text = f"{row['name']} as installed"
        if picked:
            text += f" (runs {KERNELS.get(picked, picked)} here)"
    return text + (f", vs {anchor_name(row['anchor'])}" if len(anchors) > 1 else "")


def draw(results, output):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FixedLocator, NullLocator
    from matplotlib.transforms import blended_transform_factory

    # The same input gives the same bytes: no random ids, no date, no version.
    plt.rcParams["svg.hashsalt"] = "consoletools"
    plt.rcParams["svg.fonttype"] = "none"
    plt.rcParams["font.size"] = 9

    # One line per row, top down, and one above each block for its title.
    lines = []  # (y, row or None, text)
    y = 0
    for _, title, rows, picked in blocks(results):
        anchors = list(dict.fromkeys(r["anchor"] for r in rows))
        if len(anchors) == 1:
            title += f", vs {anchor_name(anchors[0])}"
        lines.append((y, None, title))
        y -= 1
        fixed = any(r["kernel"] for r in rows)
        for r in rows:
            lines.append((y, r, label(r, picked if fixed else None, anchors)))
            y -= 1
        y -= 0.4

    fig, ax = plt.subplots(figsize=(10, 0.22 * -y + 1.9))
    # The block titles start at the figure's left, over the rows' names.
    title_at = blended_transform_factory(fig.transFigure, ax.transData)
    values = [1.0]
    for at, r, text in lines:
        if r is None:
            ax.text(0.01, at, text, transform=title_at, va="center", fontweight="bold",
                    in_layout=False)
            continue
        ratio = r["ratio"]
        values += [ratio, r["low"], r["high"]]
        # A bar from 1 to the ratio: left of 1 the program is faster.
        ax.barh(at, ratio - 1, left=1, height=0.7, color=KERNEL if r["kernel"] else AUTO)
        ax.errorbar(ratio, at, xerr=[[ratio - r["low"]], [r["high"] - ratio]], fmt="none",
                    ecolor=WHISKER, elinewidth=0.8, capsize=2)
        faster = f" ({1 / ratio:.{0 if ratio < 0.1 else 1}f}× faster)" if ratio <= 0.9 else ""
        ax.text(1.02, at, ratio_text(ratio) + faster, transform=ax.get_yaxis_transform(),
                va="center", fontsize=8)

    ax.set_xscale("log")
    low, high = min(values) / 1.5, max(values) * 1.5
    ax.set_xlim(low, high)
    decades = range(math.floor(math.log10(low)), math.ceil(math.log10(high)) + 1)
    ticks = [m * 10.0 ** e for e in decades for m in (1, 2, 5) if low <= m * 10.0 ** e <= high]
    ax.xaxis.set_major_locator(FixedLocator(ticks))
    ax.xaxis.set_minor_locator(NullLocator())
    ax.set_xticklabels([f"{t:g}" for t in ticks])
    ax.grid(axis="x", color="#dddddd", linewidth=0.6)
    ax.set_axisbelow(True)
    ax.axvline(1, color="#555555", linewidth=1)
    ax.text(1, 1.002, "as fast as the anchor", transform=ax.get_xaxis_transform(), ha="center",
            va="bottom", fontsize=8)
    ax.text(1.02, 1.002, "times the anchor's time", transform=ax.transAxes, va="bottom",
            fontsize=8)
    ax.set_ylim(y + 0.4, 1)
    ax.set_yticks([at for at, r, _ in lines if r], [t for _, r, t in lines if r])
    ax.tick_params(axis="y", length=0)
    for side in ("top", "right", "left"):
        ax.spines[side].set_visible(False)
    ax.set_xlabel("time relative to the tool you would use instead (log scale); left of 1 = faster")

    caption = "Each bar: a program's median time over its anchor's, the figure at its right"
    if any(r and "low" in r for _, r, _ in lines):
        caption += "; whiskers: its fastest and slowest run"
    fig.suptitle(f"consoletools {results['release']}, commit {results['commit']}, on "
                 f"{results['processor']}; {results['date']}\n{caption}", fontsize=9, x=0.01,
                 ha="left")
    keys = [plt.Rectangle((0, 0), 1, 1, color=c) for c in (AUTO, KERNEL)]
    fig.legend(keys, ["the program as installed, picking its kernel at run time",
                      "built with one kernel fixed"], loc="lower left", ncol=2, fontsize=8,
               frameon=False)
    fig.tight_layout(rect=(0, 0.025, 0.99, 1))
    fig.savefig(output, metadata={"Date": None, "Creator": None} if output.endswith(".svg")
                else {"Software": None})


def summary(results):
    """The README's benchmark section: the chart, and the ratios of the
    program as installed that it shows."""
    def paragraph(text, indent=""):
        print(textwrap.fill(text, 78, subsequent_indent=indent, break_on_hyphens=False))

    sha, _, changes = results["commit"].partition(" ")
    commit = " ".join(filter(None, (sha[:7], changes)))
    shown = [b for b in blocks(results) if b[0] in SUMMARY]
    picked = {b[3] for b in shown if b[3]}
    kernel = ""
    if len(picked) == 1:
        k = picked.pop()
        kernel = f", with the {KERNELS.get(k, k)} kernels"
    print("![Each program's time over that of the tool you would use instead, per kernel, "
          "on a log scale](bench/results.svg)")
    print()
    paragraph(f"Release {results['release']} (commit {commit}), timed on {results['date']} on "
              f"{results['processor']}{kernel}: each program's median time, as installed, over "
              "that of the tool you would use instead (divspan has none: its own portable "
              "build):")
    print()
    for _, title, rows, _ in shown:
        times = [f"{ratio_text(r['ratio'])} times the time of {anchor_name(r['anchor'], True)}"
                 for r in rows if not r["kernel"]]
        paragraph(f"- {title}: {', '.join(times)}", "  ")
    print()
    paragraph("`bench/run` checks every output, times each program against its anchors and "
              "draws the chart, with each kernel fixed too; `python3 bench/chart.py --summary` "
              "prints this section from `bench/results.json`. The tables, memory, kernels, "
              "ARM64 models and before/after runs: `bench/README.md`.")


def main():
    args = sys.argv[1:]
    if args[:1] == ["--summary"] and len(args) <= 2:
        path = args[1] if len(args) == 2 else os.path.join(os.path.dirname(__file__), "results.json")
        with open(path) as f:
            summary(json.load(f))
    elif len(args) == 2 and not args[0].startswith("-"):
        with open(args[0]) as f:
            draw(json.load(f), args[1])
    else:
        sys.exit("usage: chart.py RESULTS_JSON OUTPUT\n       chart.py --summary [RESULTS_JSON]")


if __name__ == "__main__":
    main()
