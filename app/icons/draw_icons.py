#!/usr/bin/env python3
"""Draws the application icon, MAINICON, as two 16-colour PNG images.

32 x 32: a large magenta capital S over grey and white keyboard keys, with no
transparent pixel. 16 x 16: the magenta S alone on a transparent background.
The PNGs are committed; run this again only to change the artwork:

    python3 app/icons/draw_icons.py app/icons
"""

import struct
import sys
import zlib

# The 16-colour palette; index 0 is transparent in the small image.
PALETTE = [
    (0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255),
    (255, 0, 255), (160, 0, 160), (96, 96, 96), (224, 224, 224),
] + [(0, 0, 0)] * 8
WHITE, GREY, LIGHT, DARK = 3, 2, 7, 6
MAGENTA, DEEP = 4, 5

# The letter on a 7 x 9 grid for the large image; "#" is ink.
LETTER = [
    ".#####.",
    "##...##",
    "##.....",
    ".##....",
    "..###..",
    "....##.",
    ".....##",
    "##...##",
    ".#####.",
]

# The same letter on 7 x 8, for the small image.
SMALL_LETTER = [
    ".#####.",
    "##...##",
    "##.....",
    ".####..",
    "....##.",
    ".....##",
    "##...##",
    ".#####.",
]


def keyboard(size):
    """Grey and white keys: light key tops on a grey board, darker edges."""
    image = [[GREY] * size for _ in range(size)]
    key = size // 4
    for row in range(4):
        shift = (row % 2) * (key // 2)
        for column in range(-1, 5):
            left = column * key + shift
            top = row * key
            for y in range(top + 1, top + key - 1):
                for x in range(left + 1, left + key - 1):
                    if 0 <= x < size and 0 <= y < size:
                        edge = y == top + key - 2 or x == left + key - 2
                        image[y][x] = DARK if edge else (WHITE if (row + column) % 2 else LIGHT)
    return image


def stamp_letter(image, letter, scale, left, top, shadow):
    for row, line in enumerate(letter):
        for column, cell in enumerate(line):
            if cell != "#":
                continue
            for dy in range(scale):
                for dx in range(scale):
                    x, y = left + column * scale + dx, top + row * scale + dy
                    if shadow and x + 1 < len(image) and y + 1 < len(image):
                        image[y + 1][x + 1] = DEEP
                    image[y][x] = MAGENTA
    return image


def png(image, transparent):
    size = len(image)
    raw = b""
    for line in image:
        packed = bytes((line[x] << 4) | line[x + 1] for x in range(0, size, 2))
        raw += b"\x00" + packed

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0)  # 4-bit palette
    palette = b"".join(bytes(colour) for colour in PALETTE)
    chunks = chunk(b"IHDR", header) + chunk(b"PLTE", palette)
    if transparent:
        chunks += chunk(b"tRNS", b"\x00")  # index 0 only
    chunks += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return b"\x89PNG\r\n\x1a\n" + chunks


def main(folder):
    large = stamp_letter(keyboard(32), LETTER, 3, 5, 2, shadow=True)
    small = stamp_letter([[0] * 16 for _ in range(16)], SMALL_LETTER, 2, 1, 0, shadow=False)
    with open(f"{folder}/slimora-32.png", "wb") as out:
        out.write(png(large, transparent=False))
    with open(f"{folder}/slimora-16.png", "wb") as out:
        out.write(png(small, transparent=True))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
