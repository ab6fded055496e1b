// The OK command end to end: outcomes, the order of host calls and file
// operations, and every file operation failing in turn.
#include "engine/logo_insertion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tests/support/fault_file_system.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/recording_host.h"

namespace emblemix {
namespace {

using testing::ExpectedPatch;
using testing::FaultFileSystem;
using testing::FileExists;
using testing::FirmwareFixture;
using testing::RecordingHost;
using Calls = std::vector<std::string>;

std::string Status(const char* text) { return std::string("status ") + text; }

// The text of the FileError that leaves one OK command ("" when none does).
std::string ErrorOfInsert(const FirmwareFixture& f, int n, RecordingHost& host, FileSystem& fs) {
  std::string outputPath;
  try {
    InsertLogo(f.firmwarePath, f.picturePath, n, outputPath, host, fs);
  } catch (const FileError& e) {
    return e.text();
  }
  return "";
}
std::string Message(const char* text) { return std::string("message ") + text; }

TEST(MakeOutputPath, DropsFourCharactersAndAddsNewDat) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"C:\\Scales\\fw.dat", "C:\\Scales\\fwnew.dat"},
      {"C:\\Scales\\image.bin", "C:\\Scales\\imagenew.dat"},
      {"/scales/fw.dat", "/scales/fwnew.dat"},
      {"", "new.dat"},
      {"abcd", "new.dat"},
      {"abcde", "anew.dat"},
      {"/весы/прошивка", "/весы/прошnew.dat"},  // characters, not bytes
      {"/весы/fw.дат", "/весы/fwnew.dat"},
      {"/x/a😀.dat", "/x/a😀new.dat"},
      {"/x/ab😀cd", "/x/anew.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeOutputPath(c.in), c.out) << c.in;
}

TEST(NewChecksum, KeepsTheTotalAtZero) {
  EXPECT_EQ(NewChecksum(0x1234, 0x0500, 0x0500), 0x1234);  // same slot sum, same word
  EXPECT_EQ(NewChecksum(0x0001, 0x0000, 0x0002), 0xFFFF);
  EXPECT_EQ(NewChecksum(0xFFFF, 0xFFFF, 0x0000), 0xFFFE);
}

struct Outcome {
  const char* name;
  int n;
  std::function<void(FirmwareFixture&, FaultFileSystem&)> arrange;
  Calls calls;
  enum { SourcePatched, OutputPatched, Untouched } files;
};

TEST(InsertLogo, OutcomesReachTheHostAndTheFilesAsTabled) {
  const auto corrupt = [](FirmwareFixture& f, FaultFileSystem&) {
    f.firmware[300] ^= 1;
    WriteFileBytes(f.firmwarePath, f.firmware);
  };
  const Outcome cases[] = {
      {"valid, writable source", 3, [](auto&, auto&) {},
       {"number 3", "status ", "number 4", Status(STATUS_WRITTEN_SOURCE)}, Outcome::SourcePatched},
      {"slot 12 wraps the number to 1", 12, [](auto&, auto&) {},
       {"number 12", "status ", "number 1", Status(STATUS_WRITTEN_SOURCE)}, Outcome::SourcePatched},
      {"source not writable", 5,
       [](auto&, FaultFileSystem& fs) { fs.FailOn("Open WriteKeep fw.dat", FileError::accessDenied); },
       {"number 5", "status ", "number 6", Status(STATUS_WRITTEN_NEW)}, Outcome::OutputPatched},
      {"bad checksum", 2, corrupt, {"number 2", "status ", Message(MSG_BAD_FIRMWARE)},
       Outcome::Untouched},
      {"wrong length, bad picture too", 2,
       [](FirmwareFixture& f, FaultFileSystem&) {
         f.firmware.pop_back();
         WriteFileBytes(f.firmwarePath, f.firmware);
         WriteFileBytes(f.picturePath, {1, 2, 3});
       },
       {"number 2", "status ", Message(MSG_BAD_FIRMWARE)}, Outcome::Untouched},
      {"no logo support", 2,
       [](FirmwareFixture& f, FaultFileSystem&) {
         f.firmware[782464 + 10] ^= 0x40;
         FixChecksum(f.firmware);
         WriteFileBytes(f.firmwarePath, f.firmware);
       },
       {"number 2", "status ", Message(MSG_NO_LOGO_SUPPORT)}, Outcome::Untouched},
      {"bad picture", 2,
       [](FirmwareFixture& f, FaultFileSystem&) {
         f.picture[18] = 0x40;
         WriteFileBytes(f.picturePath, f.picture);
       },
       {"number 2", "status ", Message(MSG_BAD_LOGO)}, Outcome::Untouched},
      {"output cannot be opened for writing", 2,
       [](auto&, FaultFileSystem& fs) {
         fs.FailOn("Open WriteExisting fwnew.dat", FileError::accessDenied);
       },
       {"number 2", "status ", Message(MSG_NO_TEMP_FILE)}, Outcome::Untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareFixture f;
    FaultFileSystem fs;
    c.arrange(f, fs);
    RecordingHost host;
    std::string outputPath = "stale";
    InsertLogo(f.firmwarePath, f.picturePath, c.n, outputPath, host, fs);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(outputPath, f.outputPath);
    const Bytes expected = ExpectedPatch(f.firmware, f.picture, c.n);
    switch (c.files) {
      case Outcome::SourcePatched:
        EXPECT_EQ(ReadFileBytes(f.firmwarePath), expected);
        EXPECT_FALSE(FileExists(f.outputPath));
        EXPECT_EQ(CheckFirmwareImage(expected, c.n).nVerdict, FirmwareVerdict::Valid);
        break;
      case Outcome::OutputPatched:
        EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
        EXPECT_EQ(ReadFileBytes(f.outputPath), expected);
        break;
      case Outcome::Untouched:
        EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
        if (FileExists(f.outputPath)) EXPECT_TRUE(ReadFileBytes(f.outputPath).empty());
        break;
    }
    const bool pictureOpened =
        std::find(fs.log().begin(), fs.log().end(), "Open Read logo.bmp") != fs.log().end();
    EXPECT_EQ(pictureOpened, c.calls.back() != Message(MSG_BAD_FIRMWARE) &&
                                 c.calls.back() != Message(MSG_NO_LOGO_SUPPORT));
  }
}

TEST(InsertLogo, FileOperationsComeInTheirOrderAndTheSourceIsReplacedInOneStep) {
  FirmwareFixture f;
  FaultFileSystem fs;
  RecordingHost host;
  std::string outputPath;
  InsertLogo(f.firmwarePath, f.picturePath, 1, outputPath, host, fs);
  EXPECT_EQ(fs.CollapsedLog(), (Calls{
                                   "Open Read fw.dat", "Length fw.dat", "Read fw.dat",
                                   "Close fw.dat",  // validated
                                   "Open Read logo.bmp", "Read logo.bmp",
                                   "Open CreateEmpty fwnew.dat", "Close fwnew.dat",
                                   "Open Read fw.dat", "Open WriteExisting fwnew.dat",
                                   "Read fw.dat", "Write fwnew.dat", "Read fw.dat",
                                   "Write fwnew.dat", "Read fw.dat", "Write fwnew.dat",
                                   "Read fw.dat", "Write fwnew.dat", "Read fw.dat",
                                   "Write fwnew.dat", "Read fw.dat", "Write fwnew.dat",
                                   "Read fw.dat", "Write fwnew.dat", "Read fw.dat",
                                   "Write fwnew.dat", "Read fw.dat", "Write fwnew.dat",
                                   "Read fw.dat", "Write fwnew.dat", "Read fw.dat",
                                   "Write fwnew.dat", "Read fw.dat", "Write fwnew.dat",
                                   "Read fw.dat", "Write fwnew.dat", "Read fw.dat",
                                   "Write fwnew.dat", "Read fw.dat", "Write fwnew.dat",
                                   "Read fw.dat", "Write fwnew.dat",  // 16 blocks copied
                                   "Flush fwnew.dat", "Close fwnew.dat", "Close fw.dat",
                                   "Open WriteKeep fw.dat", "Close fw.dat",
                                   "Rename fwnew.dat fw.dat", "Close logo.bmp"}));
}

TEST(InsertLogo, RunTwiceFillsSlotNThenNPlusOne) {
  FirmwareFixture f;
  RecordingHost host;
  std::string outputPath;
  InsertLogo(f.firmwarePath, f.picturePath, 4, outputPath, host);
  InsertLogo(f.firmwarePath, f.picturePath, 5, outputPath, host);
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(ExpectedPatch(f.firmware, f.picture, 4), f.picture, 5));
  EXPECT_EQ(host.calls.back(), Status(STATUS_WRITTEN_SOURCE));
}

TEST(InsertLogo, LongerEarlierOutputFileIsReplacedWhole) {
  FirmwareFixture f;
  WriteFileBytes(f.outputPath, Bytes(3 << 20, 0xAA));
  FaultFileSystem fs;
  fs.FailOn("Open WriteKeep fw.dat", FileError::sharingViolation);  // keep the output
  RecordingHost host;
  std::string outputPath;
  InsertLogo(f.firmwarePath, f.picturePath, 2, outputPath, host, fs);
  EXPECT_EQ(ReadFileBytes(f.outputPath), ExpectedPatch(f.firmware, f.picture, 2));
}

TEST(InsertLogo, MissingOrUnnamedFilesRaiseWithTheirNames) {
  FirmwareFixture f;
  const struct {
    const char* name;
    std::string firmware, picture, text;
    Calls calls;
  } cases[] = {
      {"no firmware chosen", "", f.picturePath, "an unnamed file was not found.",
       {"number 1", "status "}},
      {"no picture chosen", f.firmwarePath, "", "an unnamed file was not found.",
       {"number 1", "status "}},
      {"firmware missing", f.dir / "gone.dat", f.picturePath,
       f.dir / "gone.dat" + " was not found.", {"number 1", "status "}},
      {"picture missing", f.firmwarePath, f.dir / "gone.bmp",
       f.dir / "gone.bmp" + " was not found.", {"number 1", "status "}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    std::string outputPath;
    try {
      InsertLogo(c.firmware, c.picture, 1, outputPath, host);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.text(), c.text) << c.name;
    }
    EXPECT_EQ(host.calls, c.calls) << c.name;
    EXPECT_FALSE(FileExists(f.outputPath)) << c.name;
  }
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
}

TEST(InsertLogo, EveryFileOperationFailingInTurnLosesNothing) {
  int total = 0;
  {
    FirmwareFixture f;
    FaultFileSystem fs;
    RecordingHost host;
    std::string outputPath;
    InsertLogo(f.firmwarePath, f.picturePath, 6, outputPath, host, fs);
    total = fs.count();
  }
  ASSERT_GT(total, 40);
  for (int k = 1; k <= total; ++k) {
    FirmwareFixture f;
    FaultFileSystem fs;
    fs.FailAt(k, FileError::hardIO);
    RecordingHost host;
    std::string outputPath;
    bool raised = false;
    try {
      InsertLogo(f.firmwarePath, f.picturePath, 6, outputPath, host, fs);
    } catch (const FileError& e) {
      raised = true;
      EXPECT_EQ(e.cause(), FileError::hardIO);
    }
    const std::string failed = fs.log()[static_cast<std::size_t>(k - 1)];
    SCOPED_TRACE("operation " + std::to_string(k) + ": " + failed);
    const Bytes expected = ExpectedPatch(f.firmware, f.picture, 6);
    const Bytes source = ReadFileBytes(f.firmwarePath);
    const bool replaced = source == expected;
    EXPECT_TRUE(replaced || source == f.firmware) << "source damaged";
    const bool advanced = std::find(host.calls.begin(), host.calls.end(), "number 7") != host.calls.end();
    if (FileExists(f.outputPath)) {
      const Bytes output = ReadFileBytes(f.outputPath);
      // Never a partial firmware: empty (created, then not writable) or complete.
      EXPECT_TRUE(output.empty() || output == expected) << "partial output of " << output.size();
    }
    if (replaced) EXPECT_FALSE(FileExists(f.outputPath));
    // The number advances only once the new firmware is complete.
    if (advanced) EXPECT_TRUE(replaced || ReadFileBytes(f.outputPath) == expected);
    const bool messaged = host.calls.back().rfind("message", 0) == 0;
    EXPECT_TRUE(raised || messaged || replaced || host.calls.back() == Status(STATUS_WRITTEN_NEW));
  }
}

TEST(InsertLogo, FailedRenameKeepsTheSourceWholeAndTheNewFirmwareBesideIt) {
  FirmwareFixture f;
  FaultFileSystem fs;
  fs.FailOn("Rename fwnew.dat fw.dat", FileError::accessDenied);
  RecordingHost host;
  EXPECT_EQ(ErrorOfInsert(f, 2, host, fs), "Access to " + f.outputPath + " was denied.");
  EXPECT_EQ(host.calls, (Calls{"number 2", "status ", "number 3"}));
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware) << "the writability test must not empty it";
  EXPECT_EQ(ReadFileBytes(f.outputPath), ExpectedPatch(f.firmware, f.picture, 2));
}

TEST(InsertLogo, SourceShortenedBeforeTheCopyLeavesNoOutput) {
  FirmwareFixture f;
  FaultFileSystem fs;
  int opens = 0;
  fs.BeforeEach([&](const std::string& entry) {
    if (entry == "Open Read fw.dat" && ++opens == 2) {
      ASSERT_EQ(truncate(f.firmwarePath.c_str(), 500000), 0);  // another program shortens it
    }
  });
  RecordingHost host;
  EXPECT_EQ(ErrorOfInsert(f, 2, host, fs),
            "An attempt was made to access " + f.firmwarePath + " past its end.");
  EXPECT_FALSE(FileExists(f.outputPath));
  EXPECT_EQ(host.calls, (Calls{"number 2", "status "}));
}

}  // namespace
}  // namespace emblemix
