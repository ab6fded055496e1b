// Where things are in a firmware file and in a logo picture, written out by
// hand for the tests. The engine has constants of its own; the tests never
// take theirs from it, so that a wrong offset in the engine cannot slip into
// a test's expectation too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emblemix::testing::layout {

// The firmware.
inline constexpr std::size_t kFirmwareSize = 1015936;  // the only valid length
inline constexpr std::size_t kSummedFrom = 128;        // the checksum total runs from here
inline constexpr std::uint16_t kSumSeed = 0x5A5A;      // and starts at this
inline constexpr std::size_t kChecksum = 1015934;      // the checksum word, low byte first
inline constexpr std::size_t kSlotSize = 2048;         // one logo: 128 rows of 16 bytes
inline constexpr std::size_t kLogoSupport = 782464;    // the block that marks logo support
inline constexpr std::uint16_t kSupportSeed = 0x114F;  // its sum starts at this, and must end at 0
inline constexpr int kSlotCount = 12;                  // slots 1 to 12
// The first byte of logo slot n (1 to 12).
constexpr std::size_t SlotOffset(int n) { return 747648 + kSlotSize * static_cast<std::size_t>(n); }

// The logo picture: a 128 x 128 1-bit BMP.
inline constexpr std::size_t kPictureSize = 2110;       // the only accepted length
inline constexpr std::size_t kPictureReadLimit = 2400;  // the most bytes read of a picture
inline constexpr std::size_t kPictureWidth = 18;        // 32-bit width in the info header
inline constexpr std::size_t kPictureHeight = 22;       // 32-bit height; negative: top-down
inline constexpr std::size_t kPicturePalette = 54;      // two 4-byte entries (B, G, R, 0), 0 first
inline constexpr std::size_t kPictureBits = 62;         // the first stored row (the bottom one)
inline constexpr std::size_t kPictureRowBytes = 16;
inline constexpr std::size_t kPictureRows = 128;

}  // namespace emblemix::testing::layout
