// The portable PNG reader: a PNG decoded row by row into a PictureSink, in
// memory that follows its width (three rows and zlib's window), whatever its
// height, for any backend (it needs zlib and nothing of the platform).
//
// Every colour type and bit depth, palettes, colour keys and Adam7
// interlacing are read, and the sink is given exactly what the libpng
// decoder gives it: 8 bits a channel (the high byte of 16), a palette
// expanded to RGB, transparency (a palette's alpha, a colour key compared
// at the file's depth) as RGBA, grey with transparency as RGBA, grey
// without it as one level a pixel; an interlaced picture's pixels pass by
// pass as they are stored. The chunks are walked once: IHDR, PLTE, tRNS
// and IDAT are read, other ancillary chunks skipped, an unknown critical
// one is damage; the checksums (the chunks' CRCs and the image data's
// Adler-32) are not checked, as by the other decoders.
#pragma once

#include <cstdint>
#include <span>

#include "engine/picture/picture_decoder.h"

namespace emblemix {

// Decodes a PNG into `sink`. Raises PictureError: NotAPicture without the
// signature, TooLarge for a size PictureSizeAllowed refuses (seen in the
// header, before any allocation), Damaged for anything else the picture
// cannot be read by (cut short, chunks out of order or malformed, image
// data that is broken, ends before the last row or goes on past it); or
// std::bad_alloc, or what the sink raises. A picture refused part way may
// have given the sink some of its rows.
void ReadPng(std::span<const std::uint8_t> encoded, PictureSink& sink);

}  // namespace emblemix
