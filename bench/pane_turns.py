#!/usr/bin/env python3
"""Runs `pane_bench --large` of one or more builds by turns and prints the
minimum and median of each figure, and each build's medians as ratios to the
first build's.

    bench/pane_turns.py [--rounds N] PANE_BENCH [PANE_BENCH ...]

Taking the builds in turn, round after round, spreads whatever else the
machine does over all of them alike; compare figures within one run only.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

FIGURES = ("10 MB load", "10 MB 普通", "100 MB load", "100 MB 普通")
PATTERN = re.compile(r"10 MB: load ([0-9.]+) s, 普通 ([0-9.]+) s; 100 MB: load ([0-9.]+) s "
                     r"\([0-9.]+x\), 普通 ([0-9.]+) s")


def one_run(binary):
    environment = {**os.environ, "QT_QPA_PLATFORM": "offscreen"}
    done = subprocess.run([binary, "--large"], env=environment, capture_output=True, text=True,
                          check=True)
    found = PATTERN.search(done.stdout)
    if found is None:
        sys.exit(f"pane_turns: no figures in the output of {binary}:\n{done.stdout}")
    return [float(value) for value in found.groups()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("binaries", nargs="+")
    args = parser.parse_args()
    seconds = {binary: [[] for _ in FIGURES] for binary in args.binaries}
    for _ in range(args.rounds):
        for binary in args.binaries:
            for figure, value in enumerate(one_run(binary)):
                seconds[binary][figure].append(value)
    first = args.binaries[0]
    print(f"pane_bench --large, {args.rounds} rounds by turns; min / median in seconds")
    for binary in args.binaries:
        cells = []
        for figure, name in enumerate(FIGURES):
            values = seconds[binary][figure]
            median = statistics.median(values)
            cell = f"{name} {min(values):.3f} / {median:.3f}"
            if binary != first:
                cell += f" ({median / statistics.median(seconds[first][figure]):.2f}x)"
            cells.append(cell)
        print(f"{binary}: " + "; ".join(cells))


if __name__ == "__main__":
    main()
