// The parts of stb (Debian's libstb-dev) that the engine uses, declared
// once; engine/stb.cc holds their implementations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/picture/picture_decoder.h"

namespace emblemix {

// False when a JPEG declares a Huffman table of more than 256 codes, which
// stb_image (the version stb.cc pins) would build over the rest of its
// decoder: such a file is refused before stb_image reads it.
bool StbJpegTablesFit(std::span<const std::uint8_t> jpeg);

// The bytes stb_image takes for a progressive JPEG's coefficients, which
// it keeps whole (each component's, 2 bytes a pixel); 0 for a baseline
// JPEG or one whose frame header it cannot read.
std::uint64_t StbJpegCoefficientBytes(std::span<const std::uint8_t> jpeg);

// A JPEG's luminance at an eighth of its size, as libjpeg's scaling by 1/8
// gives it: each 8 x 8 block of the luminance becomes one pixel, its mean
// level (the block's DC coefficient; rounded and limited as libjpeg does),
// so stb_image decodes the entropy-coded data but makes no full-size
// pixels. For a grey JPEG or a YCbCr one whose luminance is not subsampled:
// any other (RGB, CMYK, YCCK) is Unsuited and is decoded whole; one that
// stb_image cannot read (or StbJpegTablesFit refuses) is Unread. The
// caller checks the picture's size and evident damage first.
// Made puts the levels in `luma` (one channel).
enum class StbEighth { Made, Unsuited, Unread };
StbEighth StbJpegLumaEighth(std::span<const std::uint8_t> jpeg, RgbaImage& luma);

// True when StbJpegLumaEighth would read this JPEG at an eighth (grey, or
// YCbCr with its luminance whole), from its frame's header.
bool StbJpegEighthSuits(std::span<const std::uint8_t> jpeg);

// A JPEG's luminance whole, given to `sink` row by row (one channel): what
// stb_image gives for it as grey levels, for the same JPEGs as
// StbJpegLumaEighth, without the other components' inverse DCT and without
// a copy of the picture. Unsuited and Unread as there; what the sink raises
// passes on.
StbEighth StbJpegLumaInto(std::span<const std::uint8_t> jpeg, PictureSink& sink);

// True when stb_image's last failure on this thread was a failed
// allocation.
bool StbRanOutOfMemory();

}  // namespace emblemix

#include <stb_image.h>
#include <stb_image_resize.h>
