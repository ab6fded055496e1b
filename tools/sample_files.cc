// Builds valid sample firmware images and 1-bit BMP pictures.
#include "tools/sample_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "engine/firmware_image.h"
#include "engine/le_word.h"
#include "engine/logo_picture.h"

namespace emblemix {

namespace {

void PutLE32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void FixChecksum(Bytes& image) {
  if (image.size() != FIRMWARE_SIZE) throw std::invalid_argument("firmware image of wrong size");
  StoreWordLE(&image[CHECKSUM_OFFSET], 0);
  const std::span<const std::uint8_t> summed(image.data() + FIRMWARE_SUM_START,
                                             FIRMWARE_SIZE - FIRMWARE_SUM_START);
  const std::uint16_t rest = WordSum(summed, FIRMWARE_SUM_SEED);
  StoreWordLE(&image[CHECKSUM_OFFSET], static_cast<std::uint16_t>(0x10000 - rest));
}

Bytes MakeSampleFirmware(std::uint32_t seed) {
  Bytes image(FIRMWARE_SIZE);
  std::mt19937 random(seed);
  for (auto& byte : image) byte = static_cast<std::uint8_t>(random() >> 24);
  // The last word of the logo-support block brings its sum to 0.
  std::uint8_t* lastSupportWord = &image[LOGO_SUPPORT_OFFSET + LOGO_SLOT_SIZE - 2];
  StoreWordLE(lastSupportWord, 0);
  const std::uint16_t support =
      WordSum({&image[LOGO_SUPPORT_OFFSET], LOGO_SLOT_SIZE}, LOGO_SUPPORT_SEED);
  StoreWordLE(lastSupportWord, static_cast<std::uint16_t>(0x10000 - support));
  FixChecksum(image);
  return image;
}

Bytes MakeLogoBmp(const std::function<bool(int x, int y)>& black) {
  Bytes bmp(LOGO_FILE_SIZE, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLE32(bmp, 2, LOGO_FILE_SIZE);
  PutLE32(bmp, 10, LOGO_PIXEL_OFFSET);
  PutLE32(bmp, 14, 40);   // BITMAPINFOHEADER
  PutLE32(bmp, 18, 128);  // width
  PutLE32(bmp, 22, 128);  // height, bottom row first
  bmp[26] = 1;            // planes
  bmp[28] = 1;            // bits per pixel
  PutLE32(bmp, 34, LOGO_ROWS * LOGO_ROW_BYTES);
  PutLE32(bmp, 38, 2835);  // 72 dpi
  PutLE32(bmp, 42, 2835);
  PutLE32(bmp, 46, 2);                 // colours used
  PutLE32(bmp, 54, 0x00000000);        // palette 0: black
  PutLE32(bmp, 58, 0x00FFFFFF);        // palette 1: white
  for (int y = 0; y < 128; ++y) {
    const std::size_t row = LOGO_PIXEL_OFFSET + LOGO_ROW_BYTES * static_cast<std::size_t>(127 - y);
    for (int x = 0; x < 128; ++x) {
      if (!black(x, y)) bmp[row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return bmp;
}

Bytes MakeDemoLogo() {
  return MakeLogoBmp([](int x, int y) {
    const bool frame = x < 4 || y < 4 || x > 123 || y > 123;
    const bool diamond = std::abs(x - 64) + std::abs(y - 64) < 44;
    return frame || diamond;
  });
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace emblemix
