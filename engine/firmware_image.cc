// Firmware sums and validation.
#include "engine/firmware_image.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/le_word.h"

namespace emblemix {

// Sums a firmware image as little-endian 16-bit words and turns the sums into a verdict. Both
// entry points, one for an image in memory and one for an open file, pass their bytes through
// FirmwareSums::Add, which carries the running sums from block to block, and end in Finish, which
// applies DecideVerdict. Blocks must arrive in file order, since the checksum word is taken from
// the latest one.
std::uint16_t WordSum(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
  std::uint64_t sum = seed;
  const std::uint8_t* p = bytes.data();
  const std::size_t words = bytes.size() / 2;
  for (std::size_t i = 0; i < words; ++i) sum += LoadWordLE(p + 2 * i);
  return static_cast<std::uint16_t>(sum);
}

FirmwareVerdict DecideVerdict(std::uint32_t nBytes, std::uint16_t wTotal,
                              std::uint16_t wSupportSum) {
  if (nBytes != FIRMWARE_SIZE || wTotal != 0) return FirmwareVerdict::BadFormat;
  if (wSupportSum != 0) return FirmwareVerdict::NoLogoSupport;
  return FirmwareVerdict::Valid;
}

const char* VerdictName(FirmwareVerdict verdict) {
  switch (verdict) {
    case FirmwareVerdict::Valid:
      return "Valid";
    case FirmwareVerdict::BadFormat:
      return "BadFormat";
    case FirmwareVerdict::NoLogoSupport:
      return "NoLogoSupport";
  }
  return "BadFormat";
}

void FirmwareSums::Add(std::uint32_t offset, std::span<const std::uint8_t> block) {
  // An odd last byte is left out, as it makes no whole word: 101 bytes at offset 65536 end at
  // 65636.
  const std::uint32_t end = offset + static_cast<std::uint32_t>(block.size() & ~std::size_t{1});
  const auto sumOf = [&](std::uint32_t lo, std::uint32_t hi, std::uint16_t seed) {
    // Clips the range to this block; without overlap the seed returns unchanged. For the total, a
    // first block of 65536 bytes gives 128 to 65536.
    lo = std::max(lo, offset);
    hi = std::min(hi, end);
    return lo < hi ? WordSum(block.subspan(lo - offset, hi - lo), seed) : seed;
  };
  check_.wTotal =
      sumOf(FIRMWARE_SUM_START, std::numeric_limits<std::uint32_t>::max(), check_.wTotal);
  check_.wSlotSum = sumOf(slotStart_, slotStart_ + LOGO_SLOT_SIZE, check_.wSlotSum);
  check_.wSupportSum =
      sumOf(LOGO_SUPPORT_OFFSET, LOGO_SUPPORT_OFFSET + LOGO_SLOT_SIZE, check_.wSupportSum);
  // Each block overwrites the word, so the last one wins. The first test keeps end - 2 from
  // wrapping on an empty block.
  if (end >= offset + 2 && end - 2 >= FIRMWARE_SUM_START) {
    check_.wChecksum = LoadWordLE(&block[end - 2 - offset]);
  }
}

FirmwareCheck FirmwareSums::Finish(std::uint32_t nBytes) {
  check_.nBytes = nBytes;
  check_.nVerdict = DecideVerdict(nBytes, check_.wTotal, check_.wSupportSum);
  return check_;
}

FirmwareCheck CheckFirmwareImage(std::span<const std::uint8_t> image, int n) {
  FirmwareSums sums(n);
  const auto nBytes = static_cast<std::uint32_t>(
      std::min<std::size_t>(image.size(), std::numeric_limits<std::uint32_t>::max()));
  // At any other length the total keeps its non-zero seed.
  if (image.size() == FIRMWARE_SIZE) sums.Add(0, image);
  return sums.Finish(nBytes);
}

FirmwareCheck ValidateFirmware(File& file, int n) {
  FirmwareSums sums(n);
  const std::uint64_t length = file.Length();
  if (length != FIRMWARE_SIZE) {
    // The wrong length decides the verdict; no byte needs reading.
    return sums.Finish(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(length, std::numeric_limits<std::uint32_t>::max())));
  }
  // An even block size keeps every offset even: 15 full blocks, then 32896 bytes.
  std::array<std::uint8_t, 64 * 1024> block;
  std::uint32_t nBytes = 0;
  while (nBytes < FIRMWARE_SIZE) {
    const std::size_t want = std::min<std::size_t>(block.size(), FIRMWARE_SIZE - nBytes);
    const std::size_t got = file.ReadFull({block.data(), want});
    sums.Add(nBytes, {block.data(), got});
    nBytes += static_cast<std::uint32_t>(got);
    // nBytes stays below FIRMWARE_SIZE, so Finish gives BadFormat.
    if (got < want) break;  // the file ended early
  }
  return sums.Finish(nBytes);
}

}  // namespace emblemix
