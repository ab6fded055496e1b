// The shared 1-bit bitmap of a logo's dots.
#include "ui/logo_bitmap.h"

namespace {

struct DotsDib {
  BITMAPINFOHEADER header;
  RGBQUAD palette[2];
};

// The header of a slot's dots as a 1-bit DIB: 128 x 128, top row first,
// palette entry 0 white (no dot) and entry 1 black (a dot), so that the
// slot's own bits are the pixels.
const BITMAPINFO* LogoDotsInfo() {
  static const DotsDib dib = [] {
    DotsDib d{};
    d.header = TopDownDibHeader(emblemix::kLogoSide, emblemix::kLogoSide, 1);
    d.header.biClrUsed = 2;
    d.palette[0] = {255, 255, 255, 0};
    d.palette[1] = {0, 0, 0, 0};
    return d;
  }();
  return reinterpret_cast<const BITMAPINFO*>(&dib);
}

}  // namespace

BITMAPINFOHEADER TopDownDibHeader(int width, int height, WORD bits) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = -height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biCompression = BI_RGB;
  return header;
}

void DrawLogoDots(HDC dc, const emblemix::LogoSlotImage& dots, int x, int y, int width,
                  int height) {
  const bool whole = width % emblemix::kLogoSide == 0 && height % emblemix::kLogoSide == 0 &&
                     width > 0 && height > 0;
  const int oldMode = SetStretchBltMode(dc, whole ? COLORONCOLOR : HALFTONE);
  // HALFTONE needs the brush origin set after the mode.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, x, y, width, height, 0, 0, emblemix::kLogoSide, emblemix::kLogoSide,
                dots.data(), LogoDotsInfo(), DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, oldMode);
}
