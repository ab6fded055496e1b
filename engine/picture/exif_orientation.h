// The orientation a phone or camera records in a JPEG's EXIF block, so that
// the converter turns the picture upright as every viewer shows it before
// any turn of the user's own.
#pragma once

#include <cstdint>
#include <span>

#include "engine/picture/logo_conversion.h"

namespace emblemix {

// The orientation of an encoded JPEG (the value 1 to 8 of tag 0x0112 in its
// first EXIF image directory); 1 for any other file, a JPEG without the
// tag, and an EXIF block that is damaged or holds another value.
int ExifOrientation(std::span<const std::uint8_t> encoded);

// The turn and mirror that show a picture of `orientation` upright (1 to 8;
// 1 for any other value): 6 a quarter clockwise, 8 anticlockwise, 3 a half,
// 2 and 4 mirrored left-right and top-bottom, 5 and 7 a quarter clockwise
// and anticlockwise, then mirrored left-right. No trim.
PictureShape OrientationShape(int orientation);

// One shape that does `first`'s turn and mirrors, then `second`'s; the
// trim is `second`'s.
PictureShape ThenShape(const PictureShape& first, const PictureShape& second);

}  // namespace emblemix
