// Reading, accepting and converting the logo picture.
#include "engine/logo_picture.h"

#include "engine/le_word.h"

namespace emblemix {

LogoPicture ReadLogoPicture(File& file) {
  LogoPicture picture;
  picture.nCount = file.ReadFull(picture.bytes);
  return picture;
}

bool IsLogoPicture(const LogoPicture& picture) {
  return picture.nCount == LOGO_FILE_SIZE && picture.bytes[LOGO_WIDTH_OFFSET] == 0x80 &&
         picture.bytes[LOGO_HEIGHT_OFFSET] == 0x80;
}

bool IsTopDown(const LogoPicture& picture) {
  // The height is a signed 32-bit field; a negative one stores the top row
  // first.
  return (picture.bytes[LOGO_HEIGHT_OFFSET + 3] & 0x80) != 0;
}

ConvertedLogo ConvertLogo(const LogoPicture& picture) {
  ConvertedLogo logo;
  const bool topDown = IsTopDown(picture);
  for (std::size_t r = 0; r < static_cast<std::size_t>(kLogoSide); ++r) {
    const std::size_t stored = topDown ? r : kLogoSide - 1 - r;
    const std::uint8_t* row = &picture.bytes[LOGO_PIXEL_OFFSET + LOGO_ROW_BYTES * stored];
    for (std::size_t c = 0; c < LOGO_ROW_BYTES; ++c) {
      logo.image[LOGO_ROW_BYTES * r + c] = static_cast<std::uint8_t>(~row[c]);
    }
  }
  logo.wSum = WordSum(logo.image, 0);
  return logo;
}

}  // namespace emblemix
