// The rules the front ends share: the logo number, the look at a chosen
// picture, and the order of refusals when a picture is converted first.
#include "engine/logo_job.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/firmware_fixture.h"
#include "tests/support/firmware_layout.h"
#include "tests/support/recording_host.h"

namespace emblemix {
namespace {

using namespace testing::layout;
using testing::FirmwareFixture;
using testing::RecordingHost;

TEST(LogoJob, LogoNumberIsAWholeNumberInRange) {
  for (const char* bad :
       {"", "0", "13", "-1", "+3", " 3", "3 ", "3x", "x3", "1.0", "٣", "99999999999999999999"}) {
    EXPECT_EQ(ParseLogoNumber(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseLogoNumber("1"), 1);
  EXPECT_EQ(ParseLogoNumber("12"), 12);
  EXPECT_EQ(ParseLogoNumber("07"), 7);
}

TEST(LogoJob, LookAtAPictureSaysWhatOkWillTake) {
  FirmwareFixture f;
  FileSystem& fs = NativeFileSystem();
  PictureLook look = LookAtLogoPicture(f.picturePath, fs);
  EXPECT_EQ(look.state, PictureLook::State::Fits);
  EXPECT_FALSE(look.invertedPalette);
  EXPECT_NE(std::count(look.logo.begin(), look.logo.end(), 0), 2048);

  Bytes inverted = f.picture;
  std::swap_ranges(inverted.begin() + kPicturePalette, inverted.begin() + kPicturePalette + 4,
                   inverted.begin() + kPicturePalette + 4);
  WriteFileBytes(f.picturePath, inverted);
  look = LookAtLogoPicture(f.picturePath, fs);
  EXPECT_EQ(look.state, PictureLook::State::Fits);
  EXPECT_TRUE(look.invertedPalette);

  EXPECT_EQ(LookAtLogoPicture(f.firmwarePath, fs).state, PictureLook::State::Unfit);
  EXPECT_EQ(LookAtLogoPicture(f.dir / "none.bmp", fs).state, PictureLook::State::Unreadable);
}

// With a picture converted first, as with a logo picture, a bad firmware is
// reported before a bad picture, and nothing is written.
TEST(LogoJob, ConvertedInsertReportsTheFirmwareFirst) {
  FirmwareFixture f;
  f.firmware[300] ^= 1;
  WriteFileBytes(f.firmwarePath, f.firmware);
  WriteFileBytes(f.picturePath, {1, 2, 3});  // no picture at all
  RecordingHost host;
  InsertConvertedPicture(f.firmwarePath, f.picturePath, ConversionOptions{}, 2, host,
                         NativeFileSystem(), InsertOptions{});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"number 2", "status ", "message BadFirmware"}));
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
}

}  // namespace
}  // namespace emblemix
