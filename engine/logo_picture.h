// The logo picture: a 128 x 128, 1-bit BMP of exactly 2,110 bytes. The engine
// reads it, accepts it by its length and two header bytes, and converts its
// pixel rows into the 2,048-byte image of one logo slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/file.h"
#include "engine/firmware_image.h"

namespace emblemix {

inline constexpr std::size_t LOGO_FILE_SIZE = 2110;    // the only accepted length
inline constexpr std::size_t LOGO_READ_LIMIT = 2400;   // most bytes read from a picture
inline constexpr std::size_t LOGO_WIDTH_OFFSET = 18;   // BITMAPINFOHEADER width, 32-bit LE
inline constexpr std::size_t LOGO_HEIGHT_OFFSET = 22;  // height; negative: rows top-down
inline constexpr std::size_t LOGO_PIXEL_OFFSET = 62;   // first pixel byte (first stored row)
inline constexpr std::size_t LOGO_ROW_BYTES = 16;      // 128 pixels a row, 1 bit each

// A logo's side in dots: 128 rows of 128 (LOGO_ROW_BYTES bytes a row). The
// one name of it in the code.
inline constexpr int kLogoSide = 128;

// What ReadLogoPicture got: the first nCount bytes of the file.
struct LogoPicture {
  std::array<std::uint8_t, LOGO_READ_LIMIT> bytes{};
  std::size_t nCount = 0;
};

// 128 rows of 16 bytes, top row first, most significant bit leftmost; a set
// bit is a pixel of palette index 0.
using LogoSlotImage = std::array<std::uint8_t, LOGO_SLOT_SIZE>;

struct ConvertedLogo {
  LogoSlotImage image{};
  std::uint16_t wSum = 0;  // WordSum of image, seed 0
};

// Reads at most LOGO_READ_LIMIT bytes of the open picture file. The caller
// opens the file (OpenMode::ReadShared) and closes it. A failed read raises
// FileError. REQUIRES: picture is open.
LogoPicture ReadLogoPicture(File& picture);

// True when the picture is exactly LOGO_FILE_SIZE bytes and the low bytes of
// its width (offset 18) and height (offset 22) are both 0x80.
bool IsLogoPicture(const LogoPicture& picture);

// True when the picture stores its top row first (a negative height).
bool IsTopDown(const LogoPicture& picture);

// The slot image of an accepted picture: rows top row first (a bottom-up
// picture's in reverse order), every bit inverted, and its word sum.
ConvertedLogo ConvertLogo(const LogoPicture& picture);

}  // namespace emblemix
