#!/usr/bin/env python3
"""Makes the pictures that are built to hurt a decoder, and a few legitimate
ones near them, for the hostile-picture table (tests/hostile_pictures_test.cc)
and bench/run_bench.sh. Written byte by byte here, so that each is exactly
what its name says; none is larger than about 1 MB.

Usage: make_hostile_pictures.py FOLDER

Every drawing that converts is the left half black (under "fit" the left 64
columns of the logo), so that a picture decoded wrong shows.
"""
import os
import struct
import sys
import zlib


# --- JPEG: grey, one component, every block flat (DC only) ---------------------

def jpeg_bits_to_bytes(bits):
    """A string of '0' and '1' as entropy-coded bytes: padded with 1s, 0xFF stuffed."""
    bits += "1" * (-len(bits) % 8)
    data = int(bits, 2).to_bytes(len(bits) // 8, "big") if bits else b""
    return data.replace(b"\xff", b"\xff\x00")


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def dc_bits(value):
    """The DC table below: category 0 is '0', category 11 is '10' and 11 bits."""
    if value == 0:
        return "0"
    assert 1024 <= abs(value) <= 2047
    return "10" + format(value if value > 0 else value + 2047, "011b")


def eob_runs(blocks):
    """Progressive AC scans of nothing: end-of-band runs over `blocks` blocks."""
    bits = []
    while blocks:
        run = min(blocks, 32767)
        r = run.bit_length() - 1
        bits.append(format(r, "04b") + (format(run - (1 << r), f"0{r}b") if r else ""))
        blocks -= run
    return "".join(bits)


def grey_jpeg(width, height, scans=None):
    """A grey JPEG whose left half (in whole blocks) is black (0), the rest
    white (255). Baseline when `scans` is None; else progressive with a DC
    scan and scans - 1 AC scans of one band each (bands 1 to 63 in turn:
    past 64 scans the same bands come again)."""
    across, down = (width + 7) // 8, (height + 7) // 8
    black = (across + 1) // 2
    ac = "" if scans else "0"  # baseline: an end of block after each DC
    # Block DC values -1024 (black) and 1016 (white), coded as differences.
    first = dc_bits(-1024) + ac + ("0" + ac) * (black - 1) + dc_bits(2040) + ac + \
        ("0" + ac) * (across - black - 1)
    row = dc_bits(-2040) + first[len(dc_bits(-1024)):]
    dc = jpeg_bits_to_bytes(first + row * (down - 1))

    out = bytearray(b"\xff\xd8")
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC2 if scans else 0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    # DC: category 0 in 1 bit, category 11 in 2.
    out += segment(0xC4, b"\x00" + bytes([1, 1] + [0] * 14) + bytes([0, 11]))
    if scans:
        # AC: the end-of-band runs EOB0 to EOB14, 4 bits each.
        out += segment(0xC4, b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15)))
        out += segment(0xDA, b"\x01\x01\x00" + bytes([0, 0, 0])) + dc
        band = jpeg_bits_to_bytes(eob_runs(across * down))
        for i in range(scans - 1):
            k = i % 63 + 1
            out += segment(0xDA, b"\x01\x01\x00" + bytes([k, k, 0])) + band
    else:
        out += segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
        out += segment(0xDA, b"\x01\x01\x00" + bytes([0, 63, 0])) + dc
    out += b"\xff\xd9"
    return bytes(out)


# --- PNG -------------------------------------------------------------------------

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, idat, interlace=0):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def repeated_zlib(first, row, times):
    """A zlib stream of `first` and then `row` `times` times."""
    return runs_zlib([(first, 1), (row, times)])


