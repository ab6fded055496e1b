// Firmware sums and verdicts.
#include "engine/firmware_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tests/support/fault_file_system.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/firmware_layout.h"

namespace emblemix {
namespace {

using namespace testing::layout;
using testing::FaultFileSystem;
using testing::PlainWordSum;
using testing::TempDir;

// Checks the 16-bit word sums over a firmware image and the verdict drawn from them, first on
// bytes in memory, then through a File. The tests start from a valid sample, damage chosen bytes
// and, where the total must stay right, repair the checksum with FixChecksum. That repair has to
// follow the damage, or the wrong total hides what the case is about. The file tests compare
// ValidateFirmware with CheckFirmwareImage and check how it treats lengths and failures.
TEST(WordSum, AddsLittleEndianWordsToTheSeedModulo65536) {
  const Bytes bytes = {0x01, 0x02, 0xFF, 0xFF, 0x10, 0x00};
  // The words add up to 0x10210, which wraps to 0x0210; with the seed 0x5A5A the result is 0x5C6A.
  EXPECT_EQ(WordSum(bytes, 0), static_cast<std::uint16_t>(0x0201 + 0xFFFF + 0x0010));
  EXPECT_EQ(WordSum(bytes, 0x5A5A), static_cast<std::uint16_t>(0x5A5A + 0x0201 + 0xFFFF + 0x0010));
  EXPECT_EQ(WordSum({}, 0x114F), 0x114F);
  const Bytes big(1 << 20, 0xFF);  // many carries out of 16 bits
  // 524,288 words of 0xFFFF are a multiple of 65,536 in total, so both sums come back to the seed,
  // 7.
  EXPECT_EQ(WordSum(big, 7), PlainWordSum(big, 7));
}

struct VerdictCase {
  const char* name;
  std::function<void(Bytes&)> change;
  FirmwareVerdict verdict;
};

// Works on its own copy and hands it back, so a case has to assign the result to its image.
Bytes WithChecksumFixed(Bytes image) {
  FixChecksum(image);
  return image;
}

TEST(CheckFirmwareImage, VerdictsInTheirOrder) {
  const VerdictCase cases[] = {
      {"untouched", [](Bytes&) {}, FirmwareVerdict::Valid},
      {"empty", [](Bytes& b) { b.clear(); }, FirmwareVerdict::BadFormat},
      {"two bytes short", [](Bytes& b) { b.erase(b.end() - 2, b.end()); },
       FirmwareVerdict::BadFormat},
      {"one byte long", [](Bytes& b) { b.push_back(0); }, FirmwareVerdict::BadFormat},
      {"several megabytes", [](Bytes& b) { b.resize(5 << 20); }, FirmwareVerdict::BadFormat},
      {"leading area changed", [](Bytes& b) { b[0] ^= 0xFF, b[127] ^= 0x5A; },
       FirmwareVerdict::Valid},
      {"byte 128 plus one", [](Bytes& b) { b[128] = static_cast<std::uint8_t>(b[128] + 1); },
       FirmwareVerdict::BadFormat},
      {"+1 at 128, -1 at 130",
       [](Bytes& b) {
         // Fixed start values keep the +1 and -1 from wrapping a byte. Both offsets are low bytes
         // of their words, so 0x11 + 0x1F equals 0x10 + 0x20 and the total stays the same: a plain
         // sum cannot see this change.
         b[128] = 0x10, b[130] = 0x20;
         b = WithChecksumFixed(b);
         b[128] += 1, b[130] -= 1;
       },
       FirmwareVerdict::Valid},
      {"checksum bytes swapped",
       [](Bytes& b) {
         // Swapping two equal bytes would leave the image valid and the case would fail.
         if (b[kChecksum] == b[kChecksum + 1]) b[kChecksum + 1] ^= 1;  // keep them different
         std::swap(b[kChecksum], b[kChecksum + 1]);
       },
       FirmwareVerdict::BadFormat},
      {"support block changed", [](Bytes& b) { b[kLogoSupport + 100] ^= 0x01; },
       FirmwareVerdict::BadFormat},
      {"support block changed, checksum fixed",
       [](Bytes& b) {
         b[kLogoSupport + 100] ^= 0x01;
         // The flipped bit upsets both the support sum and the total. Repairing the total leaves
         // the support sum as the only fault, which is what NoLogoSupport needs, since a wrong
         // total is judged first.
         b = WithChecksumFixed(b);
       },
       FirmwareVerdict::NoLogoSupport},
      {"support and total wrong", [](Bytes& b) { b[kLogoSupport] ^= 1, b[200] ^= 1, b[202] ^= 2; },
       FirmwareVerdict::BadFormat},
  };
  for (const auto& c : cases) {
    // A fresh sample for each case keeps one change from leaking into the next.
    Bytes image = MakeSampleFirmware(11);
    c.change(image);
    EXPECT_EQ(CheckFirmwareImage(image, 1).nVerdict, c.verdict) << c.name;
  }
}

TEST(CheckFirmwareImage, CorruptionAnywhereInTheSummedAreaIsCaught) {
  const Bytes valid = MakeSampleFirmware(3);
  // One changed byte moves the total by 1 to 255, or by 256 times that in a high byte, never by a
  // multiple of 65,536. So each flip must show, also in the checksum word, which is part of the
  // summed area.
  for (std::size_t offset : {kSummedFrom, kSummedFrom + 1, std::size_t{500000}, SlotOffset(1),
                             SlotOffset(12) + kSlotSize - 1, kLogoSupport,
                             kLogoSupport + kSlotSize - 1, kChecksum, kChecksum + 1}) {
    for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
      Bytes image = valid;
      image[offset] ^= flip;
      EXPECT_EQ(CheckFirmwareImage(image, 1).nVerdict, FirmwareVerdict::BadFormat)
          << "offset " << offset << " flip " << int(flip);
    }
  }
}

TEST(CheckFirmwareImage, SumsCoverExactlyTheirRanges) {
  Bytes image = MakeSampleFirmware(5);
  // The blank slot must sum to exactly 0, so a range that took in a nonzero word from next to it
  // would show. The slot lies in the summed area, hence the checksum repair after it.
  std::fill(image.begin() + SlotOffset(5), image.begin() + SlotOffset(5) + kSlotSize, 0);
  FixChecksum(image);
  for (int n : {1, 5, 12}) {
    const FirmwareCheck check = CheckFirmwareImage(image, n);
    const std::size_t slot = SlotOffset(n);
    EXPECT_EQ(check.nVerdict, FirmwareVerdict::Valid);
    EXPECT_EQ(check.nBytes, kFirmwareSize);
    EXPECT_EQ(check.wTotal, 0);
    EXPECT_EQ(check.wSupportSum, 0);
    // The checksum word is stored low byte first.
    EXPECT_EQ(check.wChecksum, image[kChecksum] + 256 * image[kChecksum + 1]);
    EXPECT_EQ(check.wSlotSum, PlainWordSum(std::span(image).subspan(slot, kSlotSize), 0))
        << "slot " << n;
  }
  EXPECT_EQ(CheckFirmwareImage(image, 5).wSlotSum, 0);
  EXPECT_EQ(CheckFirmwareImage(image, 1).wSlotSum,
            PlainWordSum(std::span(image).subspan(SlotOffset(1), kSlotSize), 0));
  EXPECT_EQ(CheckFirmwareImage(image, 12).wSlotSum,
            PlainWordSum(std::span(image).subspan(SlotOffset(12), kSlotSize), 0));
}

TEST(ValidateFirmware, ReadsTheFileLikeTheImageInMemory) {
  TempDir dir;
  Bytes image = MakeSampleFirmware(9);
  image[kLogoSupport] ^= 4;
  FixChecksum(image);  // a NoLogoSupport file with every sum non-trivial
  WriteFileBytes(dir / "fw.dat", image);
  for (int n : {1, 7, 12}) {
    File file;
    // Opened anew for each slot, so that each validation starts from a newly opened file.
    file.Open(dir / "fw.dat", OpenMode::Read);
    const FirmwareCheck fromFile = ValidateFirmware(file, n);
    EXPECT_TRUE(file.IsOpen()) << "the caller closes the file";
    const FirmwareCheck inMemory = CheckFirmwareImage(image, n);
    EXPECT_EQ(fromFile.nVerdict, FirmwareVerdict::NoLogoSupport);
    EXPECT_EQ(fromFile.nBytes, inMemory.nBytes);
    EXPECT_EQ(fromFile.wTotal, inMemory.wTotal);
    EXPECT_EQ(fromFile.wChecksum, inMemory.wChecksum);
    EXPECT_EQ(fromFile.wSlotSum, inMemory.wSlotSum);
    EXPECT_EQ(fromFile.wSupportSum, inMemory.wSupportSum);
  }
}

TEST(ValidateFirmware, WrongLengthIsRejectedWithoutReadingAByte) {
  TempDir dir;
  const std::string path = dir / "huge.dat";
  WriteFileBytes(path, {});
  // The length is set without writing data. If this fails, the checks below mean nothing, so the
  // test stops here.
  ASSERT_EQ(truncate(path.c_str(), 1LL << 30), 0);  // 1 GiB, sparse
  FaultFileSystem fs;
  File file(fs);
  file.Open(path, OpenMode::Read);
  const FirmwareCheck check = ValidateFirmware(file, 1);
  EXPECT_EQ(check.nVerdict, FirmwareVerdict::BadFormat);
  EXPECT_EQ(check.nBytes, 1u << 30);
  // The log holds just the opening and the length query: no read took place, and the file is still
  // open, so there is no close either.
  EXPECT_EQ(fs.CollapsedLog(), (std::vector<std::string>{"Open Read huge.dat", "Length huge.dat"}));
}

TEST(ValidateFirmware, FileThatCannotBeOpenedOrReadRaises) {
  TempDir dir;
  WriteFileBytes(dir / "fw.dat", MakeSampleFirmware(1));
  File missing;
  // A missing file already fails in Open, before validation can begin.
  EXPECT_THAT([&] { missing.Open(dir / "missing.dat", OpenMode::Read); },
              ::testing::ThrowsMessage<FileError>(dir / "missing.dat" + " was not found."));
  FaultFileSystem fs;
  // Only reading fails, so Open succeeds and the error arises inside ValidateFirmware, which must
  // let it out as a FileError and not turn it into a BadFormat verdict.
  fs.FailOn("Read fw.dat", FileError::hardIO);
  File broken(fs);
  broken.Open(dir / "fw.dat", OpenMode::Read);
  EXPECT_THAT([&] { ValidateFirmware(broken, 1); },
              ::testing::ThrowsMessage<FileError>(
                  "A hardware I/O error was reported while accessing " + (dir / "fw.dat") + "."));
}

}  // namespace
}  // namespace emblemix
