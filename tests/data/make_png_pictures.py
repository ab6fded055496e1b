#!/usr/bin/env python3
"""Makes the PNGs that the PNG reader's tests compare with libpng
(tests/png_reader_test.cc): written byte by byte here, every colour type and
bit depth, plain and interlaced, with and without transparency, each row
filtered in turn by each of the five filters, over random samples; a few
made by ImageMagick from its built-in pictures; a few large enough to be
inflated on a second thread; and damaged ones.

Usage: make_png_pictures.py FOLDER

ok-*.png: pictures libpng reads; bad-*.png: pictures it refuses. Either way
the reader must give libpng's pixels or libpng's verdict.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
ADAM7 = [(0, 8, 0, 8), (4, 8, 0, 8), (0, 4, 4, 8), (2, 4, 0, 4), (0, 2, 2, 4), (1, 2, 0, 2), (0, 1, 1, 2)]
SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def ihdr(width, height, depth, colour, interlace=0, compression=0, method=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, compression, method,
                                      interlace))


def pack_row(pixels, depth):
    """A row of pixels (each a list of samples) as bytes at `depth`."""
    samples = [s for p in pixels for s in p]
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, bits, value = bytearray(), 0, 0
    for s in samples:
        value, bits = value << depth | s, bits + depth
        if bits == 8:
            out.append(value)
            bits = value = 0
    if bits:
        out.append(value << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered(kind, row, prev, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        predicted = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - predicted) & 0xFF)
    return bytes(out)


def image_data(pixels, width, height, depth, colour, interlace, first_filter=0):
    """The filtered rows of `pixels` (rows of pixels), each row filtered by
    the next of the five filters in turn."""
    bpp = max(1, SAMPLES[colour] * depth // 8)
    passes = ADAM7 if interlace else [(0, 1, 0, 1)]
    out, kind = bytearray(), first_filter
    for x0, dx, y0, dy in passes:
        rows = [pack_row(pixels[y][x0::dx], depth) for y in range(y0, height, dy)]
        if width <= x0 or not rows:
            continue
        prev = bytes(len(rows[0]))
        for row in rows:
            out += filtered(kind % 5, row, prev, bpp)
            kind += 1
            prev = row
    return bytes(out)


def random_pixels(rng, width, height, depth, colour, often=None):
    """Random samples; about a quarter of the pixels `often` when given."""
    top = (1 << depth) - 1
    rows = []
    for _ in range(height):
        row = []
        for _ in range(width):
            if often is not None and rng.random() < 0.25:
                row.append(list(often))
            else:
                row.append([rng.randint(0, top) for _ in range(SAMPLES[colour])])
        rows.append(row)
    return rows


def picture(width, height, depth, colour, interlace=0, before=b"", pixels=None, rng=None,
            split=None):
    """A whole PNG; `before`: chunks between IHDR and IDAT; `split`: the
    image data in IDATs of this many bytes."""
    pixels = pixels or random_pixels(rng, width, height, depth, colour)
    data = zlib.compress(image_data(pixels, width, height, depth, colour, interlace), 9)
    parts = [data[i:i + split] for i in range(0, len(data), split)] if split else [data]
    return SIGNATURE + ihdr(width, height, depth, colour, interlace) + before + \
        b"".join(chunk(b"IDAT", p) for p in parts) + chunk(b"IEND", b"")


def good_pictures(rng):
    pictures = {}
    depths = {0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16]}
    sizes = [(1, 1), (7, 5), (33, 9), (3, 17)]
    for colour, colour_depths in depths.items():
        for depth in colour_depths:
            for interlace in (0, 1):
                for width, height in sizes:
                    name = f"ok-c{colour}-d{depth}-i{interlace}-{width}x{height}"
                    top = (1 << depth) - 1
                    if colour == 3:
                        entries = 1 << depth
                        palette = bytes(rng.randint(0, 255) for _ in range(3 * entries))
                        alpha = bytes(rng.randint(0, 255) for _ in range(max(1, entries // 2)))
                        pictures[name] = picture(width, height, depth, colour, interlace,
                                                 chunk(b"PLTE", palette), rng=rng)
                        pictures[name + "-alpha"] = picture(
                            width, height, depth, colour, interlace,
                            chunk(b"PLTE", palette) + chunk(b"tRNS", alpha), rng=rng)
                        continue
                    pictures[name] = picture(width, height, depth, colour, interlace, rng=rng)
                    if colour in (0, 2):
                        # A colour key that a quarter of the pixels have; at
                        # 16 bits others differ from it in the low byte alone.
                        key = [rng.randint(0, top) for _ in range(SAMPLES[colour])]
                        pixels = random_pixels(rng, width, height, depth, colour, often=key)
                        if depth == 16:
                            for row in pixels[::2]:
                                row[0] = [k ^ 1 for k in key]
                        trns = b"".join(struct.pack(">H", k) for k in key)
                        pictures[name + "-key"] = picture(width, height, depth, colour, interlace,
                                                          chunk(b"tRNS", trns), pixels=pixels)
    # A key with bits above the depth (only those within it count); a
    # palette shorter than the indices used (black past its end, opaque past
    # its alpha), and one longer than the depth allows (cut to it).
    key = [[0x105 & 0xF]]
    pixels = random_pixels(rng, 9, 9, 4, 0, often=key[0])
    pictures["ok-grey4-wide-key"] = picture(9, 9, 4, 0, 0, chunk(b"tRNS", b"\x01\x05"), pixels=pixels)
    pixels = random_pixels(rng, 9, 9, 8, 0, often=[5])
    pictures["ok-grey8-wide-key"] = picture(9, 9, 8, 0, 0, chunk(b"tRNS", b"\x01\x05"), pixels=pixels)
    pictures["ok-palette-short"] = picture(16, 4, 4, 3, 0, chunk(b"PLTE", b"\xff\x00\x00" * 3) +
                                           chunk(b"tRNS", b"\x80"), rng=rng)
    pictures["ok-palette-long"] = picture(16, 4, 1, 3, 0, chunk(b"PLTE", bytes(range(30))), rng=rng)
    # A palette in a colour picture (unused), ancillary chunks known and
    # unknown, image data in many chunks with empty ones among them.
    pictures["ok-rgb-palette"] = picture(8, 8, 8, 2, 0, chunk(b"PLTE", b"\x01\x02\x03"), rng=rng)
    pictures["ok-ancillary"] = picture(8, 8, 8, 6, 0, chunk(b"gAMA", b"\x00\x00\xb1\x8f") +
                                       chunk(b"tEXt", b"a\x00b") + chunk(b"quUx", b"123"), rng=rng)
    many = picture(40, 40, 8, 2, 1, rng=rng, split=7)
    first_end = 33 + 12 + 7  # the signature, IHDR, the first IDAT
    pictures["ok-many-chunks"] = many[:first_end] + chunk(b"IDAT", b"") + many[first_end:]
    return pictures


def replace_chunk(png, kind, data):
    """png with its first `kind` chunk's data replaced (a right CRC)."""
    at = png.index(kind) - 4
    length = struct.unpack(">I", png[at:at + 4])[0]
    return png[:at] + chunk(kind, data) + png[at + 12 + length:]


