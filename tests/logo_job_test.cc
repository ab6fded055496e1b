// The rules the front ends share: the logo number, the look at a chosen
// picture, the order of refusals when a picture is converted first, and the
// one reading of a file's length that its check and its reading share.
#include "job/logo_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "cli/cli_main.h"

#include "tests/support/firmware_fixture.h"
#include "tests/support/firmware_layout.h"
#include "tests/support/forwarding_file_system.h"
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

// A file system on which every file grows past any limit once its length
// has been read: a reader that reads the length again to allocate meets a
// length it never checked.
class GrowingFileSystem final : public testing::ForwardingFileSystem {
 public:
  GrowingFileSystem() : ForwardingFileSystem(NativeFileSystem()) {}
  std::uint64_t Length(FileHandle h, const std::string& name) override {
    const std::uint64_t length = ForwardingFileSystem::Length(h, name);
    return measured_.insert(name).second ? length : std::uint64_t{1} << 62;
  }

 private:
  std::set<std::string> measured_;
};

// A picture to convert and a font are checked and read at one length.
TEST(LogoJob, APictureOrFontIsReadAtTheLengthChecked) {
  FirmwareFixture f;
  GrowingFileSystem growing;
  EXPECT_EQ(ReadPictureFile(f.picturePath, growing), f.picture);

  const std::string font = f.dir / "font.ttf", out = f.dir / "out.bmp";
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(std::tmpfile(), std::fclose);
  ASSERT_TRUE(log);
  EXPECT_EQ(cli::RunCli({"text", "Hi", out, "--font", font}, growing, log.get(), log.get()), 0);
  EXPECT_EQ(ReadFileBytes(out).size(), kPictureSize);
}

}  // namespace
}  // namespace emblemix