def runs_zlib(runs):
    """A zlib stream of each (bytes, times) of `runs` in turn, made without
    compressing it all: a block of copies compressed once after a full
    flush is the same bytes wherever it stands."""
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    per_block = 64
    out, adler = bytearray(b"\x78\xda"), 1
    for data, times in runs:
        if times >= per_block:
            block = deflate.compress(data * per_block) + deflate.flush(zlib.Z_FULL_FLUSH)
            out += block * (times // per_block)
        out += deflate.compress(data * (times % per_block)) + deflate.flush(zlib.Z_FULL_FLUSH)
        for _ in range(times):
            adler = zlib.adler32(data, adler)
    out += deflate.flush()
    return bytes(out) + struct.pack(">I", adler)


def half_row(width, black, white, start=0, step=1):
    """The pixels of a row whose left half is `black`, the rest `white`, at
    columns start, start + step, ..."""
    left = (width + 1) // 2
    return b"".join(black if x < left else white for x in range(start, width, step))


RGBA16_BLACK, RGBA16_CLEAR = b"\0\0\0\0\0\0\xff\xff", b"\0" * 8
ADAM7 = [(0, 8, 0, 8), (4, 8, 0, 8), (0, 4, 4, 8), (2, 4, 0, 4), (0, 2, 2, 4), (1, 2, 0, 2), (0, 1, 1, 2)]


def rgba16_half(width, height, later=b"\2"):
    """16-bit RGBA: the left half opaque black, the right half transparent.
    Each row after the first is filtered by `later` (up or Paeth: all zeros
    for a row the same as the one above)."""
    first = b"\0" + half_row(width, RGBA16_BLACK, RGBA16_CLEAR)
    return png(width, height, 16, 6, repeated_zlib(first, later + b"\0" * 8 * width, height - 1))


def rgba16_half_interlaced(width, height):
    """As rgba16_half, in Adam7's seven passes."""
    runs = []
    for x0, dx, y0, dy in ADAM7:
        cols, rows = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
        if cols > 0 and rows > 0:
            runs += [(b"\0" + half_row(width, RGBA16_BLACK, RGBA16_CLEAR, x0, dx), 1),
                     (b"\2" + b"\0" * 8 * cols, rows - 1)]
    return png(width, height, 16, 6, runs_zlib(runs), interlace=1)


def rgb_half(width, height):
    """8-bit RGB: the left half black, the right half white."""
    first = b"\0" + half_row(width, b"\0\0\0", b"\xff\xff\xff")
    return png(width, height, 8, 2, repeated_zlib(first, b"\2" + b"\0" * 3 * width, height - 1))


def inflate_bomb(inflated):
    """1 x 1 RGB whose image data inflates to `inflated` bytes."""
    return png(1, 1, 8, 2, repeated_zlib(b"\0\0\0\0", b"\0" * (1 << 20), inflated >> 20))


# --- BMP and GIF -------------------------------------------------------------

def half_bmp24(side):
    row = (b"\0\0\0" * (side // 2) + b"\xff\xff\xff" * (side - side // 2)).ljust((side * 3 + 3) // 4 * 4, b"\0")
    pixels = row * side
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + \
        struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels


def bmp1_short_palette(side):
    """A 1-bit BMP whose palette has one colour while its pixels use two."""
    row = (b"\x0f" * (side // 8)).ljust((side + 31) // 32 * 4, b"\0")
    pixels = row * side
    offset = 14 + 40 + 4
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + \
        struct.pack("<IiiHHIIiiII", 40, side, side, 1, 1, 0, len(pixels), 2835, 2835, 1, 0) + \
        b"\0\0\0\0" + pixels


def gif_lzw(indices):
    """LZW with a clear code before every two pixels: every code 3 bits."""
    codes = []
    for i in range(0, len(indices), 2):
        codes += [4] + indices[i:i + 2]
    codes.append(5)
    value = sum(code << (3 * i) for i, code in enumerate(codes))
    data = value.to_bytes((3 * len(codes) + 7) // 8, "little")
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return b"\x02" + blocks + b"\x00"


def gif(screen_width, screen_height, frames):
    """frames: (x, y, width, height, indices); palette black, white."""
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", screen_width, screen_height, 0x81, 1, 0))
    out += b"\0\0\0\xff\xff\xff\0\0\0\0\0\0"
    for x, y, w, h, indices in frames:
        out += b"\x21\xf9\x04\x00\x01\x00\x00\x00"  # 1/100 s each
        out += b"\x2c" + struct.pack("<HHHHB", x, y, w, h, 0) + gif_lzw(indices)
    return bytes(out + b"\x3b")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    half = [0 if x < 64 else 1 for y in range(128) for x in range(128)]
    bmp = half_bmp24(128)
    pictures = {
        # Progressive JPEGs: as many scans as a careful encoder makes, more
        # than any makes, thousands on the largest picture allowed, and one
        # whose coefficients alone take hundreds of megabytes.
        "scans-64.jpg": grey_jpeg(256, 256, 64),
        "scans-101.jpg": grey_jpeg(512, 512, 101),
        "scans-5000-9999.jpg": grey_jpeg(9999, 9999, 5000),
        "scans-10-9999.jpg": grey_jpeg(9999, 9999, 10),
        "baseline-9999.jpg": grey_jpeg(9999, 9999),
        # PNG: image data inflating far past a 1 x 1 picture; the largest
        # picture allowed at 16 bits a channel.
        "inflate-256m.png": inflate_bomb(256 << 20),
        "rgba16-9999.png": rgba16_half(9999, 9999),
        "rgba16-paeth-9999.png": rgba16_half(9999, 9999, later=b"\4"),
        "rgba16-adam7-9999.png": rgba16_half_interlaced(9999, 9999),
        "rgb-30000x3333.png": rgb_half(30000, 3333),
        # BMPs cut short: after the header, in the middle of the pixels,
        # at 1,000 bytes; and whole.
        "cut-header.bmp": bmp[:54],
        "cut-half.bmp": bmp[:54 + (len(bmp) - 54) // 2],
        "cut-1000.bmp": bmp[:1000],
        "whole.bmp": bmp,
        # A colour its palette does not have.
        "palette-short.bmp": bmp1_short_palette(128),
        # GIFs: thousands of frames after the first; a screen of 9,999 x
        # 9,999 for a frame of one pixel.
        "frames-5000.gif": gif(128, 128, [(0, 0, 128, 128, half)] +
                               [(i % 128, 0, 1, 1, [0]) for i in range(4999)]),
        "screen-9999.gif": gif(9999, 9999, [(0, 0, 1, 1, [0])]),
    }
    for name, data in pictures.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
