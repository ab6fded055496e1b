// Slot contents and summaries, the logo picture writer and its round trip
// through the OK command, palette polarity, and keeping a backup.
#include "engine/logo_slots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/logo_insertion.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/firmware_layout.h"
#include "tests/support/recording_host.h"

namespace emblemix {
namespace {

using namespace testing::layout;
using testing::FaultFileSystem;
using testing::FileExists;
using testing::FirmwareFixture;
using testing::RecordingHost;
using testing::TempDir;

LogoSlotImage Filled(std::uint8_t byte) {
  LogoSlotImage slot;
  slot.fill(byte);
  return slot;
}

// There is no cap here: the bytes must fit picture.bytes, as the BMPs made in this file do. The
// count has to be set as well, because IsLogoPicture tests the length.
LogoPicture PictureOf(const Bytes& bytes) {
  LogoPicture picture;
  std::copy(bytes.begin(), bytes.end(), picture.bytes.begin());
  picture.nCount = bytes.size();
  return picture;
}

// A firmware whose twelve slots hold twelve different logos.
Bytes FirmwareWithTwelveLogos() {
  Bytes image = MakeSampleFirmware(3);
  for (int n = 1; n <= 12; ++n) {
    // The slope and the share of black both depend on n: slot 1 sets 3 of every 29 steps, slot 12
    // sets 14. No slot comes out blank or full, and a logo written to the wrong slot shows.
    const Bytes bmp = MakeLogoBmp([n](int x, int y) { return (x * n + y) % 29 < n + 2; });
    const LogoSlotImage slot = ConvertLogo(PictureOf(bmp)).image;
    std::copy(slot.begin(), slot.end(), image.begin() + static_cast<std::ptrdiff_t>(SlotOffset(n)));
  }
  // This comes after the last slot is written, since the new logos change the image the checksum
  // has to match.
  FixChecksum(image);
  return image;
}

// A slot has 2048 * 8 = 16384 dots. Both uniform fills count as Empty, so the state cannot be told
// from the dot count being zero; a single differing bit makes it a Logo.
TEST(SummarizeSlot, StatesAndDotsOverATable) {
  LogoSlotImage oneDot = Filled(0x00);
  // The lowest bit of the last byte is the bottom right dot, which a scan that ends early would
  // miss.
  oneDot[2047] = 0x01;
  LogoSlotImage almostFull = Filled(0xFF);
  almostFull[0] = 0x7F;
  // Four bits set in each of 2048 bytes give the 8192 dots expected below.
  LogoSlotImage stripes = Filled(0x0F);
  const struct {
    const char* name;
    LogoSlotImage slot;
    SlotState state;
    int dots;
  } cases[] = {
      {"all 0x00", Filled(0x00), SlotState::Empty, 0},
      {"all 0xFF", Filled(0xFF), SlotState::Empty, 16384},
      {"one dot", oneDot, SlotState::Logo, 1},
      {"all but one dot", almostFull, SlotState::Logo, 16383},
      {"stripes", stripes, SlotState::Logo, 8192},
  };
  for (const auto& c : cases) {
    const SlotSummary summary = SummarizeSlot(c.slot);
    EXPECT_EQ(summary.state, c.state) << c.name;
    EXPECT_EQ(summary.dots, c.dots) << c.name;
    EXPECT_EQ(summary.wordSum, testing::PlainWordSum(c.slot, 0)) << c.name;
  }
}

TEST(MakeLogoPicture, WritesTheBmpAViewerShowsAsTheScalePrints) {
  // Black where the scale prints a dot; the picture is what an independent
  // writer makes of the same drawing.
  const auto drawing = [](int x, int y) { return (x / 8 + y / 8) % 2 == 0 || x == 127; };
  const Bytes expected = MakeLogoBmp(drawing);
  LogoSlotImage slot = Filled(0x00);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      if (drawing(x, y)) slot[16 * y + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  const LogoPictureBytes bmp = MakeLogoPicture(slot);
  // The comparison covers the headers and the palette as well as the pixels.
  EXPECT_EQ(Bytes(bmp.begin(), bmp.end()), expected);
  EXPECT_TRUE(IsLogoPicture(PictureOf(expected)));
  EXPECT_FALSE(HasInvertedPalette(PictureOf(expected)));

  // An empty slot is a white picture.
  const LogoPictureBytes white = MakeLogoPicture(Filled(0x00));
  EXPECT_TRUE(
      std::all_of(white.begin() + kPictureBits, white.end(), [](auto b) { return b == 0xFF; }));
}

TEST(MakeLogoPicture, InsertingAnExtractedLogoGivesTheSameFirmware) {
  TempDir dir;
  const Bytes firmware = FirmwareWithTwelveLogos();
  ASSERT_EQ(CheckFirmwareImage(firmware, 1).nVerdict, FirmwareVerdict::Valid);
  WriteFileBytes(dir / "fw.dat", firmware);
  // The inserts run one after another on the same file. Each must leave it unchanged, so the next
  // slot again starts from the original firmware.
  for (int n = 1; n <= 12; ++n) {
    const LogoSlotImage slot = LogoSlotOf(firmware, n);
    EXPECT_EQ(SummarizeSlot(slot).state, SlotState::Logo) << n;
    const LogoPictureBytes bmp = MakeLogoPicture(slot);
    WriteFileBytes(dir / "slot.bmp", Bytes(bmp.begin(), bmp.end()));
    RecordingHost host;
    InsertLogo(dir / "fw.dat", dir / "slot.bmp", n, host);
    EXPECT_EQ(host.calls.back(), "status OverSource") << n;
    // Comparing the whole file also covers the checksum and the other eleven slots. A mismatch
    // stops the test, as later inserts would start from a changed file.
    ASSERT_EQ(ReadFileBytes(dir / "fw.dat"), firmware) << "slot " << n;
  }
}

TEST(HasInvertedPalette, LighterEntryZeroIsInverted) {
  Bytes bmp = MakeDemoLogo();
  EXPECT_FALSE(HasInvertedPalette(PictureOf(bmp)));
  std::swap_ranges(bmp.begin() + 54, bmp.begin() + 58, bmp.begin() + 58);  // white first
  EXPECT_TRUE(HasInvertedPalette(PictureOf(bmp)));
  // By lightness, not by value: dark blue before yellow is the right way round.
  bmp[54] = 0xFF, bmp[55] = 0x00, bmp[56] = 0x00;  // B, G, R: blue
  // Blue's first byte, 0xFF, is above yellow's 0x00, so comparing leading bytes would call this
  // palette inverted. Green and red make yellow the lighter entry.
  bmp[58] = 0x00, bmp[59] = 0xFF, bmp[60] = 0xFF;  // yellow
  EXPECT_FALSE(HasInvertedPalette(PictureOf(bmp)));
}

// The OK command with a backup.
testing::InsertRun InsertWithBackup(const FirmwareFixture& f, FileSystem& fs) {
  // Slot 2 must agree with the ExpectedPatch call and the "number 2" entry that the tests below
  // compare against.
  return testing::RunInsert(f.firmwarePath, f.picturePath, 2, fs,
                            InsertOptions{.keepBackup = true});
}

TEST(KeepBackup, ByHardLinkOrByCopyTheOldFirmwareStays) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard link" : "copy");
    FirmwareFixture f;
    WriteFileBytes(f.firmwarePath + ".bak", {9, 9, 9});  // an older backup, replaced
    FaultFileSystem fs;
    // With the link refused, the backup has to be made by copying, and the insert must still
    // succeed.
    if (!links) fs.FailOn("HardLink fw.dat tmp.link", FileError::accessDenied);
    const testing::InsertRun run = InsertWithBackup(f, fs);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.calls.back(), "status OverSource");
    // A linked backup shares its data with the old fw.dat. Writing the new firmware into that file
    // in place would change the backup too, and this check would catch it.
    EXPECT_EQ(ReadFileBytes(f.firmwarePath + ".bak"), f.firmware);
    EXPECT_EQ(ReadFileBytes(f.firmwarePath), testing::ExpectedPatch(f.firmware, f.picture, 2));
    EXPECT_EQ(testing::CountWorkFiles(f.dir.path()), 0);
    // Both ways write the new firmware to a work file, but only the copy writes the old one as
    // well. The limit of 16 separates the two counts and must be looked at again if the size of
    // the writes changes.
    const bool copied = std::count(fs.log().begin(), fs.log().end(), "Write tmp") > 16;
    EXPECT_EQ(copied, !links);
  }
}

