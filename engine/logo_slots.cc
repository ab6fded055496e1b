// Slot contents, slot summaries and the logo picture writer.
#include "engine/logo_slots.h"

#include <algorithm>
#include <bit>

#include "engine/le_word.h"

namespace emblemix {

namespace {

constexpr std::size_t kPaletteOffset = 54;  // after the two headers: B, G, R, 0 per entry

// The lightness of a palette entry (Y = 0.299 R + 0.587 G + 0.114 B, scaled).
int Lightness(const std::uint8_t* bgr) { return 299 * bgr[2] + 587 * bgr[1] + 114 * bgr[0]; }

void Store32(std::uint8_t* at, std::uint32_t value) {
  StoreWordLE(at, static_cast<std::uint16_t>(value & 0xFFFF));
  StoreWordLE(at + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::vector<std::uint8_t> ReadFirmwareImage(File& firmware) {
  if (firmware.Length() != FIRMWARE_SIZE) return {};
  std::vector<std::uint8_t> image(FIRMWARE_SIZE);
  image.resize(firmware.ReadFull(image));
  return image;
}

LogoSlotImage LogoSlotOf(std::span<const std::uint8_t> image, int n) {
  LogoSlotImage slot;
  const auto start = image.begin() + LogoSlotOffset(n);
  std::copy(start, start + LOGO_SLOT_SIZE, slot.begin());
  return slot;
}

SlotSummary SummarizeSlot(const LogoSlotImage& slot) {
  SlotSummary summary;
  for (std::uint8_t byte : slot) summary.dots += std::popcount(byte);
  summary.wordSum = WordSum(slot, 0);
  const bool blank = std::all_of(slot.begin(), slot.end(), [&](auto b) { return b == slot[0]; }) &&
                     (slot[0] == 0x00 || slot[0] == 0xFF);
  summary.state = blank ? SlotState::Empty : SlotState::Logo;
  return summary;
}

LogoPictureBytes MakeLogoPicture(const LogoSlotImage& slot) {
  LogoPictureBytes bmp{};
  bmp[0] = 'B';
  bmp[1] = 'M';
  Store32(&bmp[2], LOGO_FILE_SIZE);
  Store32(&bmp[10], LOGO_PIXEL_OFFSET);
  Store32(&bmp[14], 40);  // BITMAPINFOHEADER
  Store32(&bmp[LOGO_WIDTH_OFFSET], 128);
  Store32(&bmp[LOGO_HEIGHT_OFFSET], 128);  // positive: bottom row first
  StoreWordLE(&bmp[26], 1);                // planes
  StoreWordLE(&bmp[28], 1);                // bits per pixel
  Store32(&bmp[30], 0);                    // no compression
  Store32(&bmp[34], LOGO_SLOT_SIZE);       // image size
  Store32(&bmp[38], 2835);                 // 72 dpi across
  Store32(&bmp[42], 2835);                 // and down
  Store32(&bmp[46], 2);                    // palette entries used
  // Entry 0 black (the dots), entry 1 white.
  bmp[kPaletteOffset + 4] = bmp[kPaletteOffset + 5] = bmp[kPaletteOffset + 6] = 0xFF;
  for (std::size_t r = 0; r < static_cast<std::size_t>(kLogoSide); ++r) {
    const std::size_t stored = kLogoSide - 1 - r;
    for (std::size_t c = 0; c < LOGO_ROW_BYTES; ++c) {
      bmp[LOGO_PIXEL_OFFSET + LOGO_ROW_BYTES * stored + c] =
          static_cast<std::uint8_t>(~slot[LOGO_ROW_BYTES * r + c]);
    }
  }
  return bmp;
}

bool HasInvertedPalette(const LogoPicture& picture) {
  return Lightness(&picture.bytes[kPaletteOffset]) > Lightness(&picture.bytes[kPaletteOffset + 4]);
}

}  // namespace emblemix
