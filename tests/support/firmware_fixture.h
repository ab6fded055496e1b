// Test firmware and pictures on disk (the expected patched firmware is in
// expected_patch.h).
#pragma once

#include <string>

#include "tests/support/expected_patch.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_files.h"

namespace emblemix::testing {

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
