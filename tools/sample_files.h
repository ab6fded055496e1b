// Sample files for trying Emblemix without a scale at hand, and fixtures for
// its tests: valid firmware images of random bytes and real 1-bit BMPs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emblemix {

using Bytes = std::vector<std::uint8_t>;

// A firmware image of FIRMWARE_SIZE random bytes (repeatable for a seed)
// whose logo-support sum and checksum total are both 0: a valid firmware.
Bytes MakeSampleFirmware(std::uint32_t seed);

// Sets the checksum word of an image of FIRMWARE_SIZE bytes so that its
// total is 0.
void FixChecksum(Bytes& image);

// A 128 x 128, 1-bit BMP of 2,110 bytes, bottom row first, palette entry 0
// black and entry 1 white; black(x, y) tells which pixels are black (y = 0
// is the top row).
Bytes MakeLogoBmp(const std::function<bool(int x, int y)>& black);

// The demo logo: a framed, filled diamond, easy to recognise on a label.
Bytes MakeDemoLogo();

// The slots of the demo firmware that hold a logo, each a different one:
// the demo logo, a ring, a framed cross and a triangle.
inline constexpr int kDemoLogoSlots[] = {1, 2, 5, 9};

// The demo firmware: MakeSampleFirmware's random bytes with a logo in each
// of kDemoLogoSlots and every other slot empty, as a scale leaves it (all
// 0xFF in odd slots, all 0x00 in even ones); valid, its checksum fixed.
Bytes MakeDemoFirmware();

// Writes bytes to path, replacing the file; throws std::runtime_error.
void WriteFileBytes(const std::string& path, const Bytes& bytes);
// Reads a whole file; throws std::runtime_error.
Bytes ReadFileBytes(const std::string& path);

}  // namespace emblemix
