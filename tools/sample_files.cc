// Builds valid sample firmware images and 1-bit BMP pictures.
#include "tools/sample_files.h"

#include <algorithm>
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

// Shifting the value out, lowest byte first, gives the same file on a host of either byte order:
// 2110 (0x83E) becomes 3E 08 00 00. The caller must leave four bytes of room from `at`.
void PutLE32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void FixChecksum(Bytes& image) {
  if (image.size() != FIRMWARE_SIZE) throw std::invalid_argument("firmware image of wrong size");
  // The old checksum must not enter the sum, so the word is cleared first; a second call therefore
  // gives the same bytes.
  StoreWordLE(&image[CHECKSUM_OFFSET], 0);
  const std::span<const std::uint8_t> summed(image.data() + FIRMWARE_SUM_START,
                                             FIRMWARE_SIZE - FIRMWARE_SUM_START);
  const std::uint16_t rest = WordSum(summed, FIRMWARE_SUM_SEED);
  // The stored word is what takes the sum up to 0x10000, which is 0 in 16 bits: a rest of 0x1234
  // stores 0xEDCC. A rest of 0 gives 0x10000, which the cast cuts to 0.
  StoreWordLE(&image[CHECKSUM_OFFSET], static_cast<std::uint16_t>(0x10000 - rest));
}

Bytes MakeSampleFirmware(std::uint32_t seed) {
  Bytes image(FIRMWARE_SIZE);
  std::mt19937 random(seed);
  // The C++ standard fixes mt19937's sequence, so a seed gives the same image with any library.
  for (auto& byte : image) byte = static_cast<std::uint8_t>(random() >> 24);
  // The last word of the logo-support block brings its sum to 0.
  std::uint8_t* lastSupportWord = &image[LOGO_SUPPORT_OFFSET + LOGO_SLOT_SIZE - 2];
  StoreWordLE(lastSupportWord, 0);
  const std::uint16_t support =
      WordSum({&image[LOGO_SUPPORT_OFFSET], LOGO_SLOT_SIZE}, LOGO_SUPPORT_SEED);
  StoreWordLE(lastSupportWord, static_cast<std::uint16_t>(0x10000 - support));
  // Last, because the checksum has to be taken over the final bytes, the support word included.
  FixChecksum(image);
  return image;
}

Bytes MakeLogoBmp(const std::function<bool(int x, int y)>& black) {
  // Header fields not set below stay 0, among them the compression (none) and the high bytes of
  // the 16-bit fields. Pixels start as palette entry 0, black, so the loop only sets bits for
  // white.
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
  PutLE32(bmp, 34, kLogoSide * LOGO_ROW_BYTES);
  PutLE32(bmp, 38, 2835);  // 72 dpi
  PutLE32(bmp, 42, 2835);
  PutLE32(bmp, 46, 2);           // colours used
  PutLE32(bmp, 54, 0x00000000);  // palette 0: black
  PutLE32(bmp, 58, 0x00FFFFFF);  // palette 1: white
  for (int y = 0; y < 128; ++y) {
    // Rows are stored upwards: y = 127 lies right at the pixel offset, y = 0 in the last row.
    const std::size_t row = LOGO_PIXEL_OFFSET + LOGO_ROW_BYTES * static_cast<std::size_t>(127 - y);
    for (int x = 0; x < 128; ++x) {
      // The leftmost pixel is the highest bit: x = 10 is mask 0x20 in byte 1 of the row.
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

namespace {

// The slot bytes of a 128 x 128 picture, as the OK command writes them.
void PutLogo(Bytes& image, int n, const std::function<bool(int x, int y)>& black) {
  const Bytes bmp = MakeLogoBmp(black);
  LogoPicture picture;
  std::copy(bmp.begin(), bmp.end(), picture.bytes.begin());
  picture.nCount = bmp.size();
  // Going through the engine's own conversion keeps the slot layout defined in one place.
  const ConvertedLogo logo = ConvertLogo(picture);
  std::copy(logo.image.begin(), logo.image.end(), image.begin() + LogoSlotOffset(n));
}

}  // namespace

Bytes MakeDemoFirmware() {
  Bytes image = MakeSampleFirmware(2026);
  for (int n = 1; n <= LOGO_SLOT_COUNT; ++n) {
    std::fill_n(image.begin() + LogoSlotOffset(n), LOGO_SLOT_SIZE, n % 2 == 1 ? 0xFF : 0x00);
  }
  const Bytes demo = MakeDemoLogo();
  // Reads the finished BMP back with MakeLogoBmp's row and bit order; a clear bit is black.
  PutLogo(image, kDemoLogoSlots[0], [&demo](int x, int y) {
    const std::size_t row = LOGO_PIXEL_OFFSET + LOGO_ROW_BYTES * static_cast<std::size_t>(127 - y);
    return (demo[row + x / 8] & (0x80 >> (x % 8))) == 0;
  });
  PutLogo(image, kDemoLogoSlots[1], [](int x, int y) {  // a ring
    const int d = (x - 64) * (x - 64) + (y - 64) * (y - 64);
    return d <= 56 * 56 && d >= 40 * 40;
  });
  PutLogo(image, kDemoLogoSlots[2], [](int x, int y) {  // a framed cross
    const bool frame = x < 6 || y < 6 || x > 121 || y > 121;
    const bool cross = std::abs(x - 64) < 12 || std::abs(y - 64) < 12;
    return frame || (cross && x > 20 && x < 108 && y > 20 && y < 108);
  });
  // Widens by one pixel on each side every two rows: 3 pixels at y = 16, 99 at y = 112.
  PutLogo(image, kDemoLogoSlots[3], [](int x, int y) {  // a triangle, point up
    return y >= 16 && y <= 112 && std::abs(x - 64) <= (y - 16) / 2 + 1;
  });
  // The slots changed after MakeSampleFirmware set the checksum, so it is computed again.
  FixChecksum(image);
  return image;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream failed, so this one test catches both. Flushing here
  // matters because the destructor would drop a late write error silently.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators skip no whitespace, so the bytes arrive unchanged; an empty file gives
  // an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace emblemix
