#!/usr/bin/env python3
"""A large page slimmed to standard output (redirected to a file) and in place
(-i, which flushes), against their floors: dd copying the page with bs=1M, and
with conv=fsync for -i.

    bench/cli_streams.py [BUILD_DIR] [--mb 100] [--runs 5] [--cli PROGRAM]
                         [--against PROGRAM]

BUILD_DIR defaults to build-bench (make bench builds it). Makes make_site.py's
page in a work folder of its own and runs every case in turn, round after
round: the floors, the program, and with --against another build of it (to
compare two commits in one run). Prints the min and median time of each case,
the median as a multiple of its floor's median, and the peak memory (as
/usr/bin/time -v has it).

The page that -i slims is copied afresh before each run, outside the time; so
is the old backup removed, so that every run writes one.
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


def timed(command, stdout=None):
    """Wall time in seconds and peak memory in MB of one command, with its
    standard output in the file `stdout`. The peak is /usr/bin/time's: a
    child of this script would count the script's own memory in its peak."""
    with tempfile.NamedTemporaryFile("r") as report:
        sink = open(stdout or os.devnull, "wb")
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *command],
                              stdout=sink, stderr=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - start
        sink.close()
        if done.returncode != 0:
            sys.exit(f"cli_streams: {' '.join(command)} failed")
        return elapsed, int(report.read().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--mb", type=int, default=100)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cli", help="the program to run (default: BUILD_DIR/cli/slimora-cli)")
    parser.add_argument("--against", help="another slimora-cli, run by turns with the first")
    args = parser.parse_args()
    cli = args.cli or os.path.join(args.build, "cli", "slimora-cli")
    programs = [("slimora-cli", cli)] + ([("against", args.against)] if args.against else [])
    for _, program in programs:
        if not os.access(program, os.X_OK):
            sys.exit(f"cli_streams: build {program} first (make bench)")

    work = tempfile.mkdtemp(prefix="slimora-streams-", dir=os.environ.get("TMPDIR"))
    try:
        page = os.path.join(work, "page.html")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_site.py"),
                        "--page", page, "--kb", str(args.mb * 1024)], check=True)
        out = os.path.join(work, "out.html")
        target = os.path.join(work, "target.html")

        def to_file(command):
            return timed(command, out)

        def in_place(command):
            shutil.copyfile(page, target)
            if os.path.exists(target + ".BackUP"):
                os.remove(target + ".BackUP")
            return timed(command)

        cases = [("dd bs=1M", "floor", lambda: timed(
            ["dd", "bs=1M", f"if={page}", f"of={out}", "status=none"])),
                 ("dd bs=1M conv=fsync", "floor fsync", lambda: (
                     shutil.copyfile(page, target),
                     timed(["dd", "bs=1M", "conv=fsync", f"if={page}", f"of={target}",
                            "status=none"]))[1])]
        for name, program in programs:
            cases.append((f"{name} --harsh > file", "floor",
                          lambda program=program: to_file([program, "--harsh", "-q", page])))
            cases.append((f"{name} --harsh -i", "floor fsync",
                          lambda program=program: in_place([program, "--harsh", "-q", "-i",
                                                            target])))
        times = {name: [] for name, _, _ in cases}
        memory = {name: 0.0 for name, _, _ in cases}
        for _ in range(args.runs):
            for name, _, run in cases:
                seconds, peak = run()
                times[name].append(seconds)
                memory[name] = max(memory[name], peak)
        floors = {"floor": statistics.median(times["dd bs=1M"]),
                  "floor fsync": statistics.median(times["dd bs=1M conv=fsync"])}
        print(f"| {args.mb} MB page | min s | median s | × floor | peak MB |")
        print("|---|---:|---:|---:|---:|")
        for name, floor, _ in cases:
            median = statistics.median(times[name])
            print(f"| {name} | {min(times[name]):.3f} | {median:.3f} | "
                  f"{median / floors[floor]:.2f}× | {memory[name]:.0f} |")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
