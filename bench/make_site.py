#!/usr/bin/env python3
"""Writes a generated web site for the command-line benchmarks.

    make_site.py FOLDER [--pages N] [--min-kb A] [--max-kb B] [--seed S]
    make_site.py --page FILE --kb N

Pages are indented Japanese HTML with LF line breaks and runs of 2 to 8
spaces, half of them Shift_JIS and half UTF-8, each with its charset declared,
spread over folders of 100 pages.
"""
import argparse
import os
import random

KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KANJI = "日本語本日晴天漢字文書作成更新情報会社案内製品紹介問合先頁次前戻最新記事一覧検索結果表示"
TAGS = ["p", "li", "td", "div", "span", "h2"]


def lines(rng, count):
    out = []
    for _ in range(count):
        indent = " " * rng.randint(2, 8)
        tag = rng.choice(TAGS)
        text = "".join(rng.choice(KANA + KANJI) for _ in range(rng.randint(4, 20)))
        line = f"{indent}<{tag}>{text}"
        if rng.random() < 0.5:
            link = "".join(rng.choice(KANJI) for _ in range(rng.randint(2, 6)))
            line += " " * rng.randint(2, 8) + f'<a href="page.html">{link}</a>'
        line += f"</{tag}>\n"
        out.append(line)
    return out


def page(rng, pool, encoding, size):
    label = "Shift_JIS" if encoding == "shift_jis" else "utf-8"
    head = (f'<!DOCTYPE html>\n<html lang="ja">\n<head>\n  <meta charset="{label}">\n'
            f"  <title>ページ</title>\n</head>\n<body>\n").encode(encoding)
    tail = "</body>\n</html>\n".encode(encoding)
    parts = [head]
    total = len(head) + len(tail)
    i = rng.randrange(len(pool))
    while total < size:
        parts.append(pool[i])
        total += len(pool[i])
        i = (i + 1) % len(pool)
    parts.append(tail)
    return b"".join(parts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--pages", type=int, default=10000)
    parser.add_argument("--min-kb", type=int, default=10)
    parser.add_argument("--max-kb", type=int, default=200)
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--page", help="write one page of --kb kilobytes to this file")
    parser.add_argument("--kb", type=int, default=10240)
    parser.add_argument("--encoding", default="shift_jis", choices=["shift_jis", "utf-8"])
    args = parser.parse_args()
    rng = random.Random(args.seed)
    text = lines(rng, 20000)
    pools = {enc: [line.encode(enc) for line in text] for enc in ("shift_jis", "utf-8")}
    if args.page:
        with open(args.page, "wb") as out:
            out.write(page(rng, pools[args.encoding], args.encoding, args.kb * 1024))
        return
    for n in range(args.pages):
        folder = os.path.join(args.folder, f"section{n // 100:03d}")
        os.makedirs(folder, exist_ok=True)
        encoding = "shift_jis" if n % 2 == 0 else "utf-8"
        size = rng.randint(args.min_kb * 1024, args.max_kb * 1024)
        with open(os.path.join(folder, f"page{n:05d}.html"), "wb") as out:
            out.write(page(rng, pools[encoding], encoding, size))


if __name__ == "__main__":
    main()