TEST(KeepBackup, AFailedBackupLeavesSourceAndOutputAsTheyWere) {
  const struct {
    const char* name;
    std::function<void(FaultFileSystem&)> plan;
  } cases[] = {
      {"link renamed",
       [](FaultFileSystem& fs) { fs.FailOn("Rename tmp.link fw.dat.bak", FileError::diskFull); }},
      {"copy written",
       [](FaultFileSystem& fs) {
         // The link has to fail first, or the copy whose flush is to fail would not be made.
         fs.FailOn("HardLink fw.dat tmp.link", FileError::accessDenied);
         fs.FailOn("Flush tmp", FileError::diskFull, 2);  // the firmware's own flush is the first
       }},
      {"no room for a work file",
       [](FaultFileSystem& fs) { fs.FailOn("CreateTemp", FileError::diskFull, 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareFixture f;
    FaultFileSystem fs;
    c.plan(fs);
    const testing::InsertRun run = InsertWithBackup(f, fs);
    EXPECT_NE(run.error, "");
    // The run stops after the status is cleared: no final status is shown, and the failure arrives
    // through run.error instead of a host message.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"number 2", "status "}));
    EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
    // Unlike the test above, no older backup is planted, so a .bak found here could only come from
    // the failed attempt.
    EXPECT_FALSE(FileExists(f.firmwarePath + ".bak"));
    EXPECT_FALSE(FileExists(f.outputPath));
    EXPECT_EQ(testing::CountWorkFiles(f.dir.path()), 0);
  }
}

TEST(WriteFileAtomically, ReplacesInOneStepOrLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir / "slot1.bmp";
  WriteFileBytes(path, {1, 2, 3});
  const Bytes picture = MakeDemoLogo();
  for (const char* failing : {"Write tmp", "Flush tmp", "Rename tmp slot1.bmp"}) {
    // A new file system for each turn keeps the planned failures apart, so each step fails by
    // itself.
    FaultFileSystem fs;
    fs.FailOn(failing, FileError::diskFull);
    EXPECT_THROW(WriteFileAtomically(path, picture, fs), FileError) << failing;
    EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 2, 3})) << failing;
    // One entry in the folder means that slot1.bmp is alone and the work file was removed after
    // the failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << failing;
  }
  WriteFileAtomically(path, picture);
  EXPECT_EQ(ReadFileBytes(path), picture);
}

}  // namespace
}  // namespace emblemix
