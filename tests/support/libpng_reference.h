// libpng, set up as the PNG reader promises to read (8 bits from 16 by the
// high byte, palettes and colour keys expanded, grey with transparency as
// RGBA, an interlaced picture's rows pass by pass, the checksums not
// checked), so that the tests and the picture fuzz target can hold the
// reader to the pixels and verdicts of a decoder written by others.
#pragma once

#include "engine/picture/picture_decoder.h"

namespace emblemix::testing {

// A PictureDecoder that reads PNGs only, through libpng. Raises PictureError
// as the PNG reader does (TooLarge for a size PictureSizeAllowed refuses,
// Damaged for anything else libpng refuses).
PictureDecoder& LibpngDecoder();

}  // namespace emblemix::testing
