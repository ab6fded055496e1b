// The firmware image of a Quorvel scale: its layout, its three word sums and
// ValidateFirmware, which decides whether a file may be patched.
// doc/firmware_format.md describes the same layout in prose.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/file.h"

namespace emblemix {

inline constexpr std::uint32_t FIRMWARE_SIZE = 1015936;       // 0xF8080, the only valid length
inline constexpr std::uint32_t FIRMWARE_SUM_START = 128;      // first summed offset
inline constexpr std::uint16_t FIRMWARE_SUM_SEED = 0x5A5A;    // start of the checksum total
inline constexpr std::uint32_t LOGO_SLOT_BASE = 747648;       // slot N starts at BASE + SIZE * N
inline constexpr std::uint32_t LOGO_SLOT_SIZE = 2048;         // bytes per slot
inline constexpr int LOGO_SLOT_COUNT = 12;                    // slots 1 to 12
inline constexpr std::uint32_t LOGO_SUPPORT_OFFSET = 782464;  // 0xBF080, 2,048-byte block
inline constexpr std::uint16_t LOGO_SUPPORT_SEED = 0x114F;    // start of the logo-support sum
inline constexpr std::uint32_t CHECKSUM_OFFSET = 1015934;     // 0xF807E, low byte first

// File offset of logo slot n (1 to 12).
constexpr std::uint32_t LogoSlotOffset(int n) {
  return LOGO_SLOT_BASE + LOGO_SLOT_SIZE * static_cast<std::uint32_t>(n);
}

// seed + the little-endian words of bytes, modulo 65,536.
// REQUIRES: bytes.size() is even and bytes starts at an even file offset.
std::uint16_t WordSum(std::span<const std::uint8_t> bytes, std::uint16_t seed);

enum class FirmwareVerdict { Valid, BadFormat, NoLogoSupport };

struct FirmwareCheck {
  std::uint32_t nBytes = 0;                       // bytes read: the file's length
  std::uint16_t wTotal = FIRMWARE_SUM_SEED;       // checksum total; 0 for a valid file
  std::uint16_t wChecksum = 0;                    // the last word of the total: the checksum word
  std::uint16_t wSlotSum = 0;                     // slot sum of the slot asked for
  std::uint16_t wSupportSum = LOGO_SUPPORT_SEED;  // logo-support sum; 0 where logos print
  FirmwareVerdict nVerdict = FirmwareVerdict::BadFormat;
};

// The verdict for the sums of a file, the first rule that applies winning:
// a length other than FIRMWARE_SIZE or a non-zero total gives BadFormat, a
// non-zero logo-support sum NoLogoSupport, anything else Valid.
FirmwareVerdict DecideVerdict(std::uint32_t nBytes, std::uint16_t wTotal,
                              std::uint16_t wSupportSum);

// Gathers the sums of a firmware file from consecutive blocks that start at
// even offsets, as they are read or copied.
class FirmwareSums {
 public:
  explicit FirmwareSums(int n) : slotStart_(LogoSlotOffset(n)) {}
  // Adds the block that starts at file offset `offset`.
  void Add(std::uint32_t offset, std::span<const std::uint8_t> block);
  // The sums and the verdict of a file of nBytes bytes.
  FirmwareCheck Finish(std::uint32_t nBytes);

 private:
  std::uint32_t slotStart_;
  FirmwareCheck check_;
};

// The sums and the verdict of a whole firmware image held in memory, with
// the slot sum of slot n.
FirmwareCheck CheckFirmwareImage(std::span<const std::uint8_t> image, int n);

// Reads the open firmware file once from start to end and returns its sums
// and verdict for slot n (1 to 12). A file whose length is not
// FIRMWARE_SIZE is judged BadFormat from its length alone, without reading
// it (nBytes is then its length, capped at 0xFFFFFFFF). The caller opens the
// file and closes it. A failed read raises FileError.
// REQUIRES: firmware is open.
FirmwareCheck ValidateFirmware(File& firmware, int n);

// The verdict's name: "Valid", "BadFormat" or "NoLogoSupport".
const char* VerdictName(FirmwareVerdict verdict);

}  // namespace emblemix
