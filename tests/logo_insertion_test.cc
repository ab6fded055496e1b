// The OK command end to end: outcomes, the order of host calls and file
// operations, and every file operation failing in turn.
#include "engine/logo_insertion.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "base/fill_in.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/firmware_layout.h"
#include "tests/support/recording_host.h"

namespace emblemix {
namespace {

using namespace testing::layout;
using testing::ExpectedPatch;
using testing::FaultFileSystem;
using testing::FileExists;
using testing::FirmwareFixture;
using testing::RecordingHost;
using Calls = std::vector<std::string>;

// The left list comes in by value and is extended, so a chain of + can build one long list from
// temporaries while a named list on the right, such as copy in the order test, stays as it was.
Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Work files left in the fixture's folder.
int LeftoverWorkFiles(const FirmwareFixture& f) { return testing::CountWorkFiles(f.dir.path()); }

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
      // The cut never reaches into the folder part.
      {"/srv/scales/fw", "/srv/scales/new.dat"},
      {"sub/f", "sub/new.dat"},
      {"C:\\Scales\\abc", "C:\\Scales\\new.dat"},
      {"/a/b/", "/a/b/new.dat"},
      {"/", "/new.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeOutputPath(c.in), c.out) << c.in;
}

TEST(NewChecksum, KeepsTheTotalAtZero) {
  // The arguments are the stored word, the slot's old sum and its new sum. The result is word +
  // old - new in 16 bits, so whatever the slot gains the word loses, and the total over the
  // firmware does not move.
  EXPECT_EQ(NewChecksum(0x1234, 0x0500, 0x0500), 0x1234);  // same slot sum, same word
  // 1 + 0 - 2 is -1, which wraps round to 0xFFFF.
  EXPECT_EQ(NewChecksum(0x0001, 0x0000, 0x0002), 0xFFFF);
  // 0xFFFF + 0xFFFF is 0x1FFFE; the carry out of 16 bits is dropped, leaving 0xFFFE.
  EXPECT_EQ(NewChecksum(0xFFFF, 0xFFFF, 0x0000), 0xFFFE);
}

// One row of the table below: the slot to fill, how the world is bent before the insert, what the
// host must hear, and which file must hold the patched firmware afterwards.
struct Outcome {
  const char* name;
  int n;
  // Runs on a fresh fixture before the insert. A row that changes a file on disk changes the
  // fixture's copy in memory too where the checks compare with it, since "untouched" means equal
  // to f.firmware.
  std::function<void(FirmwareFixture&, FaultFileSystem&)> arrange;
  // The whole conversation with the host, in order: an extra, missing or swapped call fails the
  // row.
  Calls calls;
  enum { SourcePatched, OutputPatched, Untouched } files;
};

// An older ...new.dat that the writability test meets.
void PlantOlderOutput(FirmwareFixture& f, FaultFileSystem& fs,
                      std::optional<FileError::Cause> cause) {
  // Three bytes no firmware could consist of, so an older output that was kept can be told from
  // one that was replaced.
  WriteFileBytes(f.outputPath, {1, 2, 3});
  // The output beside the source comes into play only when the source cannot be opened for
  // writing, so that has to fail first.
  fs.FailOn("Open ReadWrite fw.dat", FileError::accessDenied);
  // Without a cause the older output opens for writing and is replaced; with one, there is nowhere
  // left to write.
  if (cause) fs.FailOn("Open WriteExisting fwnew.dat", *cause);
}

TEST(InsertLogo, OutcomesReachTheHostAndTheFilesAsTabled) {
  // One flipped bit with the checksum left alone. The fixture's copy is changed as well, so the
  // later check compares the source with the damaged bytes that the insert was given.
  const auto corrupt = [](FirmwareFixture& f, FaultFileSystem&) {
    f.firmware[300] ^= 1;
    WriteFileBytes(f.firmwarePath, f.firmware);
  };
  // In these rows the host first hears the number it passed in and an empty status, which clears
  // the last run's. Success then brings the next slot number and where the firmware went; a
  // refusal brings a single message and no new number.
  const Outcome cases[] = {
      {"valid, writable source",
       3,
       [](auto&, auto&) {},
       {"number 3", "status ", "number 4", "status OverSource"},
       Outcome::SourcePatched},
      {"slot 12 wraps the number to 1",
       12,
       [](auto&, auto&) {},
       {"number 12", "status ", "number 1", "status OverSource"},
       Outcome::SourcePatched},
      {"source not writable",
       5,
       [](auto&, FaultFileSystem& fs) {
         // Refusing only the open for writing leaves the reads that validate the source working,
         // so the insert gets as far as choosing the output path.
         fs.FailOn("Open ReadWrite fw.dat", FileError::accessDenied);
       },
       {"number 5", "status ", "number 6", "status BesideSource"},
       Outcome::OutputPatched},
      {"bad checksum",
       2,
       corrupt,
       {"number 2", "status ", "message BadFirmware"},
       Outcome::Untouched},
      {"wrong length, bad picture too",
       2,
       [](FirmwareFixture& f, FaultFileSystem&) {
         // One byte short is enough for a refusal. The picture is spoiled too, to show that the
         // firmware is judged first and its message wins.
         f.firmware.pop_back();
         WriteFileBytes(f.firmwarePath, f.firmware);
         WriteFileBytes(f.picturePath, {1, 2, 3});
       },
       {"number 2", "status ", "message BadFirmware"},
       Outcome::Untouched},
      {"no logo support",
       2,
       [](FirmwareFixture& f, FaultFileSystem&) {
         // The flipped bit alone would also break the checksum and end in BadFirmware, as in the
         // row above. Mending the checksum leaves the missing logo support as the only reason to
         // refuse.
         f.firmware[kLogoSupport + 10] ^= 0x40;
         FixChecksum(f.firmware);
         WriteFileBytes(f.firmwarePath, f.firmware);
       },
       {"number 2", "status ", "message NoLogoSupport"},
       Outcome::Untouched},
      {"bad picture",
       2,
       [](FirmwareFixture& f, FaultFileSystem&) {
         // Only the width is changed, so the firmware passes its checks and the refusal comes from
         // the picture.
         f.picture[kPictureWidth] = 0x40;
         WriteFileBytes(f.picturePath, f.picture);
       },
       {"number 2", "status ", "message BadPicture"},
       Outcome::Untouched},
      {"no temporary file can be created",
       2,
       [](auto&, FaultFileSystem& fs) { fs.FailOn("CreateTemp", FileError::accessDenied); },
       {"number 2", "status ", "message NoOutputFile"},
       Outcome::Untouched},
      {"source not writable, older output not writable",
       2,
       [](FirmwareFixture& f, FaultFileSystem& fs) {
         PlantOlderOutput(f, fs, FileError::accessDenied);
       },
       {"number 2", "status ", "message NoOutputFile"},
       Outcome::Untouched},
      {"source not writable, older output replaced",
       2,
       [](FirmwareFixture& f, FaultFileSystem& fs) { PlantOlderOutput(f, fs, std::nullopt); },
       {"number 2", "status ", "number 3", "status BesideSource"},
       Outcome::OutputPatched},
      {"a byte stored wrong in the slot",
       2,
       [](auto&, FaultFileSystem& fs) { fs.CorruptTempAt(SlotOffset(2) + 100); },
       {"number 2", "status ", "message WrittenFileBad"},
       Outcome::Untouched},
      {"a byte stored wrong outside the slot",
       2,
       [](auto&, FaultFileSystem& fs) { fs.CorruptTempAt(4000); },
       {"number 2", "status ", "message WrittenFileBad"},
       Outcome::Untouched},
      {"a byte stored wrong in the unsummed header",
       2,
       [](auto&, FaultFileSystem& fs) { fs.CorruptTempAt(50); },
       {"number 2", "status ", "message WrittenFileBad"},
       Outcome::Untouched},
      {"replacing the source fails: kept beside it",
       2,
       [](auto&, FaultFileSystem& fs) { fs.FailOn("Replace tmp fw.dat", FileError::accessDenied); },
       {"number 2", "status ", "number 3", "status BesideSource"},
       Outcome::OutputPatched},
  };
  // Fixture, file system and host are made anew for each row, so planted failures, logs and
  // changed files do not carry over into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareFixture f;
    FaultFileSystem fs;
    c.arrange(f, fs);
    // Taken after arrange, which may have planted the file, and before the insert, which may
    // replace it. Empty bytes stand for no file.
    const Bytes olderOutput = FileExists(f.outputPath) ? ReadFileBytes(f.outputPath) : Bytes();
    RecordingHost host;
    InsertLogo(f.firmwarePath, f.picturePath, c.n, host, fs);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(LeftoverWorkFiles(f), 0);
    switch (c.files) {
      case Outcome::SourcePatched: {
        // Computed from the fixture's bytes in memory, because the file on disk has already been
        // overwritten by now.
        const Bytes expected = ExpectedPatch(f.firmware, f.picture, c.n);
        EXPECT_EQ(ReadFileBytes(f.firmwarePath), expected);
        EXPECT_FALSE(FileExists(f.outputPath));
        // Matching the expected patch is not enough: the result must itself pass the firmware
        // check, checksum included, or the next insert would refuse it.
        EXPECT_EQ(CheckFirmwareImage(expected, c.n).nVerdict, FirmwareVerdict::Valid);
        break;
      }
      case Outcome::OutputPatched:
        // With the patch in a file of its own, the source must still be byte for byte what it was.
        EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
        EXPECT_EQ(ReadFileBytes(f.outputPath), ExpectedPatch(f.firmware, f.picture, c.n));
        break;
      case Outcome::Untouched:
        EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
        // An older output is left as it was; none is made.
        EXPECT_EQ(FileExists(f.outputPath) ? ReadFileBytes(f.outputPath) : Bytes(), olderOutput);
        break;
    }
    // The log names each operation with its file, so a search for this entry tells whether the
    // insert got as far as the picture.
    const bool pictureOpened =
        std::find(fs.log().begin(), fs.log().end(), "Open ReadShared logo.bmp") != fs.log().end();
    // The picture is opened exactly when the firmware was accepted: a refusal of the firmware must
    // come before the picture is touched, and later refusals must come after it was opened.
    EXPECT_EQ(pictureOpened,
              c.calls.back() != "message BadFirmware" && c.calls.back() != "message NoLogoSupport");
  }
}

// The order carries the guarantees: the copy is flushed and read back before it may take the
// source's name, and the source is compared once more directly before that step. Moving either
// check after the replacement would find the trouble when the old firmware is already gone.
TEST(InsertLogo, FileOperationsComeInTheirOrderAndTheSourceIsReplacedInOneStep) {
  FirmwareFixture f;
  FaultFileSystem fs;
  RecordingHost host;
  InsertLogo(f.firmwarePath, f.picturePath, 1, host, fs);
  Calls copy;
  // Fifteen blocks hold 983,040 bytes and sixteen hold 1,048,576. The firmware is shorter than the
  // 1,015,937 bytes of the "grown" case further down, so the sixteenth block is a partial one.
  for (int i = 0; i < 16; ++i) {  // 16 blocks of 64 KiB
    copy.insert(copy.end(), {"Read fw.dat", "Write tmp"});
  }
  const Calls expected = Calls{"Open Read fw.dat", "Length fw.dat", "Read fw.dat",
                               "Close fw.dat",  // validated
                               "Open ReadShared logo.bmp",
                               "Read logo.bmp",  // held to the end
                               // Held from here to the replacement; opening
                               // it to write is the writability test.
                               "Open ReadWrite fw.dat", "CreateTemp"} +
                         copy +
                         Calls{"Read fw.dat",                          // nothing more in the source
                               "Flush tmp", "Rewind tmp", "Read tmp",  // read back
                               // The source unchanged since the copy.
                               "Rewind fw.dat", "Read fw.dat",
                               // Held until it has its name.
                               "Replace tmp fw.dat", "Close tmp", "Close logo.bmp"};
  // The collapsed log is compared because the full one is longer: the failure sweep below counts
  // more than 70 operations for an insert, against 49 entries here. A change of the block size
  // changes this list.
  EXPECT_EQ(fs.CollapsedLog(), expected);
}

TEST(InsertLogo, RunTwiceFillsSlotNThenNPlusOne) {
  FirmwareFixture f;
  RecordingHost host;
  InsertLogo(f.firmwarePath, f.picturePath, 4, host);
  // The second run starts from the first run's result on disk, so it also shows that a patched
  // firmware is accepted as input again.
  InsertLogo(f.firmwarePath, f.picturePath, 5, host);
  EXPECT_EQ(ReadFileBytes(f.firmwarePath),
            ExpectedPatch(ExpectedPatch(f.firmware, f.picture, 4), f.picture, 5));
  // One host serves both runs, so the last call belongs to the second.
  EXPECT_EQ(host.calls.back(), "status OverSource");
}

TEST(InsertLogo, LongerEarlierOutputFileIsReplacedWhole) {
  FirmwareFixture f;
  // 3 << 20 is 3,145,728 bytes, about three times the firmware. Writing over it in place without
  // cutting it would leave a tail of 0xAA, which the comparison of the whole file would catch.
  WriteFileBytes(f.outputPath, Bytes(3 << 20, 0xAA));
  FaultFileSystem fs;
  // Another cause than the access denied used elsewhere: a source held by another program sends
  // the result beside it as well.
  fs.FailOn("Open ReadWrite fw.dat", FileError::sharingViolation);  // keep the output
  RecordingHost host;
  InsertLogo(f.firmwarePath, f.picturePath, 2, host, fs);
  EXPECT_EQ(ReadFileBytes(f.outputPath), ExpectedPatch(f.firmware, f.picture, 2));
}

// A missing file is raised as a FileError and not told to the host as a message, so the host hears
// only the opening number and status. An empty path is worded as an unnamed file, since there is
// no name to show.
TEST(InsertLogo, MissingOrUnnamedFilesRaiseWithTheirNames) {
  FirmwareFixture f;
  const struct {
    const char* name;
    std::string firmware, picture, text;
    Calls calls;
  } cases[] = {
      {"no firmware chosen",
       "",
       f.picturePath,
       "an unnamed file was not found.",
       {"number 1", "status "}},
      {"no picture chosen",
       f.firmwarePath,
       "",
       "an unnamed file was not found.",
       {"number 1", "status "}},
      {"firmware missing",
       f.dir / "gone.dat",
       f.picturePath,
       f.dir / "gone.dat" + " was not found.",
       {"number 1", "status "}},
      {"picture missing",
       f.firmwarePath,
       f.dir / "gone.bmp",
       f.dir / "gone.bmp" + " was not found.",
       {"number 1", "status "}},
  };
  // The fixture is shared by the rows, which works because none of them may change it; the check
  // after the loop confirms that for the firmware.
  for (const auto& c : cases) {
    RecordingHost host;
    // The matcher calls the lambda itself, and checks both the type of the exception and its whole
    // text.
    EXPECT_THAT([&] { InsertLogo(c.firmware, c.picture, 1, host); },
                ::testing::ThrowsMessage<FileError>(c.text))
        << c.name;
    EXPECT_EQ(host.calls, c.calls) << c.name;
    EXPECT_FALSE(FileExists(f.outputPath)) << c.name;
  }
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
}

// A first run counts the file operations of an undisturbed insert; then the insert is run once for
// each of them with that one failing. New operations join the sweep by themselves. It is done for
// both routes, over the source and beside it.
TEST(InsertLogo, EveryFileOperationFailingInTurnLosesNothing) {
  for (const bool sourceWritable : {true, false}) {
    // Applied to the counting run and to the failing runs alike. If they differed, operation k
    // would not be the same operation in both.
    const auto plan = [&](FaultFileSystem& fs) {
      if (!sourceWritable) fs.FailOn("Open ReadWrite fw.dat", FileError::accessDenied);
    };
    int total = 0;
    {
      FirmwareFixture f;
      FaultFileSystem fs;
      plan(fs);
      RecordingHost host;
      InsertLogo(f.firmwarePath, f.picturePath, 6, host, fs);
      total = fs.count();
    }
    // Guards the sweep itself: with a count near zero the loop below would hardly run and the test
    // would pass without having tried much.
    ASSERT_GT(total, 70);
    for (int k = 1; k <= total; ++k) {
      FirmwareFixture f;
      FaultFileSystem fs;
      plan(fs);
      // Operations are counted from 1, while the log is indexed from 0, hence k - 1 further down.
      fs.FailAt(k, FileError::hardIO);
      RecordingHost host;
      bool raised = false;
      try {
        InsertLogo(f.firmwarePath, f.picturePath, 6, host, fs);
      } catch (const FileError& e) {
        raised = true;
        // What reaches the caller must be the planted failure, not a second error met while
        // cleaning up after it.
        EXPECT_EQ(e.cause(), FileError::hardIO);
      }
      const std::string failed = fs.log()[static_cast<std::size_t>(k - 1)];
      SCOPED_TRACE(std::string(sourceWritable ? "writable" : "read-only") + " source, operation " +
                   std::to_string(k) + ": " + failed);
      const Bytes expected = ExpectedPatch(f.firmware, f.picture, 6);
      const Bytes source = ReadFileBytes(f.firmwarePath);
      // The source may hold the old firmware or the new one, both whole. A mixture of the two, or
      // a shortened file, equals neither and counts as damage.
      const bool replaced = source == expected;
      EXPECT_TRUE(replaced || source == f.firmware) << "source damaged";
      // Any ...new.dat is complete; a temporary file is left only when its
      // own removal failed.
      const bool output = FileExists(f.outputPath);
      if (output) {
        EXPECT_EQ(ReadFileBytes(f.outputPath), expected);
      }
      if (failed != "Remove tmp") {
        EXPECT_EQ(LeftoverWorkFiles(f), 0);
      }
      // One insert leaves its result in one place: a patched source together with a patched output
      // would mean that both routes were taken.
      EXPECT_FALSE(replaced && output);
      // The number advances only once the new firmware is complete, and the
      // status says where it is.
      const bool advanced =
          std::find(host.calls.begin(), host.calls.end(), "number 7") != host.calls.end();
      if (advanced) {
        EXPECT_TRUE(replaced || output);
      }
      if (replaced) {
        EXPECT_EQ(host.calls.back(), "status OverSource");
      }
      if (output) {
        EXPECT_EQ(host.calls.back(), "status BesideSource");
      }
      // rfind from position 0 can match only at the start, so this asks whether the last call
      // begins with "message".
      const bool messaged = host.calls.back().rfind("message", 0) == 0;
      // A failure may pass without an error or a message only if the new firmware is complete in
      // one of the two places; otherwise the user would be left without a result and without a
      // word.
      EXPECT_TRUE(raised || messaged || replaced || output);
    }
  }
}

TEST(InsertLogo, WhenNeitherReplaceNorRenameWorksNothingIsLeft) {
  FirmwareFixture f;
  FaultFileSystem fs;
  // Failing to replace the source normally leads to the result being kept beside it, so the rename
  // to the output name must fail as well to close that way.
  fs.FailOn("Replace tmp fw.dat", FileError::accessDenied);
  fs.FailOn("Rename tmp fwnew.dat", FileError::diskFull);
  // The work file's name never shows: the error names the file it was to become.
  const testing::InsertRun run = testing::RunInsert(f.firmwarePath, f.picturePath, 2, fs);
  // The disk-full cause comes from the rename, the last thing tried, not from the refused
  // replacement before it.
  EXPECT_EQ(run.error, "Disk full while accessing " + f.outputPath + ".");
  EXPECT_EQ(run.calls, (Calls{"number 2", "status "}));
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
  EXPECT_FALSE(FileExists(f.outputPath));
  EXPECT_EQ(LeftoverWorkFiles(f), 0);
}

// Another program changes the firmware between the copy and its
// replacement: by renaming its own file over it, or by writing into the
// very file (`cp newer.dat fw.dat` keeps the inode), even with its times
// put back. The insert refuses, and the other program's firmware stays.
TEST(InsertLogo, FirmwareChangedByAnotherProgramJustBeforeOursIsNotOverwritten) {
  const struct {
    const char* name;
    const char* at;  // the operation before which the other program acts
    bool backup;
    const char* how;  // "rename", "rewrite", "rewrite, times kept"
  } cases[] = {
      {"replaced by a rename", "Replace tmp fw.dat", false, "rename"},
      {"rewritten in place", "Replace tmp fw.dat", false, "rewrite"},
      {"rewritten in place, its times put back", "Replace tmp fw.dat", false,
       "rewrite, times kept"},
      {"rewritten in place after the backup", "Replace tmp fw.dat", true, "rewrite"},
      {"rewritten in place before the backup", "Flush tmp", true, "rewrite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareFixture f;
    // A valid firmware of the same length with slot 9 filled, where the insert fills slot 2.
    // Length and validity therefore give nothing away, and the two results cannot be confused.
    const Bytes theirs = ExpectedPatch(f.firmware, f.picture, 9);  // the other program's result
    const std::string how = c.how;
    FaultFileSystem fs;
    bool acted = false;
    fs.BeforeEach([&](const std::string& entry) {
      // Called before each operation with the text of its log entry. The flag keeps the change to
      // a single one, even if the same entry comes again.
      if (entry != c.at || acted) return;
      acted = true;
      if (how == "rename") {
        WriteFileBytes(f.dir / "theirs.tmp", theirs);
        // The rename puts a different file under the firmware's name, while a handle opened
        // earlier still reads the old one.
        std::filesystem::rename(f.dir / "theirs.tmp", f.firmwarePath);
        return;
      }
      struct stat before;
      // A failed ASSERT leaves only this lambda, not the test; the insert would go on and the
      // checks after it would run.
      ASSERT_EQ(::stat(f.firmwarePath.c_str(), &before), 0);
      WriteFileBytes(f.firmwarePath, theirs);  // truncated and written: the same file
      if (how == "rewrite, times kept") {
        // This puts back the access and modification times to the nanosecond. The time of the last
        // status change cannot be set this way and moves on, and the contents differ too.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.firmwarePath.c_str(), times, 0), 0);
      }
    });
    const testing::InsertRun run =
        testing::RunInsert(f.firmwarePath, f.picturePath, 2, fs, InsertOptions{c.backup});
    // Without this a row whose operation no longer occurs in the log would be testing an
    // undisturbed insert.
    EXPECT_TRUE(acted);
    EXPECT_EQ(run.error, "A locking violation occurred while accessing " + f.firmwarePath + ".");
    EXPECT_EQ(run.calls, (Calls{"number 2", "status "}));
    EXPECT_EQ(ReadFileBytes(f.firmwarePath), theirs);
    EXPECT_FALSE(FileExists(f.outputPath));
    // No backup is made of a firmware that changed before it.
    if (c.backup && std::string(c.at) != "Replace tmp fw.dat") {
      // Not asked of the row that acts at the replacement, because by then the backup has rightly
      // been made from the firmware before the change.
      EXPECT_FALSE(FileExists(f.firmwarePath + ".bak"));
    }
    EXPECT_EQ(LeftoverWorkFiles(f), 0);
  }
}

// Another writing run in the same folder cleans it of killed runs' work
// files before every single file operation of an insert: it never takes the
// insert's own work file or link, so the insert always ends as it would alone.
TEST(InsertLogo, AnotherRunCleaningTheFolderAtEverySeamTakesNothingOfOurs) {
  const struct {
    const char* name;
    bool readOnly, backup, links;
  } cases[] = {
      {"writable source", false, false, true},
      {"read-only source", true, false, true},
      {"keeping a backup by link", false, true, true},
      {"keeping a backup by copy", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareFixture f;
    FaultFileSystem fs;
    if (c.readOnly) fs.FailOn("Open ReadWrite fw.dat", FileError::accessDenied);
    // Refusing the hard link makes the insert copy the firmware into its backup, which brings a
    // second work file into the folder.
    if (!c.links) fs.FailOn("HardLink fw.dat tmp.link", FileError::accessDenied);
    int cleanings = 0;
    fs.BeforeEach([&](const std::string&) {
      // Another run's new work file, made and dropped.
      std::string made;
      // The other run works on the native file system, not through fs, so its operations neither
      // call this hook again nor show up in the log of the insert.
      FileSystem& native = NativeFileSystem();
      native.Close(native.CreateTemp(f.dir.path().string(), made), made);
      native.Remove(made);
      ++cleanings;
    });
    const testing::InsertRun run =
        testing::RunInsert(f.firmwarePath, f.picturePath, 2, fs, InsertOptions{c.backup});
    // An insert has more than 40 operations, so a lower number would mean that the hook was not
    // called at every one.
    EXPECT_GT(cleanings, 40);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.calls.back(), c.readOnly ? "status BesideSource" : "status OverSource");
    const Bytes expected = ExpectedPatch(f.firmware, f.picture, 2);
    EXPECT_EQ(ReadFileBytes(c.readOnly ? f.outputPath : f.firmwarePath), expected);
    if (c.backup) {
      // The backup holds the firmware from before the insert, whether it was made by link or by
      // copy.
      EXPECT_EQ(ReadFileBytes(f.firmwarePath + ".bak"), f.firmware);
    }
    EXPECT_EQ(LeftoverWorkFiles(f), 0);
  }
}

// Another program acts on the firmware while a backup-keeping insert runs:
// the backup is only ever the very file that was copied, nothing is created
// under the firmware's name, and no work file or link is left.
TEST(InsertLogo, BackupIsOfTheCopiedFileWhateverAnotherProgramDoes) {
  const Bytes theirs = MakeSampleFirmware(77);  // what another program puts in place
  // Each row starts with a backup from an earlier run. A failed insert must leave it alone, as it
  // may be the only good backup there is.
  const Bytes olderBackup = {9, 9, 9};
  const struct {
    const char* name;
    bool links;         // the file system makes hard links
    const char* at;     // the operation before which the other program acts
    const char* act;    // "replace", "remove", "recreate"
    std::string error;  // %1: the firmware path; "" when the insert succeeds
  } cases[] = {
      {"replaced before the backup's link", true, "HardLink fw.dat tmp.link", "replace",
       "A locking violation occurred while accessing %1."},
      {"replaced while the backup is copied", false, "Write tmp", "replace",
       "A locking violation occurred while accessing %1."},
      {"removed after the copy", true, "Flush tmp", "remove", "%1 was not found."},
      {"removed after the copy, no links", false, "Flush tmp", "remove", "%1 was not found."},
      // A new file may take the number of a removed one that nobody holds.
      {"removed and made anew after the copy", true, "Flush tmp", "recreate",
       "A locking violation occurred while accessing %1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareFixture f;
    const std::string backup = f.firmwarePath + ".bak";
    WriteFileBytes(backup, olderBackup);
    FaultFileSystem fs;
    if (!c.links) fs.FailOn("HardLink fw.dat tmp.link", FileError::accessDenied);
    int seen = 0;
    // The work file takes 16 writes, one a block as in the order test, so the 20th "Write tmp" is
    // the fourth write of the backup's copy. A change of the block size or the firmware's length
    // moves this number.
    const int due = std::string(c.at) == "Write tmp" ? 20 : 1;  // a write of the backup's copy
    const std::string act = c.act;
    fs.BeforeEach([&](const std::string& entry) {
      // The count rises only on a matching entry and equals due just once, so the other program
      // acts a single time.
      if (entry != c.at || ++seen != due) return;
      if (act == "replace") {
        WriteFileBytes(f.dir / "theirs.tmp", theirs);
        std::filesystem::rename(f.dir / "theirs.tmp", f.firmwarePath);
        return;
      }
      std::filesystem::remove(f.firmwarePath);
      // Unlike "replace", the old file is gone before the new one is made, so the new one may get
      // the same inode number; the number alone does not prove that it is the same file.
      if (act == "recreate") WriteFileBytes(f.firmwarePath, theirs);
    });
    const testing::InsertRun run =
        testing::RunInsert(f.firmwarePath, f.picturePath, 2, fs, InsertOptions{true});
    EXPECT_EQ(run.error, FillIn(c.error, {f.firmwarePath}));
    EXPECT_EQ(run.calls, (Calls{"number 2", "status "}));
    // The backup's name must change only once the copy is known to be of the right file, so the
    // three old bytes are still there.
    EXPECT_EQ(ReadFileBytes(backup), olderBackup);
    if (act == "remove") {
      // The insert must not bring back a firmware that another program removed.
      EXPECT_FALSE(FileExists(f.firmwarePath));
    } else {
      EXPECT_EQ(ReadFileBytes(f.firmwarePath), theirs);
    }
    EXPECT_FALSE(FileExists(f.outputPath));
    EXPECT_EQ(LeftoverWorkFiles(f), 0);
  }
}

TEST(InsertLogo, BackupThatAlreadyIsTheFirmwareStaysAndLeavesNoLink) {
  FirmwareFixture f;
  std::filesystem::create_hard_link(f.firmwarePath, f.firmwarePath + ".bak");
  RecordingHost host;
  InsertLogo(f.firmwarePath, f.picturePath, 2, host, NativeFileSystem(), InsertOptions{true});
  EXPECT_EQ(host.calls.back(), "status OverSource");
  // Both names began as one file. The insert puts a new file under the firmware's name, so .bak
  // keeps the old contents; writing in place would have changed both.
  EXPECT_EQ(ReadFileBytes(f.firmwarePath + ".bak"), f.firmware);
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(f.firmware, f.picture, 2));
  // On POSIX, renaming one link over another link to the same file succeeds and does nothing, so
  // the work link would stay behind unless it is removed explicitly.
  EXPECT_EQ(LeftoverWorkFiles(f), 0);
}

// The firmware has been read, judged and closed when the change comes, so the verdict no longer
// describes the file. The copy has to notice that, even for another valid firmware. A shortened
// file has an error of its own, because the reading runs past its end.
TEST(InsertLogo, SourceChangedBeforeTheCopyLeavesNoOutput) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> change;
    std::string error;  // %1: the firmware path
  } cases[] = {
      {"shortened", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 500000), 0); },
       "An attempt was made to access %1 past its end."},
      {"grown", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 1015937), 0); },
       "A locking violation occurred while accessing %1."},
      {"one byte changed",
       [](const std::string& path) {
         Bytes bytes = ReadFileBytes(path);
         // One bit, with the length unchanged, so only a comparison of the contents with what was
         // validated tells the two apart.
         bytes[200000] ^= 0x10;
         WriteFileBytes(path, bytes);
       },
       "A locking violation occurred while accessing %1."},
      {"replaced by another valid firmware",
       [](const std::string& path) { WriteFileBytes(path, MakeSampleFirmware(99)); },
       "A locking violation occurred while accessing %1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareFixture f;
    FaultFileSystem fs;
    int opens = 0;
    fs.BeforeEach([&](const std::string& entry) {
      // The open for writing comes after the validation and before the first block is copied.
      // Acting on the first such open only keeps the change to one.
      if (entry == "Open ReadWrite fw.dat" && ++opens == 1)
        c.change(f.firmwarePath);  // another program
    });
    const testing::InsertRun run = testing::RunInsert(f.firmwarePath, f.picturePath, 2, fs);
    EXPECT_EQ(run.error, FillIn(c.error, {f.firmwarePath}));
    EXPECT_FALSE(FileExists(f.outputPath));
    EXPECT_EQ(LeftoverWorkFiles(f), 0);
    EXPECT_EQ(run.calls, (Calls{"number 2", "status "}));
  }
}

}  // namespace
}  // namespace emblemix
