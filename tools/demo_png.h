// The demo picture for the logo converter: a colour PNG of another size
// than a logo, with transparent parts, as a customer's artwork arrives.
#pragma once

#include "tools/sample_files.h"

namespace emblemix {

inline constexpr int kDemoPngWidth = 300;
inline constexpr int kDemoPngHeight = 200;

// A 300 x 200 RGBA PNG: on a transparent background, a dark blue rounded
// badge with a white ring and an orange, half-transparent disc across its
// edge. Encoded by stb_image_write (Debian's libstb-dev).
Bytes MakeDemoPng();

}  // namespace emblemix
