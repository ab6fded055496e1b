// The fuzz targets' shared samples and expectations.
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/firmware_image.h"

namespace emblemix::fuzz {

namespace {

// One string for the whole process, built on first use. SetContext writes it and CheckFailed reads
// it, with no lock between them.
std::string& Context() {
  static std::string context;
  return context;
}

}  // namespace

// The text stays until the next call, so a target that uses it must set it anew for each input.
void SetContext(std::string text) { Context() = std::move(text); }

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  if (!Context().empty()) std::fprintf(stderr, "case: %s\n", Context().c_str());
  std::abort();
}

const Bytes& SampleFirmware() {
  static const Bytes firmware = MakeSampleFirmware(20261215);
  return firmware;
}

const Bytes& DemoLogo() {
  static const Bytes logo = MakeDemoLogo();
  return logo;
}

bool IsPatchOf(const Bytes& patched, const Bytes& original, int n,
               std::span<const std::uint8_t> image) {
  const std::size_t slot = SlotOffset(n);
  // Both sizes are settled first, because the code below indexes and slices at fixed offsets.
  if (patched.size() != kFirmwareSize || original.size() != kFirmwareSize) return false;
  // Compares the half-open range [from, to), so the byte at `to` is left out.
  const auto same = [&](std::size_t from, std::size_t to) {
    return std::equal(patched.begin() + static_cast<std::ptrdiff_t>(from),
                      patched.begin() + static_cast<std::ptrdiff_t>(to),
                      original.begin() + static_cast<std::ptrdiff_t>(from));
  };
  // The total stays 0 when the checksum word takes up the slot's change.
  const unsigned oldChecksum = original[kChecksum] + 256u * original[kChecksum + 1];
  const unsigned oldSlot = PlainWordSum(std::span(original).subspan(slot, kSlotSize), 0);
  // Unsigned arithmetic may wrap, and the mask brings it back to 16 bits: with an old checksum of
  // 0x0010, an old slot sum of 0x0005 and a new sum of 0x0020, the result is 0xFFF5.
  const unsigned expected = (oldChecksum + oldSlot - PlainWordSum(image, 0)) & 0xFFFFu;
  return same(0, slot) && same(slot + kSlotSize, kChecksum) &&
         std::equal(image.begin(), image.end(),
                    patched.begin() + static_cast<std::ptrdiff_t>(slot)) &&
         patched[kChecksum] + 256u * patched[kChecksum + 1] == expected;
}

std::uint32_t PickFirmwareOffset(FuzzedDataProvider& in, int n) {
  // An offset among the `count` bytes from `from`.
  const auto pick = [&in](std::size_t from, std::size_t count) {
    // The range is inclusive at both ends, hence count - 1; `count` must be at least 1.
    return static_cast<std::uint32_t>(from + in.ConsumeIntegralInRange<std::size_t>(0, count - 1));
  };
  // Each region is one case of six, so the two checksum bytes come up far more often than an even
  // pick over the firmware would allow.
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return pick(0, kSummedFrom);
    case 1:
      return pick(SlotOffset(n), kSlotSize);
    case 2:
      return pick(kLogoSupport, kSlotSize);
    case 3:
      return pick(kChecksum, 2);
    case 4: {
      // Either side of a 64 KiB block boundary, where reads are split.
      const std::uint32_t block = in.ConsumeIntegralInRange<std::uint32_t>(1, 15) << 16;
      // Gives the two bytes before the boundary and the two after it: for block 65536, offsets
      // 65534 to 65537.
      return block - 2 + in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    }
    default:
      return pick(0, kFirmwareSize);
  }
}

}  // namespace emblemix::fuzz
