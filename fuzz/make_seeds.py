#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/seeds/<target>/.

    python3 fuzz/make_seeds.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

TEXTS = {
    "html": b"<html>\n  <body>\n    <p class=\"a\">text  with   runs</p>\n  </body>\n</html>\n",
    "shift_jis": "  <p>日本語の　文章です。</p>\r\n\t  表示　　テスト  \r\n".encode("cp932"),
    "utf8": "  <p>日本語の文章です。</p>  \n".encode("utf-8"),
    "euc_jp": "  <p>日本語の文章です。</p>  \n".encode("euc_jp"),
    "broken_leads": b"\x82  \x82\x82  \x81\x97  \x82   x\x82",
    "runs": b"a b  c   d    e     f      g       h        i         j",
    "lone_breaks": b"a\rb\nc\r\nd\n\re\r\r\n\x82\n\x82\r\n",
    "duplicates": b"\xed\x40 \xfa\x40  \x87\x90   \x81\xe0",
    "empty": b"",
    # One line long enough to be cut into display blocks: tags, runs, kanji,
    # an invalid pair and an emoji near the cuts.
    "long_line": ("<p>日本語  の</p>   " * 60).encode("cp932") + b"\x82\x20" + b"x" * 900
    + "😀".encode("utf-8") + b"y" * 1200,
}


def write(target, name, data):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    for target in ("space_runs", "pane_codec"):
        for name, data in TEXTS.items():
            write(target, name, data)
    # The line-break target reads its lead bytes, and whether to repeat the
    # text, from the first byte: each text under every set, repeated.
    for name, data in TEXTS.items():
        for selector, leads in ((3, "no_leads"), (4, "shift_jis_leads"), (5, "low_leads")):
            write("line_breaks", f"{name}_{leads}", bytes([selector]) + data)
    for name, data in TEXTS.items():
        write("encoding", name, data)
    declarations = {
        "meta_charset": b'<meta charset="EUC-JP">' + TEXTS["euc_jp"],
        "http_equiv": b'<META HTTP-EQUIV=Content-Type CONTENT="text/html; charset=Shift_JIS">',
        "xml": b"<?xml version='1.0' encoding='utf-8'?>" + TEXTS["utf8"],
        "comment": b"<!-- <meta charset=utf-8> --><p title='<meta charset=sjis>'>",
        "bom": b"\xef\xbb\xbf" + TEXTS["utf8"],
        "utf8_edges": b"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
    }
    for name, data in declarations.items():
        write("encoding", name, data)
    # ISO-2022-JP texts, each after a byte that chooses the strength, whether
    # line breaks are kept and the size of the pieces.
    iso = {
        "page": "  <p>日本語の  文章です。</p>  \n\r".encode("iso2022_jp"),
        "roman_and_katakana": b"\x1b(J\\  ~\r\x1b(I\x31  \x32\n\x1b(B  x",
        "stray_escapes": b"\x1b  $B\x1b(  B\x1b$   @\x1b\x1b$B\x30\r\n\x21\x1b(B",
        "joined_escapes": b"a\x1b(J  \x1b(B  \x1b$B\x46\x7c\x1b(J\x1b(B      \x1b$@",
        "controls": b"\x0e  \x0f\x80  \x00 \r\r\n\n",
    }
    for name, data in iso.items():
        for selector in (0, 1, 2 + 4 * 3, 3 + 4 * 10):
            write("iso2022jp_text", f"{name}_{selector}", bytes([selector]) + data)
    write("encoding", "iso2022jp", iso["page"])
    # Texts of each encoding, after a byte that chooses the size of the
    # pieces, the strength and whether line breaks are kept, and one that
    # chooses the encoding (its place in kTextEncodings) and the size of the
    # first piece.
    page = "  <p>日本語の  文章です。</p>   \r\n\r\r\n      \n"
    pieces = {
        0: ("shift_jis", page.encode("cp932") + b"\x82  \x82\r\n"),
        1: ("utf8", page.encode("utf-8") + "😀".encode("utf-8")),
        2: ("euc_jp", page.encode("euc_jp") + b"\x8f\xb0\xa1  \x8e\xb1\xa4"),
        3: ("iso2022jp", iso["page"] + iso["stray_escapes"] + iso["joined_escapes"]),
        4: ("utf16le", page.encode("utf-16-le") + b"\x0d\x20\x20\x20\x0d\x0a\x00\xdc\x20"),
        5: ("utf16be", page.encode("utf-16-be") + b"\x20\x0d\x20\x20\x0a\x0d\xdc\x00\x20"),
    }
    for chosen, (name, data) in pieces.items():
        for selector in (2, 64 + 5, 128 + 12, 192 + 40):
            write("pieces", f"{name}_{selector}", bytes([selector, chosen + 6 * (selector % 7)]) + data)
        write("pieces", f"{name}_nul", bytes([3, chosen]) + data[:8] + b"\x00\x00" + data[8:])
    pairs = [(0, 0), (1024, 0), (0, 1023), (2 ** 31 - 1, -2 ** 31), (-2 ** 31, 2 ** 31 - 1),
             (2047, 0), (-2048, 0)]
    for before, after in pairs:
        write("savings_report", f"{before}_{after}", struct.pack("<ii", before, after))


if __name__ == "__main__":
    main()
