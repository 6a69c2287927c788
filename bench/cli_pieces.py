#!/usr/bin/env python3
"""Large files slimmed into an output file (-o), read in pieces: Japanese text
with no two ASCII bytes in a row against ordinary HTML of the same size.

    bench/cli_pieces.py [BUILD_DIR] [--mb 100 400] [--runs 3] [--cli PROGRAM]

BUILD_DIR defaults to build-bench (make bench builds it). Makes the files in
a work folder of its own, runs the release slimora-cli on each of them in
turn, round after round, and prints the best time and the peak memory of
each, and the Japanese text's time as a ratio to the HTML's of its size.

The Japanese text is undeclared Shift_JIS: lines of kana and kanji, each
ending in a lone LF, with single spaces between some words, so that no two
ASCII bytes ever meet. The HTML is make_site.py's page: indented, tagged and
declared.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KANJI = "日本語本日晴天漢字文書作成更新情報会社案内製品紹介問合先頁次前戻最新記事一覧検索結果表示"


def japanese_text(path, size):
    """Repeats a few megabytes of generated lines up to `size` bytes."""
    rng = random.Random(20)
    lines = []
    for _ in range(40000):
        words = ["".join(rng.choice(KANA + KANJI) for _ in range(rng.randint(2, 12)))
                 for _ in range(rng.randint(1, 6))]
        lines.append((" ".join(words) + "。\n").encode("shift_jis"))
    block = b"".join(lines)
    with open(path, "wb") as out:
        written = 0
        while written < size:
            part = block[:size - written]
            out.write(part)
            written += len(part)


def html_page(path, size):
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_site.py"),
                    "--page", path, "--kb", str(size // 1024)], check=True)


def run(cli, source, output):
    """Wall time in seconds and peak memory in MB of one slimming."""
    start = time.perf_counter()
    child = subprocess.Popen([cli, "--harsh", "-q", "-o", output, source])
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"cli_pieces: {cli} failed on {source}")
    return elapsed, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--mb", type=int, nargs="+", default=[100, 400])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cli", help="the program to run (default: BUILD_DIR/cli/slimora-cli)")
    args = parser.parse_args()
    cli = args.cli or os.path.join(args.build, "cli", "slimora-cli")
    if not os.access(cli, os.X_OK):
        sys.exit(f"cli_pieces: build {cli} first (make bench)")

    work = tempfile.mkdtemp(prefix="slimora-pieces-")
    try:
        files = []
        for mb in args.mb:
            for kind, make in (("html", html_page), ("japanese", japanese_text)):
                path = os.path.join(work, f"{kind}-{mb}.txt")
                make(path, mb * 1024 * 1024)
                files.append((mb, kind, path))
        best = {}
        for _ in range(args.runs):
            for mb, kind, path in files:
                seconds, memory = run(cli, path, os.path.join(work, "out"))
                old = best.get((mb, kind))
                best[(mb, kind)] = (min(seconds, old[0]) if old else seconds,
                                    max(memory, old[1]) if old else memory)
        print("| size | HTML s | HTML MB | Japanese s | Japanese MB | ratio |")
        print("|---:|---:|---:|---:|---:|---:|")
        for mb in args.mb:
            html, japanese = best[(mb, "html")], best[(mb, "japanese")]
            print(f"| {mb} MB | {html[0]:.2f} | {html[1]:.0f} | {japanese[0]:.2f} | "
                  f"{japanese[1]:.0f} | {japanese[0] / html[0]:.2f}× |")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
