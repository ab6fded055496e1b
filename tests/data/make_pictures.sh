#!/usr/bin/env bash
# Makes the converter's test pictures with ImageMagick: the same few
# drawings in every format the converter reads, and damaged files.
# Usage: make_pictures.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

# A 256 x 256 picture, its left half black: under "fit" the left 64 columns.
convert -size 256x256 xc:white -fill black -draw "rectangle 0,0 127,255" half.ppm
convert half.ppm PNG24:half-rgb.png
convert half.ppm -type Palette PNG8:half-palette.png
convert half.ppm -colorspace Gray -quality 95 half-grey.jpg
convert half.ppm -type TrueColor -quality 95 half-colour.jpg
convert half.ppm half.gif
# A progressive JPEG, an interlaced 16-bit PNG, and a colour JPEG eight
# times larger (a decoder may read it at an eighth of its size).
convert half.ppm -type TrueColor -interlace JPEG -quality 95 half-progressive.jpg
convert half.ppm -depth 16 -interlace PNG PNG48:half-interlaced-16.png
convert -size 2048x2048 xc:white -fill black -draw "rectangle 0,0 1023,2047" -type TrueColor \
        -sampling-factor 2x2 -quality 90 half-2048.jpg
convert half.ppm -type TrueColor -compress none BMP3:half-24.bmp
# 8 bits a pixel needs more than 16 colours: a row of near-whites at the
# bottom right, white again once thresholded.
near_whites=()
for i in $(seq 0 19); do near_whites+=(-fill "gray($((236 + i)))" -draw "point $((200 + i)),255"); done
convert half.ppm "${near_whites[@]}" -type Palette -compress none BMP3:half-8.bmp
# 1-bit BMPs with either palette order (what a viewer shows is the same).
convert half.ppm -monochrome -type Bilevel BMP3:half-1.bmp
python3 - half-1.bmp half-1-swapped.bmp <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
offset = int.from_bytes(b[10:14], 'little')
b[54:58], b[58:62] = b[58:62], b[54:58]
for i in range(offset, len(b)):
    b[i] ^= 0xFF
open(sys.argv[2], 'wb').write(b)
PY
# Alpha: the right half transparent black, laid over white it is white.
convert -size 256x256 xc:none -fill black -draw "rectangle 0,0 127,255" \
        -fill "rgba(0,0,0,0)" -draw "rectangle 128,0 255,255" PNG32:half-alpha.png

# Transparency by a colour key (tRNS) in an RGB PNG: the right half red and
# transparent, white over white; were it drawn, red (grey 76) would be black
# under a threshold of 128.
convert -size 256x256 xc:red -fill black -draw "rectangle 0,0 127,255" -transparent red \
        PNG24:half-key.png

# A photo-like JPEG (colour, halved chroma) and its pixels as ImageMagick
# decodes them, kept lossless: JPEG decoders round differently, so the
# table compares the two within a tolerance.
convert -seed 3 -size 320x240 plasma:fractal -blur 0x1 -quality 85 photo.jpg
convert photo.jpg PNG24:photo.png
# A larger photo-like JPEG, which a decoder may read at a quarter of its
# size for "fit", at a half for "fill" and whole for "center".
convert -seed 5 -size 1280x960 plasma:fractal -blur 0x2 -quality 85 photo-1280.jpg
# For decoding at an eighth: a progressive photo whose sides are no
# multiple of 8, and a CMYK JPEG (its grey is no one channel of it).
convert -seed 9 -size 1001x749 plasma:fractal -blur 0x1 -interlace JPEG -quality 80 \
        photo-odd-progressive.jpg
convert half.ppm -colorspace CMYK -quality 95 half-cmyk.jpg

# Small and odd-sized black pictures: 64 x 32 and 200 x 100.
convert -size 64x32 xc:black PNG24:black-64x32.png
convert -size 200x100 xc:black PNG24:black-200x100.png
# 200 x 100 with its left half black, for "fill" (the centred square).
convert -size 200x100 xc:white -fill black -draw "rectangle 0,0 99,99" PNG24:half-200x100.png
# Grey levels: 50 % grey, and a two-level picture (60 left, 200 right).
convert -size 128x128 xc:"gray(128)" PNG24:grey50.png
convert -size 128x128 xc:"gray(200)" -fill "gray(60)" -draw "rectangle 0,0 63,127" PNG24:two-levels.png

# Damaged and not a picture.
: > empty.png
echo "This is a text file, not a picture." > text.png
head -c 300 half-rgb.png > cut.png
head -c 400 half-colour.jpg > cut.jpg
# A JPEG whose first Huffman table declares 510 codes (at most 256 fit).
python3 - half-colour.jpg bad-table.jpg <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
at = b.index(b'\xff\xc4')
b[at + 5 + 14] = b[at + 5 + 15] = 255
open(sys.argv[2], 'wb').write(b)
PY
# A PNG whose header claims 100,000 x 100,000 pixels.
python3 - huge.png <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
header = struct.pack('>IIBBBBB', 100000, 100000, 8, 2, 0, 0, 0)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                              chunk(b'IDAT', zlib.compress(b'\0' * 64)) + chunk(b'IEND', b''))
PY
rm -f half.ppm
