#include "tests/support/firmware_fixture.h"

#include <filesystem>

namespace emblemix::testing {

std::uint16_t PlainWordSum(const Bytes& bytes, std::size_t from, std::size_t to,
                           std::uint16_t seed) {
  unsigned sum = seed;
  for (std::size_t i = from; i + 1 < to; i += 2)
    sum = (sum + bytes[i] + 256u * bytes[i + 1]) & 0xFFFF;
  return static_cast<std::uint16_t>(sum);
}

Bytes ExpectedPatch(const Bytes& firmware, const Bytes& bmp, int n) {
  Bytes out = firmware;
  const std::size_t slot = 747648 + 2048 * static_cast<std::size_t>(n);
  for (std::size_t r = 0; r < 128; ++r) {
    for (std::size_t c = 0; c < 16; ++c) {
      out[slot + 16 * r + c] = static_cast<std::uint8_t>(255 - bmp[62 + 16 * (127 - r) + c]);
    }
  }
  out[1015934] = 0;
  out[1015935] = 0;
  const std::uint16_t rest = PlainWordSum(out, 128, out.size(), 0x5A5A);
  const auto word = static_cast<std::uint16_t>(0x10000 - rest);
  out[1015934] = static_cast<std::uint8_t>(word & 0xFF);
  out[1015935] = static_cast<std::uint8_t>(word >> 8);
  return out;
}

FirmwareFixture::FirmwareFixture(std::uint32_t seed)
    : firmwarePath(dir / "fw.dat"),
      picturePath(dir / "logo.bmp"),
      outputPath(dir / "fwnew.dat"),
      firmware(MakeSampleFirmware(seed)),
      picture(MakeDemoLogo()) {
  WriteFileBytes(firmwarePath, firmware);
  WriteFileBytes(picturePath, picture);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace emblemix::testing
