#!/usr/bin/env python3
"""Writes res/emblemix.ico, the icon group IDR_MAINFRAME of Emblemix.exe.

The program's icon has three images, each with a transparency (AND) mask:
32x32 with 16 colours, 16x16 with 16 colours and 32x32 with 256 colours, in
that order. The artwork is a blue badge with a white, bold "E" and a small
black-and-white stripe below it, a nod to the 1-bit logos the program writes.
Everything is drawn here so that the icon can be rebuilt from this script
alone (python3, standard library only).

Usage: make_icon.py OUTPUT.ico
"""

import struct
import sys

# The 16 colours of the classic 4-bit palette (R, G, B).
PALETTE_16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_BLUE, GREY, BLUE, WHITE = 0, 4, 8, 12, 15

# A bold "E" on a 5 x 7 grid.
LETTER_E = [
    "#####",
    "#....",
    "#....",
    "####.",
    "#....",
    "#....",
    "#####",
]


def palette_256():
    """The 16 classic colours, then a ramp of blues, then greys."""
    colours = list(PALETTE_16)
    for i in range(120):  # dark to light blue
        t = i / 119.0
        colours.append((int(20 + 100 * t), int(40 + 120 * t), int(110 + 145 * t)))
    while len(colours) < 256:
        g = int(255 * (len(colours) - 136) / 119.0)
        colours.append((g, g, g))
    return colours[:256]


def draw(size, deep):
    """Returns (pixels, mask): rows top first; mask 1 = transparent.

    With deep=False pixels are indices into PALETTE_16; with deep=True into
    palette_256(), with a vertical shading of the badge.
    """
    pixels = [[0] * size for _ in range(size)]
    mask = [[1] * size for _ in range(size)]
    corner = 3 if size >= 32 else 1
    for y in range(size):
        for x in range(size):
            # Rounded square: cut the corners.
            dx = max(corner - x, x - (size - 1 - corner), 0)
            dy = max(corner - y, y - (size - 1 - corner), 0)
            if dx * dx + dy * dy <= corner * corner:
                mask[y][x] = 0
    for y in range(size):
        for x in range(size):
            if mask[y][x]:
                continue
            outline = any(
                not (0 <= x + ox < size and 0 <= y + oy < size) or mask[y + oy][x + ox]
                for ox, oy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if outline:
                pixels[y][x] = 16 if deep else DARK_BLUE
            elif deep:  # lighter towards the top
                pixels[y][x] = 16 + 30 + int(80 * (size - 1 - y) / (size - 1))
            else:
                pixels[y][x] = BLUE
    # The letter, scaled to the image, and under it the 1-bit stripe:
    # alternating black and white cells.
    if size >= 32:
        left, top, width, height, stripe_gap, stripe_h, cell = 8, 4, 15, 21, 2, 3, 2
    else:
        left, top, width, height, stripe_gap, stripe_h, cell = 4, 2, 8, 9, 1, 2, 1
    for y in range(height):
        for x in range(width):
            if LETTER_E[y * 7 // height][x * 5 // width] == "#":
                pixels[top + y][left + x] = WHITE
    stripe_top = top + height + stripe_gap
    for y in range(stripe_top, stripe_top + stripe_h):
        for x in range(left, left + width):
            pixels[y][x] = WHITE if ((x - left) // cell) % 2 == 0 else BLACK
    return pixels, mask


def dib(size, bits, pixels, mask, palette):
    """One icon image: header, palette, colour bitmap, AND mask (bottom-up)."""
    xor_stride = ((size * bits + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    and_bits = bytearray()
    for y in reversed(range(size)):
        row = bytearray(xor_stride)
        for x in range(size):
            if bits == 8:
                row[x] = pixels[y][x]
            else:  # 4 bits: high nibble first
                row[x // 2] |= pixels[y][x] << (4 if x % 2 == 0 else 0)
        xor += row
        mrow = bytearray(and_stride)
        for x in range(size):
            if mask[y][x]:
                mrow[x // 8] |= 0x80 >> (x % 8)
        and_bits += mrow
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(xor) + len(and_bits), 0, 0, len(palette), 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header + pal + bytes(xor) + bytes(and_bits)


def icon_file():
    images = []
    for size, bits in ((32, 4), (16, 4), (32, 8)):
        pixels, mask = draw(size, deep=(bits == 8))
        palette = PALETTE_16 if bits == 4 else palette_256()
        images.append((size, bits, dib(size, bits, pixels, mask, palette)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__.split("\n\n")[-1] + "\n")
        return 2
    with open(argv[1], "wb") as f:
        f.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
