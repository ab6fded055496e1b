// Test firmware and pictures on disk, and the expected patched firmware
// computed byte by byte, independently of the engine's own code.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"
#include "tools/sample_files.h"

namespace emblemix::testing {

// Slot n of `firmware` filled with `bmp` converted by hand, and the checksum
// word recomputed with a plain loop.
Bytes ExpectedPatch(const Bytes& firmware, const Bytes& bmp, int n);

// The 16-bit sum of the little-endian words of bytes[from, to), plus seed,
// with a plain loop.
std::uint16_t PlainWordSum(const Bytes& bytes, std::size_t from, std::size_t to,
                           std::uint16_t seed);

// A folder holding fw.dat (a valid sample firmware) and logo.bmp (the demo
// logo).
struct FirmwareFixture {
  explicit FirmwareFixture(std::uint32_t seed = 7);

  TempDir dir;
  std::string firmwarePath;
  std::string picturePath;
  std::string outputPath;  // where the patched copy goes: fwnew.dat
  Bytes firmware;
  Bytes picture;
};

bool FileExists(const std::string& path);

}  // namespace emblemix::testing
