// Reading, accepting and converting the logo picture.
#include "engine/logo_picture.h"

#include "engine/le_word.h"

namespace emblemix {

LogoPicture ReadLogoPicture(File& file, const std::string& path) {
  file.Open(path, OpenMode::Read);
  LogoPicture picture;
  picture.nCount = file.ReadFull(picture.bytes);
  return picture;
}

bool IsLogoPicture(const LogoPicture& picture) {
  return picture.nCount == LOGO_FILE_SIZE && picture.bytes[18] == 0x80 &&
         picture.bytes[22] == 0x80;
}

ConvertedLogo ConvertLogo(const LogoPicture& picture) {
  ConvertedLogo logo;
  for (std::size_t r = 0; r < LOGO_ROWS; ++r) {
    const std::uint8_t* row = &picture.bytes[LOGO_PIXEL_OFFSET + LOGO_ROW_BYTES * (LOGO_ROWS - 1 - r)];
    for (std::size_t c = 0; c < LOGO_ROW_BYTES; ++c) {
      logo.image[LOGO_ROW_BYTES * r + c] = static_cast<std::uint8_t>(~row[c]);
    }
  }
  logo.wSum = WordSum(logo.image, 0);
  return logo;
}

}  // namespace emblemix