def bad_pictures(rng):
    base = picture(16, 8, 8, 2, 0, rng=rng)
    idat_at = base.index(b"IDAT") - 4
    idat_length = struct.unpack(">I", base[idat_at:idat_at + 4])[0]
    idat = base[idat_at + 8:idat_at + 8 + idat_length]
    raw = zlib.decompress(idat)
    head, tail = base[:idat_at], base[idat_at + 12 + idat_length:]

    def with_data(data, extra=b""):
        return head + chunk(b"IDAT", data) + extra + tail

    rows = lambda data: zlib.compress(data, 9)
    palette_png = picture(8, 8, 8, 3, 0, chunk(b"PLTE", bytes(48)), rng=rng)
    grey = picture(8, 8, 8, 0, 0, rng=rng)
    rgba = picture(8, 8, 8, 6, 0, rng=rng)
    out = {
        # Cut short: in the header, in the image data, before its CRC.
        "bad-cut-header": base[:20],
        "bad-cut-data": base[:idat_at + 8 + idat_length // 2],
        "bad-cut-crc": base[:idat_at + 8 + idat_length],
        # The image data: a filter past 4, ending a row early, more rows than
        # the header, bytes after its end in its chunk, broken, a window
        # larger than zlib's, a preset dictionary.
        "bad-filter": with_data(rows(raw[:49] + b"\x05" + raw[50:])),
        "bad-short-data": with_data(rows(raw[:-1])),
        "bad-long-data": with_data(rows(raw + raw[:49])),
        "bad-data-after-end": with_data(idat + b"\x00\x00"),
        "bad-broken-stream": with_data(idat[:2] + b"\xff" * 8 + idat[10:]),
        "bad-window": with_data(bytes([0x88, (31 - 0x88 * 256 % 31) % 31]) + idat[2:]),
        "bad-dictionary": with_data(b"\x78\xbb" + idat[2:]),
        # Chunks: another between two parts of the image data; out of order
        # or repeated; an unknown critical one; a type that is not letters; a
        # length past 2^31 - 1; an ancillary chunk over 4 MiB.
        "bad-chunk-between": head + chunk(b"IDAT", idat[:10]) + chunk(b"tEXt", b"a\x00b") +
        chunk(b"IDAT", idat[10:]) + tail,
        "bad-end-first": head + chunk(b"IEND", b"") + chunk(b"IDAT", idat) + tail,
        "bad-data-first": SIGNATURE + chunk(b"IDAT", idat) + base[8:],
        "bad-two-headers": base[:33] + base[8:33] + base[33:],
        "bad-critical": head + chunk(b"ABCD", b"") + chunk(b"IDAT", idat) + tail,
        "bad-type": head + chunk(b"ab1d", b"") + chunk(b"IDAT", idat) + tail,
        "bad-length": head + b"\x80\x00\x00\x00tEXt" + chunk(b"IDAT", idat) + tail,
        "bad-huge-ancillary": head + chunk(b"zTXt", bytes(5 << 20)) + chunk(b"IDAT", idat) + tail,
        # Headers: a depth the colour type does not have, a compression or
        # filter method or interlace that does not exist, no width.
        "bad-depth": replace_chunk(base, b"IHDR", struct.pack(">IIBBBBB", 16, 8, 4, 2, 0, 0, 0)),
        "bad-compression": replace_chunk(base, b"IHDR", struct.pack(">IIBBBBB", 16, 8, 8, 2, 1, 0, 0)),
        "bad-method": replace_chunk(base, b"IHDR", struct.pack(">IIBBBBB", 16, 8, 8, 2, 0, 1, 0)),
        "bad-interlace": replace_chunk(base, b"IHDR", struct.pack(">IIBBBBB", 16, 8, 8, 2, 0, 0, 2)),
        "bad-colour": replace_chunk(base, b"IHDR", struct.pack(">IIBBBBB", 16, 8, 8, 5, 0, 0, 0)),
        "bad-no-width": replace_chunk(base, b"IHDR", struct.pack(">IIBBBBB", 0, 8, 8, 2, 0, 0, 0)),
        "bad-header-length": replace_chunk(base, b"IHDR", base[16:29] + b"\x00"),
        # Palettes: none, two, in a grey picture, empty, not whole entries,
        # alpha for more entries than it has, alpha before it.
        "bad-no-palette": palette_png.replace(chunk(b"PLTE", bytes(48)), b""),
        "bad-two-palettes": palette_png.replace(chunk(b"PLTE", bytes(48)), chunk(b"PLTE", bytes(48)) * 2),
        "bad-grey-palette": grey[:33] + chunk(b"PLTE", bytes(3)) + grey[33:],
        "bad-empty-palette": replace_chunk(palette_png, b"PLTE", b""),
        "bad-palette-length": replace_chunk(palette_png, b"PLTE", bytes(47)),
        "bad-palette-alpha": palette_png.replace(chunk(b"PLTE", bytes(48)),
                                                 chunk(b"PLTE", bytes(48)) + chunk(b"tRNS", bytes(17))),
        "bad-alpha-first": palette_png.replace(chunk(b"PLTE", bytes(48)),
                                               chunk(b"tRNS", bytes(2)) + chunk(b"PLTE", bytes(48))),
        # Colour keys: of the wrong length, two, with an alpha channel, before
        # a palette in a colour picture.
        "bad-key-length": grey[:33] + chunk(b"tRNS", b"\x00") + grey[33:],
        "bad-two-keys": grey[:33] + chunk(b"tRNS", b"\x00\x01") * 2 + grey[33:],
        "bad-key-alpha": rgba[:33] + chunk(b"tRNS", bytes(6)) + rgba[33:],
        "bad-key-before-palette": base[:33] + chunk(b"tRNS", bytes(6)) + chunk(b"PLTE", bytes(3)) + base[33:],
        # Too large, from the header.
        "bad-wide": replace_chunk(base, b"IHDR", struct.pack(">IIBBBBB", 30001, 1, 8, 2, 0, 0, 0)),
        "bad-many-pixels": replace_chunk(base, b"IHDR", struct.pack(">IIBBBBB", 10001, 10001, 8, 2, 0, 0, 0)),
    }
    # What libpng lets pass: wrong checksums, no end chunk, image data
    # chunks after the stream's end, a colour key after the image data.
    out["ok-bad-crc"] = base[:idat_at + 8 + idat_length] + b"\x00\x00\x00\x00" + tail
    out["ok-bad-adler"] = with_data(idat[:-4] + b"\x00\x00\x00\x00")
    out["ok-no-end"] = base[:-12]
    out["ok-data-after-end"] = with_data(idat, chunk(b"IDAT", b"\x00" * 9))
    out["ok-key-after-data"] = with_data(idat, chunk(b"tRNS", bytes(6)))
    return out


def large_pictures(rng):
    """Pictures of more than 1 MiB of rows to inflate, which the reader
    inflates ahead on a second thread: random rows as stored (a random
    filter byte each, small differences that compress well), plain and
    interlaced, at 8 and 16 bits; and damaged in each way the image data
    can be, found by either thread: a filter past 4 half-way, a stream
    broken half-way, ending before the last row, going on past it, bytes
    after its end."""
    def stored_rows(width, height, depth, colour, interlace):
        passes = ADAM7 if interlace else [(0, 1, 0, 1)]
        out = bytearray()
        for x0, dx, y0, dy in passes:
            cols, rows = len(range(x0, width, dx)), len(range(y0, height, dy))
            if cols == 0 or rows == 0:
                continue
            size = (cols * SAMPLES[colour] * depth + 7) // 8
            for _ in range(rows):
                out.append(rng.randrange(5))
                out += bytes(rng.choices((0, 0, 0, 1, 255), k=size))
        return bytes(out)

    def png(width, height, depth, colour, interlace, data):
        return SIGNATURE + ihdr(width, height, depth, colour, interlace) + \
            chunk(b"IDAT", data) + chunk(b"IEND", b"")

    out = {
        "ok-large-c2-d16-i1-440x400": png(440, 400, 16, 2, 1,
                                          zlib.compress(stored_rows(440, 400, 16, 2, 1), 6)),
    }
    raw = stored_rows(700, 400, 8, 6, 0)
    data = zlib.compress(raw, 6)
    row = 700 * 4 + 1
    for name, stream in (
            ("ok-large-c6-d8-i0-700x400", data),
            ("bad-large-filter", zlib.compress(raw[:200 * row] + b"\x05" + raw[200 * row + 1:], 6)),
            ("bad-large-broken-stream", data[:len(data) // 2] + b"\xff" * 8 + data[len(data) // 2 + 8:]),
            ("bad-large-short-data", zlib.compress(raw[:-row // 2], 6)),
            ("bad-large-long-data", zlib.compress(raw + raw[:row], 6)),
            ("bad-large-data-after-end", data + b"\x00\x00")):
        out[name] = png(700, 400, 8, 6, 0, stream)
    return out


def imagemagick_pictures(folder):
    """A few from ImageMagick's own encoder, when it is installed."""
    magick = shutil.which("convert-im6.q16") or shutil.which("convert")
    if not magick:
        return
    jobs = {
        "ok-im-rose-png24.png": ["rose:", "PNG24:"],
        "ok-im-rose-png48-interlaced.png": ["rose:", "-interlace", "PNG", "PNG48:"],
        "ok-im-logo-png8.png": ["logo:", "-resize", "50%", "PNG8:"],
        "ok-im-logo-png64.png": ["logo:", "-resize", "25%", "-alpha", "set", "-channel", "A",
                                 "-fx", "i/w", "PNG64:"],
        "ok-im-gradient-grey16.png": ["-size", "37x71", "gradient:", "-depth", "16", "PNG:"],
        "ok-im-granite-grey1.png": ["granite:", "-monochrome", "PNG:"],
    }
    for name, args in jobs.items():
        *options, encoder = args
        subprocess.run([magick] + options + [encoder + os.path.join(folder, name)], check=True)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(26)
    pictures = good_pictures(rng)
    pictures.update(bad_pictures(rng))
    pictures.update(large_pictures(rng))
    for name, data in pictures.items():
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(data)
    imagemagick_pictures(folder)


if __name__ == "__main__":
    main()
