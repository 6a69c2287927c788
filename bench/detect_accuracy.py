#!/usr/bin/python3
"""Accuracy of encoding detection on the labelled corpus, beside other detectors.

Each file of tests/corpus/encodings/LABEL/ is tried as stored and, where it
declares a charset in its first 1024 bytes, once more with the declaration
made unreadable (the words "charset" and "encoding" there changed), so that
the content alone must decide. Prints, per label and variant, how many files
each detector names right: slimora-cli --detect, nkf --guess, uchardet,
python3-chardet and charset_normalizer (the Debian packages nkf, uchardet,
python3-chardet, python3-charset-normalizer), all in one run.

    bench/detect_accuracy.py [build/cli/slimora-cli]

Run with the system's python3 (/usr/bin/python3), where the Debian modules are.
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "tests", "corpus", "encodings")

# The names each tool gives, folded onto the corpus's labels. CP932 and its
# relatives count as Shift_JIS, as the program reads code page 932 under
# that name; a UTF-8 answer with a BOM counts as UTF-8.
ALIASES = {
    "shift_jis": "Shift_JIS", "shift-jis": "Shift_JIS", "sjis": "Shift_JIS",
    "cp932": "Shift_JIS", "windows-31j": "Shift_JIS", "ms932": "Shift_JIS",
    "euc-jp": "EUC-JP", "eucjp": "EUC-JP", "euc_jp": "EUC-JP", "cp51932": "EUC-JP",
    "euc-jis-2004": "EUC-JP", "euc_jis_2004": "EUC-JP",
    "utf-8": "UTF-8", "utf8": "UTF-8", "utf-8-sig": "UTF-8", "utf_8": "UTF-8",
    "ascii": "ASCII", "us-ascii": "ASCII",
    "iso-2022-jp": "ISO-2022-JP", "iso2022_jp": "ISO-2022-JP",
    "utf-16le": "UTF-16LE", "utf_16_le": "UTF-16LE", "utf-16be": "UTF-16BE",
    "utf_16_be": "UTF-16BE", "utf-16": "UTF-16", "utf_16": "UTF-16",
}


def Label(name):
    name = name.strip().lower()
    if name.startswith("utf-8 (bom)"):
        return "UTF-8"
    return ALIASES.get(name, name)


def Right(found, label):
    # A UTF-16 answer without an order counts for either order.
    return found == label or (found == "UTF-16" and label.startswith("UTF-16"))


def Undeclared(data):
    head, rest = data[:1024], data[1024:]
    changed = re.sub(rb"(?i)charset", b"xharset", head)
    changed = re.sub(rb"(?i)encoding", b"xncoding", changed)
    return changed + rest if changed != head else None


def Run(args):
    done = subprocess.run(args, capture_output=True, check=False)
    return done.stdout.decode("utf-8", "replace")


def Detectors(cli):
    import chardet  # pylint: disable=import-outside-toplevel
    import charset_normalizer  # pylint: disable=import-outside-toplevel

    def normalizer(path):
        with open(path, "rb") as file:
            best = charset_normalizer.from_bytes(file.read()).best()
        return best.encoding if best else "none"

    def chardet_guess(path):
        with open(path, "rb") as file:
            return chardet.detect(file.read())["encoding"] or "none"

    return [
        ("slimora", lambda path: Run([cli, "--detect", path]).rsplit(": ", 1)[-1]),
        ("nkf", lambda path: Run(["nkf", "--guess", path]).split(" (")[0]),
        ("uchardet", lambda path: Run(["uchardet", path])),
        ("chardet", chardet_guess),
        ("normalizer", normalizer),
    ]


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "cli", "slimora-cli")
    detectors = Detectors(cli)
    rows = {}
    misses = []
    with tempfile.TemporaryDirectory() as temp:
        for label in sorted(os.listdir(CORPUS)):
            folder = os.path.join(CORPUS, label)
            if not os.path.isdir(folder):
                continue
            for name in sorted(os.listdir(folder)):
                path = os.path.join(folder, name)
                with open(path, "rb") as file:
                    data = file.read()
                variants = [("as stored", path)]
                undeclared = Undeclared(data)
                if undeclared is not None:
                    copy = os.path.join(temp, label + "-" + name)
                    with open(copy, "wb") as file:
                        file.write(undeclared)
                    variants.append(("undeclared", copy))
                for variant, file_path in variants:
                    row = rows.setdefault((label, variant), [0] + [0] * len(detectors))
                    row[0] += 1
                    for index, (tool, detect) in enumerate(detectors):
                        found = Label(detect(file_path))
                        if Right(found, label):
                            row[index + 1] += 1
                        elif tool == "slimora":
                            misses.append(f"{label}/{name} ({variant}): {found}")
    tools = [tool for tool, _ in detectors]
    print(f"{'label':<13}{'variant':<12}{'files':>6}" + "".join(f"{t:>12}" for t in tools))
    for (label, variant), row in sorted(rows.items()):
        print(f"{label:<13}{variant:<12}{row[0]:>6}" + "".join(f"{n:>12}" for n in row[1:]))
    for miss in misses:
        print("slimora missed", miss)


if __name__ == "__main__":
    main()
