#!/usr/bin/env python3
"""A generated site slimmed into a new tree (-r -d), against cp -r as the floor.

    bench/cli_site.py [BUILD_DIR] [--pages 10000] [--rounds 5] [--jobs 15]
                      [--cli PROGRAM] [--against PROGRAM]

BUILD_DIR defaults to build-bench (make bench builds it). Makes the site with
make_site.py in a work folder of its own, warms the page cache, and then, round
after round, takes turns at:

- `cp -r --reflink=never` of the site, pinned to one core (taskset -c 0);
- slimora-cli --normal -r -d with -j 1 on that core, -j 2 on two cores
  (taskset -c 0,1) and -j N on N cores (taskset -c 0-(N-1));

each into a fresh output folder, removed after it. Prints the best and the
median of the rounds, each as a multiple of cp's best on one core, and what
-j 2 and -j N make of -j 1. With --against, a second slimora-cli (another
commit) takes its turn after the first in every round, so that both see the
same load.

Then the system calls per file: strace -f -c of -j 1 over the first folder's
100 pages, less a run over one page (the start-up and the folder's own calls),
by kind of call, for cp and each slimora-cli (left out without strace).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"cli_site: {' '.join(command)} failed:\n{done.stderr.decode(errors='replace')}")
    return elapsed


def cores(count):
    return ["taskset", "-c", "0" if count == 1 else f"0-{count - 1}"]


def slim(cli, jobs, source, output):
    return [*cores(jobs), cli, "--normal", "-q", "-r", "-j", str(jobs), "-d", output, source]


def syscalls(command_for, work):
    """Calls per file by kind: a run over 100 pages less one over 1 page."""
    counts = []
    for pages in ("one", "hundred"):
        output = os.path.join(work, "traced")
        shutil.rmtree(output, ignore_errors=True)
        listing = os.path.join(work, f"strace-{pages}.txt")
        subprocess.run(["strace", "-f", "-c", "-o", listing,
                        *command_for(os.path.join(work, pages), output)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        kinds = {}
        with open(listing, encoding="utf-8") as table:
            for line in table:
                fields = line.split()
                if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                    kinds[fields[-1]] = int(fields[3])
        counts.append(kinds)
        shutil.rmtree(output, ignore_errors=True)
    one, hundred = counts
    per_file = {kind: (hundred.get(kind, 0) - one.get(kind, 0)) / 99
                for kind in set(one) | set(hundred)}
    return {kind: calls for kind, calls in per_file.items() if abs(calls) >= 0.005}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--pages", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=min(15, os.cpu_count() or 1))
    parser.add_argument("--cli", help="the slimora-cli to run (default: the build's)")
    parser.add_argument("--against", help="another slimora-cli to run by turns with it")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli or os.path.join(args.build, "cli", "slimora-cli"))
    programs = [("slimora-cli", cli)]
    if args.against:
        programs.append(("against", os.path.abspath(args.against)))
    jobs = max(1, min(args.jobs, os.cpu_count() or 1))
    widths = sorted({1, min(2, jobs), jobs})

    work = tempfile.mkdtemp(prefix="cli_site.")
    try:
        site = os.path.join(work, "site")
        make_site = os.path.join(ROOT, "bench", "make_site.py")
        subprocess.run([sys.executable, make_site, site, "--pages", str(args.pages)],
                       check=True, stdout=subprocess.DEVNULL)
        for pages, name in ((1, "one"), (100, "hundred")):
            subprocess.run([sys.executable, make_site, os.path.join(work, name), "--pages",
                            str(pages)], check=True, stdout=subprocess.DEVNULL)
        output = os.path.join(work, "out")
        copy = [*cores(1), "cp", "-r", "--reflink=never", site, output]
        timed(copy)  # the page cache warm for everybody
        shutil.rmtree(output)

        times = {}
        for _ in range(args.rounds):
            turns = [("cp -r --reflink=never", 1, copy)]
            for label, program in programs:
                turns += [(label, width, slim(program, width, site, output)) for width in widths]
            for label, width, command in turns:
                times.setdefault((label, width), []).append(timed(command))
                shutil.rmtree(output)

        floor = min(times[("cp -r --reflink=never", 1)])
        print(f"{args.pages} pages, {args.rounds} rounds by turns; × floor is the time over "
              f"cp's best on one core ({floor:.3f} s).\n")
        print("| program | -j | cores | best s | median s | best × floor | × its -j 1 |")
        print("|---|---|---|---|---|---|---|")
        for (label, width), seconds in times.items():
            name = label if label != "against" else f"against ({args.against})"
            single = times.get((label, 1), seconds)
            jobs_shown = "" if label.startswith("cp") else str(width)
            print(f"| {name} | {jobs_shown} | {width} | {min(seconds):.3f} | "
                  f"{statistics.median(seconds):.3f} | {min(seconds) / floor:.2f} | "
                  f"{min(single) / min(seconds):.2f} |")

        if shutil.which("strace") is None:
            print("\nSystem calls per file: left out (no strace).")
            return
        print("\nSystem calls per file (strace -f -c, -j 1, 100 pages less 1):\n")
        counted = [("cp", syscalls(lambda source, out: ["cp", "-r", "--reflink=never", source,
                                                        out], work))]
        for label, program in programs:
            counted.append((label, syscalls(
                lambda source, out, program=program: [program, "--normal", "-q", "-r", "-j", "1",
                                                      "-d", out, source], work)))
        kinds = sorted({kind for _, per_file in counted for kind in per_file},
                       key=lambda kind: -max(per_file.get(kind, 0) for _, per_file in counted))
        print("| call | " + " | ".join(label for label, _ in counted) + " |")
        print("|---|" + "---|" * len(counted))
        for kind in kinds:
            print(f"| {kind} | " + " | ".join(f"{per_file.get(kind, 0):.2f}"
                                              for _, per_file in counted) + " |")
        print("| total | " + " | ".join(f"{sum(per_file.values()):.2f}"
                                        for _, per_file in counted) + " |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
