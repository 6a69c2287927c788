#!/usr/bin/env python3
"""Builds the release benchmarks, runs them and writes bench/RESULTS.md.

    bench/results.py [--full] [--build DIR] [--no-build] [--out FILE]

Every figure of RESULTS.md comes from one run of this script, with the date,
the machine and each command line written beside it, so that the file is
made again rather than edited by hand. By default the runs are quick (a few
minutes in all): fewer repetitions, a smaller generated site and one size of
large file. --full takes the sizes the benchmarks default to (about half an
hour, most of it the site for the command line's peers).

The build is the one `make bench` makes (build-bench/, Release, benchmarks
on, tests off). A run whose tools are missing (hyperfine and minify for
cli_peers.sh) is listed as left out, and a run that fails is listed with its
exit code; the other runs go on.
"""
import argparse
import datetime
import os
import platform
import re
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shown(argv):
    """A command line as it reads from the project's root."""
    words = []
    for word in argv:
        if os.path.isabs(word) and word.startswith(ROOT + os.sep):
            word = os.path.relpath(word, ROOT)
        words.append(shlex.quote(word))
    return " ".join(words)


def core_bench_output(text):
    """core_bench's console table without colours, its repeated cases by their
    medians alone, then its ratios."""
    text = re.sub(r"\x1b\[[0-9;]*m", "", text)
    kept = [line for line in text.splitlines()
            if not re.match(r"\S+_(mean|stddev|cv)\s", line)]
    return "\n".join(kept)


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def git(*args):
    try:
        return subprocess.run(["git", "-C", ROOT, *args], check=True, capture_output=True,
                              text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def build(folder):
    commands = [
        ["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DSLIMORA_BUILD_TESTS=OFF", "-DSLIMORA_BUILD_BENCHMARKS=ON"],
        ["cmake", "--build", folder, "-j", str(os.cpu_count() or 1)],
    ]
    for command in commands:
        print(f"results: {shown(command)}", file=sys.stderr)
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return [shown(command) for command in commands]


class Run:
    """One benchmark run: its section's title and note, its command line and
    the environment it adds, the tools it needs, whether its output is a
    Markdown table, and what shapes its output for the file."""

    def __init__(self, title, note, command, environment=None, tools=(), markdown=False,
                 shape=None):
        self.title = title
        self.note = note
        self.command = command
        self.environment = environment or {}
        self.tools = tools
        self.markdown = markdown
        self.shape = shape or (lambda text: text)


def runs(folder, full):
    bench = os.path.join(folder, "bench")
    pane = os.path.join(bench, "pane_bench")
    repetitions = "5" if full else "3"
    pages = "10000" if full else "1000"
    sizes = ["100", "400"] if full else ["100"]
    pieces_runs = "3" if full else "1"
    yield Run("Core scans", "10 MB of generated indented Shift_JIS HTML (runs of 2 to 8 spaces, "
              "LF line breaks); speeds as multiples of a plain 10 MB memcpy of the same run, "
              "medians of the repetitions. Compare figures within one run only: the memcpy "
              "moves with the load of the machine far more than the scans do.",
              [os.path.join(bench, "core_bench"), f"--benchmark_repetitions={repetitions}",
               "--benchmark_report_aggregates_only=true"], shape=core_bench_output)
    yield Run("Peak memory of the core", "One load, backup, slimming and save of a generated "
              "100 MB file through DocumentText with an in-memory holder.",
              [os.path.join(bench, "peak_memory")])
    yield Run("The pane, 10 MB", "Offscreen, the real window; generated Shift_JIS HTML loaded "
              "through DocumentText into the pane.", [pane, "10"])
    yield Run("The pane, 10 MB against 100 MB", "Load and backup as the window makes them, and "
              "the peak memory per byte of text.", [pane, "--large"])
    baseline = os.environ.get("PANE_BASELINE")
    yield Run("The pane, 10 MB and 100 MB by turns", "pane_bench --large run fifteen times by "
              "turns; min / median of each figure. Each 10 MB load is a process's first, about "
              "half of it Qt loading the glyphs of the first and last screens, and varies from "
              "run to run more than the others. With PANE_BASELINE naming another build's "
              "pane_bench, that build goes first in each round and the medians are given as "
              "ratios to its own.",
              [os.path.join(ROOT, "bench", "pane_turns.py"), "--rounds", "15",
               *([baseline] if baseline else []), pane])
    yield Run("The pane, Shift_JIS against UTF-8", "A 10 MB page in each encoding, loaded by "
              "turns, each into a new window.", [pane, "10", "--compare"])
    yield Run("The pane, Shift_JIS against ISO-2022-JP", "The same 10 MB page in each encoding "
              "(ISO-2022-JP with its escape sequences around each run of Japanese), loaded into "
              "the pane by turns.", [pane, "10", "--iso-2022-jp"])
    yield Run("The pane, every encoding", "The same 10 MB page in each encoding the program "
              "reads, loaded by turns, as ratios to Shift_JIS.", [pane, "--encodings"])
    yield Run("The pane, long lines", "One-line pages as ratios to a page of ordinary lines of "
              "the same size, in the same run.", [pane, "--long-lines"])
    yield Run("The pane, one line of 4 million characters", "", [pane, "--line", "4000000"])
    yield Run("The pane, ten cycles", "Ten cycles of open, 普通 and save of a 100 MB file; the "
              "undo history keeps the peak from growing.", [pane, "--cycles"])
    yield Run("Command line, large files in pieces", "slimora-cli --harsh -o on undeclared "
              "Japanese text with no two ASCII bytes in a row, against ordinary HTML of the "
              "same size; best time and peak memory of each.",
              [os.path.join(ROOT, "bench", "cli_pieces.py"), folder, "--mb", *sizes, "--runs",
               pieces_runs], markdown=True)
    yield Run("Command line to standard output and in place", "slimora-cli --harsh on "
              "make_site.py's 100 MB page, to standard output redirected to a file and with -i "
              "(which flushes), by turns with their floors: dd bs=1M, and dd bs=1M conv=fsync "
              "for -i; min and median of the rounds, the median as a multiple of its floor's, "
              "and the peak memory.",
              [os.path.join(ROOT, "bench", "cli_streams.py"), folder, "--mb", "100", "--runs",
               "5" if full else "3"], markdown=True)
    yield Run("Command line, a site into a new tree", "bench/cli_site.py: a generated site of "
              "10000 pages slimmed with -r -d, page cache warm, by turns with `cp -r "
              "--reflink=never` pinned to one core, the floor; -j 1 on one core, -j 2 on two and "
              "-j N on N; then the system calls per file by kind (strace -f -c over 100 pages "
              "less 1).",
              [os.path.join(ROOT, "bench", "cli_site.py"), folder, "--pages", "10000", "--rounds",
               "5" if full else "3"], tools=("taskset",), markdown=True)
    yield Run("Command line beside its peers", f"A generated site of {pages} pages of 10 to 200 "
              "KB, half Shift_JIS and half UTF-8, and one 10 MB Shift_JIS page, page cache "
              "warm; hyperfine's mean. \"Japanese bytes unchanged\" compares every byte above "
              "0x7F of each output with its input.",
              [os.path.join(ROOT, "bench", "cli_peers.sh"), folder],
              {"PAGES": pages, "RUNS": "3", "SLOW_RUNS": "1"}, ("hyperfine", "minify"), True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--full", action="store_true", help="the benchmarks' own sizes")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="use the build as it is")
    parser.add_argument("--out", default=os.path.join(ROOT, "bench", "RESULTS.md"))
    args = parser.parse_args()
    folder = os.path.abspath(args.build)

    started = time.monotonic()
    commit = git("rev-parse", "--short", "HEAD") or "unknown"
    if git("status", "--porcelain", "--untracked-files=no"):
        commit += " with uncommitted changes"
    load = " ".join(f"{value:.2f}" for value in os.getloadavg())
    build_commands = [] if args.no_build else build(folder)
    sections = []
    for run in runs(folder, args.full):
        title, note, environment, command = run.title, run.note, run.environment, run.command
        line = " ".join(f"{key}={value}" for key, value in environment.items())
        line = (line + " " if line else "") + shown(command)
        missing = [tool for tool in run.tools if shutil.which(tool) is None]
        if missing:
            sections.append((title, note, line, None, f"Left out: {', '.join(missing)} missing "
                             "(scripts/install-deps installs them)."))
            continue
        print(f"results: {line}", file=sys.stderr)
        begun = time.monotonic()
        done = subprocess.run(command, env={**os.environ, **environment}, capture_output=True,
                              text=True, check=False)
        seconds = time.monotonic() - begun
        output = run.shape(done.stdout.rstrip("\n"))
        if done.returncode != 0:
            tail = "\n".join(done.stderr.rstrip("\n").splitlines()[-5:])
            sections.append((title, note, line, None,
                             f"Failed with exit code {done.returncode}:\n\n```\n{tail}\n```"))
            continue
        body = output if run.markdown else f"```\n{output}\n```"
        sections.append((title, note, line, seconds, body))

    now = datetime.datetime.now(datetime.timezone.utc)
    lines = [
        "# Benchmark results",
        "",
        "Made by `bench/results.py`" + (" --full" if args.full else "") +
        "; run it again rather than editing this file. " +
        ("The benchmarks' own sizes." if args.full else
         "A quick run: 3 repetitions of the core's cases, one 100 MB size for the large files "
         "in pieces, a site of 1000 pages for the peers (`bench/results.py --full` takes the "
         "benchmarks' own sizes)."),
        "",
        f"- Date: {now:%Y-%m-%d %H:%M} UTC",
        f"- Commit: {commit}",
        f"- Machine: `{' '.join(os.uname())}`",
        f"- Processor: {cpu_model()}, {os.cpu_count()} logical processors",
        f"- Load average at the start: {load}",
        f"- Run time: {time.monotonic() - started:.0f} s",
        "",
    ]
    if build_commands:
        lines += ["Built with:", "", "```", *build_commands, "```", ""]
    for title, note, line, seconds, body in sections:
        lines += [f"## {title}", ""]
        if note:
            lines += [note, ""]
        timing = f" ({seconds:.1f} s)" if seconds is not None else ""
        lines += [f"`{line}`{timing}:", "", body, ""]
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))
    print(f"results: wrote {shown([os.path.abspath(args.out)])}", file=sys.stderr)


if __name__ == "__main__":
    main()
