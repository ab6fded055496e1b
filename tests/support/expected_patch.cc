/*
 * Builds the expected patched firmware by plain steps: ExpectedSlot turns the picture into slot
 * bytes, ExpectedPatch copies them into a copy of the firmware, and PlainWordSum gives the sum
 * from which the checksum word follows. The inputs are left as they are. Lengths and the slot
 * number are not checked here, so callers must pass an accepted picture, a full-length firmware
 * and a slot from 1 to 12.
 */
#include "tests/support/expected_patch.h"

#include <algorithm>

#include "tests/support/firmware_layout.h"

namespace emblemix::testing {

std::uint16_t PlainWordSum(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
  unsigned sum = seed;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    sum = (sum + bytes[i] + 256u * bytes[i + 1]) & 0xFFFF;
  return static_cast<std::uint16_t>(sum);
}

Bytes ExpectedSlot(std::span<const std::uint8_t> bmp) {
  using namespace layout;
  const bool topDown = (bmp[kPictureHeight + 3] & 0x80) != 0;
  Bytes slot(kSlotSize);
  for (std::size_t r = 0; r < kPictureRows; ++r) {
    // For a bottom-up picture, slot row 0 comes from stored row 127, at offset 62 + 16 * 127 =
    // 2094.
    const std::size_t row = topDown ? r : kPictureRows - 1 - r;
    for (std::size_t c = 0; c < kPictureRowBytes; ++c) {
      const std::size_t stored = kPictureBits + kPictureRowBytes * row + c;
      slot[kPictureRowBytes * r + c] = static_cast<std::uint8_t>(255 - bmp[stored]);
    }
  }
  return slot;
}

Bytes ExpectedPatch(const Bytes& firmware, const Bytes& bmp, int n) {
  using namespace layout;
  Bytes out = firmware;
  const Bytes slot = ExpectedSlot(bmp);
  std::copy(slot.begin(), slot.end(), out.begin() + static_cast<std::ptrdiff_t>(SlotOffset(n)));
  // The old checksum lies inside the summed range, so it must count as zero.
  out[kChecksum] = 0;
  out[kChecksum + 1] = 0;
  const std::uint16_t rest = PlainWordSum(std::span(out).subspan(kSummedFrom), kSumSeed);
  // Brings the total to 0 modulo 0x10000: a rest of 0x1234 gives 0xEDCC, stored as CC ED, and a
  // rest of 0 gives 0.
  const auto word = static_cast<std::uint16_t>(0x10000 - rest);
  out[kChecksum] = static_cast<std::uint8_t>(word & 0xFF);
  out[kChecksum + 1] = static_cast<std::uint8_t>(word >> 8);
  return out;
}

}  // namespace emblemix::testing
