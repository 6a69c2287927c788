#!/usr/bin/env python3
"""Draws the application icon, MAINICON, as PNG images and as an SVG.

32 x 32: a large magenta capital S over grey and white keyboard keys, with no
transparent pixel, in 16 colours. 16 x 16: the magenta S alone on a
transparent background, in 16 colours. 48, 64, 128 and 256 pixels and the
SVG: the picture of the 32-pixel image, scaled. The images are committed; run
this again only to change the artwork:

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


# The artwork as rectangles (left, top, width, height, colour index) on the
# grid of its own size, painted in order: the same shapes make the pixel
# images, the larger images and the SVG.
def keyboard_rects(size):
    """Grey and white keys: light key tops on a grey board, darker edges."""
    rects = [(0, 0, size, size, GREY)]
    key = size // 4
    for row in range(4):
        shift = (row % 2) * (key // 2)
        for column in range(-1, 5):
            left, top = column * key + shift, row * key
            face = WHITE if (row + column) % 2 else LIGHT
            rects.append((left + 1, top + 1, key - 3, key - 3, face))
            rects.append((left + key - 2, top + 1, 1, key - 2, DARK))
            rects.append((left + 1, top + key - 2, key - 2, 1, DARK))
    return rects


def letter_rects(letter, scale, left, top, shadow):
    cells = [(left + column * scale, top + row * scale)
             for row, line in enumerate(letter)
             for column, cell in enumerate(line) if cell == "#"]
    rects = []
    if shadow:
        rects += [(x + 1, y + 1, scale, scale, DEEP) for x, y in cells]
    rects += [(x, y, scale, scale, MAGENTA) for x, y in cells]
    return rects


def large_artwork():
    """The 32-unit picture: the S with its shadow over the keys."""
    return keyboard_rects(32) + letter_rects(LETTER, 3, 5, 2, shadow=True)


def small_artwork():
    """The 16-unit picture: the S alone, on nothing."""
    return letter_rects(SMALL_LETTER, 2, 1, 0, shadow=False)


def clipped(rects, grid):
    for left, top, width, height, colour in rects:
        right, bottom = min(left + width, grid), min(top + height, grid)
        left, top = max(left, 0), max(top, 0)
        if right > left and bottom > top:
            yield left, top, right - left, bottom - top, colour


def indexed(rects, grid):
    """The picture at one pixel per grid unit, as palette indices."""
    image = [[0] * grid for _ in range(grid)]
    for left, top, width, height, colour in clipped(rects, grid):
        for y in range(top, top + height):
            for x in range(left, left + width):
                image[y][x] = colour
    return image


def rgba(rects, grid, size):
    """The picture at `size` pixels: each rectangle covers what part of each
    pixel it overlaps, painted over what lies below."""
    scale = size / grid
    image = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    for left, top, width, height, colour in clipped(rects, grid):
        x0, y0 = left * scale, top * scale
        x1, y1 = (left + width) * scale, (top + height) * scale
        red, green, blue = PALETTE[colour]
        for y in range(int(y0), min(size, int(-(-y1 // 1)))):
            cover_y = min(y + 1, y1) - max(y, y0)
            for x in range(int(x0), min(size, int(-(-x1 // 1)))):
                alpha = cover_y * (min(x + 1, x1) - max(x, x0))
                if alpha <= 0:
                    continue
                r, g, b, a = image[y][x]
                image[y][x] = (red * alpha + r * (1 - alpha), green * alpha + g * (1 - alpha),
                               blue * alpha + b * (1 - alpha), alpha + a * (1 - alpha))
    return image


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_rgba(image):
    size = len(image)
    raw = b""
    for line in image:
        row = bytearray(b"\x00")
        for r, g, b, a in line:
            # Stored with straight alpha: the colour is the one painted.
            if a > 0:
                r, g, b = r / a, g / a, b / a
            row += bytes(min(255, round(v)) for v in (r, g, b, a * 255))
        raw += bytes(row)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg(rects, grid):
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
             f'viewBox="0 0 {grid} {grid}" shape-rendering="crispEdges">']
    for left, top, width, height, colour in clipped(rects, grid):
        fill = "#%02x%02x%02x" % PALETTE[colour]
        lines.append(f'  <rect x="{left}" y="{top}" width="{width}" height="{height}" '
                     f'fill="{fill}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def png(image, transparent):
    """A 16-colour image (4 bits per pixel) with the palette above."""
    size = len(image)
    raw = b""
    for line in image:
        packed = bytes((line[x] << 4) | line[x + 1] for x in range(0, size, 2))
        raw += b"\x00" + packed
    header = struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0)  # 4-bit palette
    palette = b"".join(bytes(colour) for colour in PALETTE)
    chunks = chunk(b"IHDR", header) + chunk(b"PLTE", palette)
    if transparent:
        chunks += chunk(b"tRNS", b"\x00")  # index 0 only
    chunks += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return b"\x89PNG\r\n\x1a\n" + chunks


# The sizes of the larger images, drawn from the 32-unit picture.
LARGE_SIZES = (48, 64, 128, 256)


def main(folder):
    large, small = large_artwork(), small_artwork()
    with open(f"{folder}/slimora-32.png", "wb") as out:
        out.write(png(indexed(large, 32), transparent=False))
    with open(f"{folder}/slimora-16.png", "wb") as out:
        out.write(png(indexed(small, 16), transparent=True))
    for size in LARGE_SIZES:
        with open(f"{folder}/slimora-{size}.png", "wb") as out:
            out.write(png_rgba(rgba(large, 32, size)))
    with open(f"{folder}/slimora.svg", "w", encoding="ascii") as out:
        out.write(svg(large, 32))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
