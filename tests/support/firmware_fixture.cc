/*
 * Makes the sample firmware and the demo logo in memory and writes both to the temporary folder;
 * outputPath is only a name, with no file made there.
 */
#include "tests/support/firmware_fixture.h"

#include <filesystem>

namespace emblemix::testing {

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
