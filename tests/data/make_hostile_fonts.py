#!/usr/bin/env python3
"""Makes the fonts that are built to hurt a renderer, and a few legitimate
ones near them, for the hostile-font table (tests/text_logo_test.cc) and
bench/run_bench.sh. Written byte by byte here, so that each is exactly what
its name says; none is larger than about 150 KB.

Usage: make_hostile_fonts.py FOLDER

Every font maps H (U+0048) to a plain square and A and a (U+0041, U+0061)
to the glyph its name describes; in a "cap-" font H is that glyph too, so
the font is judged when it is read, not only when its text is drawn.
"""
import os
import struct
import sys

SQUARE = 1  # glyph 1: one contour of four points


def simple_square(size=500):
    """A square of `size` units: one contour, four points on the curve."""
    header = struct.pack(">hhhhh", 1, 0, 0, size, size)
    flags = bytes([0x01] * 4)  # on the curve, x and y as shorts
    xs = struct.pack(">hhhh", 0, 0, size, 0)
    ys = struct.pack(">hhhh", 0, size, 0, -size)
    return header + struct.pack(">HH", 3, 0) + flags + xs + ys


def outline(points, box):
    """One contour through the (x, y, on the curve) points, in a glyph whose
    box claims `box` units square."""
    header = struct.pack(">hhhhh", 1, 0, 0, box, box)
    flags = bytes(0x01 if on else 0x00 for _, _, on in points)
    xs = ys = b""
    x = y = 0
    for nx, ny, _ in points:
        xs += struct.pack(">h", nx - x)
        ys += struct.pack(">h", ny - y)
        x, y = nx, ny
    return header + struct.pack(">HH", len(points) - 1, 0) + flags + xs + ys


def composite(components, size=500):
    """A composite glyph of the given glyphs, each at offset (0, 0)."""
    out = struct.pack(">hhhhh", -1, 0, 0, size, size)
    for i, glyph in enumerate(components):
        more = 0x0020 if i + 1 < len(components) else 0
        out += struct.pack(">HHbb", 0x0002 | more, glyph, 0, 0)  # xy offsets, as bytes
    return out


def character_map(mapping):
    """A format 4 character map (platform 3, encoding 1) of char -> glyph."""
    chars = sorted(mapping) + [0xFFFF]
    deltas = [(mapping[c] - c) % 0x10000 for c in chars[:-1]] + [1]
    seg_count = len(chars)
    search_range = 2
    while search_range * 2 <= 2 * seg_count:
        search_range *= 2
    entry_selector = 0
    while (2 << entry_selector) < search_range:
        entry_selector += 1
    body = struct.pack(">HHH", 2 * seg_count, search_range, entry_selector,
                       ) + struct.pack(">H", 2 * seg_count - search_range)
    body += b"".join(struct.pack(">H", c) for c in chars) + b"\0\0"
    body += b"".join(struct.pack(">H", c) for c in chars)
    body += b"".join(struct.pack(">H", d) for d in deltas)
    body += b"\0\0" * seg_count  # no range offsets
    subtable = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + subtable


def font(glyphs, mapping, advance=600):
    """A TrueType font of the glyphs (bytes each, glyph 0 empty) and the map."""
    offsets, glyf = [], b""
    for glyph in glyphs:
        offsets.append(len(glyf))
        glyf += glyph + b"\0" * (len(glyph) % 2)
    offsets.append(len(glyf))
    count = len(glyphs)
    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000,
                       0, 0, 0, 0, 500, 700, 0, 8, 2, 1, 0)
    # Ascent, descent, line gap, widest advance, the extents and the caret,
    # four reserved fields, the metric format, then the number of metrics.
    hhea = struct.pack(">IhhhHhhhhhh4hhH", 0x00010000, 800, -200, 0, advance, 0, 0, 500, 1, 0, 0,
                       0, 0, 0, 0, 0, count)
    tables = {
        b"cmap": character_map(mapping),
        b"glyf": glyf,
        b"head": head,
        b"hhea": hhea,
        b"hmtx": struct.pack(">hh", advance, 0) * count,
        b"loca": b"".join(struct.pack(">I", o) for o in offsets),
        b"maxp": struct.pack(">IH", 0x00005000, count),
    }
    out = struct.pack(">IHHHH", 0x00010000, len(tables), 0, 0, 0)
    at = 12 + 16 * len(tables)
    data = b""
    for tag in sorted(tables):
        body = tables[tag]
        out += tag + struct.pack(">III", 0, at + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    return out + data


def nested(levels, copies, cap=False):
    """Glyph 2 + i holds `copies` copies of glyph 1 + i: copies**levels squares."""
    glyphs = [b"", simple_square()]
    for level in range(levels):
        glyphs.append(composite([len(glyphs) - 1] * copies))
    top = len(glyphs) - 1
    return font(glyphs, {0x48: top if cap else SQUARE, 0x41: top, 0x61: top})


def many_components(count, cap=False, of=SQUARE, advance=600, box=500):
    """One glyph of `count` copies of glyph `of` (a square, or 0: nothing),
    claiming a box of `box` units."""
    glyphs = [b"", simple_square(), composite([of] * count, box)]
    return font(glyphs, {0x48: 2 if cap else SQUARE, 0x41: 2, 0x61: 2}, advance=advance)


def far_curves(curves, reach, box=10):
    """Curves whose control points lie `reach` units away, left and right in
    turn, in a glyph whose box claims `box` units, beside an H of 1 unit,
    every advance 0."""
    points = []
    for i in range(curves):
        points += [(0, 0, True), (reach if i % 2 else -reach, reach, False)]
    glyphs = [b"", simple_square(1), outline(points, box)]
    return font(glyphs, {0x48: SQUARE, 0x41: 2, 0x61: 2}, advance=0)


def zigzag(points, height=7500):
    """One contour of lines between the bottom and the top of a glyph
    `height` units high (15 times the H), every advance 0."""
    zig = [(height * i // points, 0 if i % 2 == 0 else height, True) for i in range(points)]
    glyphs = [b"", simple_square(), outline(zig, height)]
    return font(glyphs, {0x48: SQUARE, 0x41: 2, 0x61: 2}, advance=0)


FONTS = {
    # Bombs: each expands to millions of points, or costs a million copies.
    "nested-8x7.ttf": lambda: nested(8, 7),
    "cap-nested-8x7.ttf": lambda: nested(8, 7, cap=True),
    "nested-8x10.ttf": lambda: nested(8, 10),
    "components-20000.ttf": lambda: many_components(20000),
    "cap-components-20000.ttf": lambda: many_components(20000, cap=True),
    # 20,000 components that each add nothing, in a box of 1 unit, every
    # advance 0: cheap once, not in a text of thousands of them.
    "empty-components-20000.ttf": lambda: many_components(20000, of=0, advance=0, box=1),
    # Within what a glyph may cost, but not what drawing may: curves cut
    # into 1,024 points each far outside the bitmap, 16,380 lines across it.
    "far-curves-128.ttf": lambda: far_curves(128, 32000),
    "far-curves-512.ttf": lambda: far_curves(512, 32000),
    "zigzag-16380.ttf": lambda: zigzag(16380),
    # Legitimate: nested and composed as deep and wide as real fonts, and more.
    "nested-4x3.ttf": lambda: nested(4, 3),
    "components-64.ttf": lambda: many_components(64),
}

# The text each font is tried with, when not "HA".
TEXTS = {"empty-components-20000.ttf": "H" + "A" * 5000, "zigzag-16380.ttf": "H" + "A" * 15}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in FONTS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
