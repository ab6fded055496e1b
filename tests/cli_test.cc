// emblemix-cli as a script sees it: exit codes, stdout and stderr.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "emblemix_version.h"
#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"
#include "job/recipe.h"
#include "tests/support/cli_cases.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/firmware_layout.h"

#ifndef EMBLEMIX_CLI
#error "EMBLEMIX_CLI must name the emblemix-cli executable"
#endif

namespace emblemix {
namespace {

using namespace testing::layout;
using testing::ExpectedPatch;
using testing::FirmwareFixture;

// What one run left behind. In the cases written out below, code 0 means done, 1 that a file was
// read but its contents were refused, 2 that a file could not be reached or written, and 64 bad
// usage; -1 stands for a process that did not exit normally. The streams are kept whole, so a test
// can compare them exactly, final newline included.
struct CliRun {
  int code;
  std::string out, err;
};

// Reads through the stream buffer, so spaces and newlines survive. A file that cannot be opened
// gives an empty string, the same as an empty file; a caller that must tell the two apart has to
// check for the file itself.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes one word of a POSIX shell command out of any argument. Inside single quotes the shell
// expands nothing, so spaces, backslashes and newlines reach the program as they are, and an empty
// argument survives as ''. A single quote cannot stand inside such quotes: it closes them, adds an
// escaped quote and opens them again, so that it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the CLI through the shell, as a script would, and waits for it to end. The streams go to
// out.txt and err.txt in `dir`, which the shell truncates on each run; they are read back before
// returning, so a CliRun keeps its text when the next run overwrites them. A test must not use
// those two names for files of its own.
CliRun RunCli(const testing::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = Quote(EMBLEMIX_CLI);
  for (const auto& arg : args) command.append(" ").append(Quote(arg));
  command.append(" >").append(Quote(dir / "out.txt")).append(" 2>").append(Quote(dir / "err.txt"));
  const int status = std::system(command.c_str());
  // system() returns a wait status, not the exit code itself: WEXITSTATUS has a meaning only if
  // WIFEXITED holds. The -1 cannot equal an expected exit code, since those are 0 to 255.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "out.txt"),
          Slurp(dir / "err.txt")};
}

// Runs each case (args, exit code, first line of stderr) and checks that
// none of them wrote x.bmp or changed the firmware.
template <class Cases>
void ExpectRefusedWritingNothing(const FirmwareFixture& f, const Cases& cases) {
  // The bytes are taken from disk and not from f.firmware, because some tests have already
  // inserted a logo by the time they call this; what counts is that the cases change nothing from
  // here on.
  const Bytes before = ReadFileBytes(f.firmwarePath);
  for (const auto& c : cases) {
    const CliRun run = RunCli(f.dir, c.args);
    EXPECT_EQ(run.code, c.code) << ::testing::PrintToString(c.args);
    // Only the first line is compared, since bad usage prints the usage lines after its reason. If
    // stderr has no newline, find gives npos and substr takes the whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
  }
  // Looked at once, after the last case: a file written by an earlier case is still there. This
  // says something only for cases that name x.bmp in the fixture's folder as their output, so new
  // cases should do the same.
  EXPECT_FALSE(testing::FileExists(f.dir / "x.bmp"));
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), before);
}

TEST(Cli, InsertReportsEachOutcome) {
  FirmwareFixture f;
  // The cases run in order on one firmware file and nothing resets it between them, so what a
  // successful insertion writes is there for the next case. none.dat is not created here; it
  // stands for a firmware that is missing.
  for (const testing::CliCase& c :
       testing::InsertCases(f.firmwarePath, f.picturePath, f.dir / "none.dat")) {
    const CliRun run = RunCli(f.dir, c.args);
    EXPECT_EQ(run.code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.args);
  }
  // The end state must be the original firmware with the picture in slot 12 and nowhere else. A
  // refused case that still wrote to the file would show here even if its messages were right.
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(f.firmware, f.picture, 12));
}

TEST(Cli, BadUsageTouchesNothing) {
  FirmwareFixture f;
  for (const auto& args : testing::BadUsageCases(f.firmwarePath, f.picturePath)) {
    const CliRun run = RunCli(f.dir, args);
    EXPECT_EQ(run.code, 64) << ::testing::PrintToString(args);
    // Searched for anywhere in stderr, as the reason for the refusal comes before the usage lines.
    // Stdout must stay empty, so that a script reading it does not take usage text for a result.
    EXPECT_NE(run.err.find(testing::kCliUsageLine), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
  EXPECT_FALSE(testing::FileExists(f.outputPath));
}

TEST(Cli, CheckPrintsVerdictAndSums) {
  FirmwareFixture f;
  char expected[200];
  // The expected text is worked out from the bytes, not by the engine's own check. The stored
  // checksum has its low byte first: bytes 34 12 (hex) are 0x34 + 256 * 0x12 = 0x1234. The slot's
  // sum is taken over the kSlotSize bytes that start at SlotOffset(7).
  std::snprintf(expected, sizeof expected,
                "Valid\ntotal:    0x0000\nchecksum: 0x%04X\nslot 7:   0x%04X\nsupport:  0x0000\n",
                f.firmware[kChecksum] + 256u * f.firmware[kChecksum + 1],
                testing::PlainWordSum(std::span(f.firmware).subspan(SlotOffset(7), kSlotSize), 0));
  CliRun run = RunCli(f.dir, {"check", f.firmwarePath, "7"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, expected);

  // One bit of the support field is flipped and the checksum is then put right, in that order, so
  // that the verdict under test is the one about logo support and not one about a checksum that no
  // longer matches.
  f.firmware[kLogoSupport] ^= 1;
  FixChecksum(f.firmware);
  WriteFileBytes(f.firmwarePath, f.firmware);
  run = RunCli(f.dir, {"check", f.firmwarePath});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "NoLogoSupport");

  // Three bytes are far too short for a firmware. The file can be read, though, so this is a
  // verdict with exit code 1, unlike the missing file below, which gives 2.
  WriteFileBytes(f.firmwarePath, {1, 2, 3});
  run = RunCli(f.dir, {"check", f.firmwarePath});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "BadFormat");

  run = RunCli(f.dir, {"check", f.dir / "none.dat"});
  EXPECT_EQ(run.code, 2);
}

TEST(Cli, HelpAndVersion) {
  testing::TempDir dir;
  CliRun run = RunCli(dir, {"--version"});
  EXPECT_EQ(run.code, 0);
  // The strings are joined at compile time, so EMBLEMIX_VERSION_TEXT has to be a string literal.
  // The comparison is exact: a script can take the second word of this line as the version.
  EXPECT_EQ(run.out, "emblemix-cli " EMBLEMIX_VERSION_TEXT "\n");
  run = RunCli(dir, {"--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("emblemix-cli check FIRMWARE [NUMBER]"), std::string::npos);
}

// A PNG file decoded to grey levels with the library that wrote it.
struct GreyPng {
  // The last argument asks stb_image for one channel whatever the file holds; `channels` receives
  // the file's own count and is not used. A file that does not decode leaves `pixels` null, so a
  // test must assert on `pixels` before it calls At().
  explicit GreyPng(const std::string& path) {
    const Bytes png = ReadFileBytes(path);
    int channels = 0;
    pixels.reset(stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height,
                                       &channels, 1));
  }
  // One byte for each pixel, rows from the top without padding: in a sheet 892 wide, (27, 49) is
  // byte 49 * 892 + 27 = 43735. 0 is black and 255 white. The coordinates are not checked.
  std::uint8_t At(int x, int y) const { return pixels.get()[y * width + x]; }

  int width = 0, height = 0;
  // The buffer is allocated by stb_image and must go back through stbi_image_free, hence the
  // deleter of its own. It makes GreyPng movable but not copyable.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels{nullptr, stbi_image_free};
};

// A firmware whose slots 2 and 7 hold logos drawn by MakeLogoBmp, slot 5
// all 0xFF, the rest all 0x00; and those logos as BMP files.
struct SlotsFixture {
  // Fills all twelve slots, so that nothing of the sample firmware's own slots is left to guess
  // at, then puts the two logos over theirs. The checksum is fixed after the last slot is set and
  // before the file is written; in another order the file on disk would not match the firmware in
  // memory, or its checksum would be stale.
  SlotsFixture() {
    firmware = MakeSampleFirmware(11);
    for (int n = 1; n <= 12; ++n) SetSlot(n, Bytes(kSlotSize, n == 5 ? 0xFF : 0x00));
    for (int n : {2, 7}) {
      // The pattern depends on the slot: black diagonals 5 dots apart for slot 2 and 10 apart for
      // slot 7, both with a black band over columns 41 to 59. Since the logos differ and are not
      // symmetric, slots mixed up or an image mirrored would not compare equal.
      logos[n] =
          MakeLogoBmp([n](int x, int y) { return (x + y) % (n + 3) == 0 || (x > 40 && x < 60); });
      SetSlot(n, testing::ExpectedSlot(logos[n]));
    }
    FixChecksum(firmware);
    WriteFileBytes(path, firmware);
  }
  // Changes the firmware in memory only: neither the checksum nor the file follows. It copies as
  // many bytes as `slot` has, so the slot must be exactly kSlotSize long, or it leaves old bytes
  // behind or runs into what follows.
  void SetSlot(int n, const Bytes& slot) {
    std::copy(slot.begin(), slot.end(), firmware.begin() + SlotOffset(n));
  }
  // A copy of the slot's bytes as they are in memory, independent of later changes to `firmware`.
  Bytes Slot(int n) const {
    const auto start = firmware.begin() + SlotOffset(n);
    return Bytes(start, start + kSlotSize);
  }

  // Must stay above `path`: members are initialised in the order of their declaration, and the
  // path is built from the folder.
  testing::TempDir dir;
  std::string path = dir / "fw.dat";
  Bytes firmware;
  // The BMP files by slot number, with entries for 2 and 7 only. A test asks count(n) whether a
  // slot holds a logo; logos[n] for another number would add an empty entry and make that slot
  // count as one.
  std::map<int, Bytes> logos;
};

TEST(Cli, SlotsListsEachSlotAndDrawsTheSheet) {
  SlotsFixture f;
  std::string expected = "Valid\n";
  // Builds the list the CLI should print: number, kind, dots and sum, with tabs between. Dots are
  // the set bits, eight to a 0xFF byte, so slot 5 has the largest count possible and must still be
  // listed as empty; a slot filled with one value throughout is no logo.
  for (int n = 1; n <= 12; ++n) {
    const Bytes slot = f.Slot(n);
    int dots = 0;
    for (auto byte : slot) dots += std::popcount(byte);
    char line[64];
    std::snprintf(line, sizeof line, "%d\t%s\t%d\t0x%04X\n", n, f.logos.count(n) ? "logo" : "empty",
                  dots, testing::PlainWordSum(slot, 0));
    expected += line;
  }
  CliRun run = RunCli(f.dir, {"slots", f.path, "--sheet", f.dir / "sheet.png"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");

  // The sheet: two rows of six cells, each a number above a framed slot at
  // 1:1 (margins of 16, 22 for the number); dots black, the rest white.
  const GreyPng sheet(f.dir / "sheet.png");
  ASSERT_TRUE(sheet.pixels);
  // A cell is 146 wide: 128 dots, a frame of 1 on both sides and the margin of 16. It is 168 high,
  // with 22 more for the number. Six cells and the first margin make 892, two rows and the first
  // margin 352.
  EXPECT_EQ(sheet.width, 16 + 6 * 146);
  EXPECT_EQ(sheet.height, 16 + 2 * 168);
  for (int n : {2, 7}) {
    // The top left dot inside the frame. Slot 7 is the first of the second row: (7 - 1) % 6 = 0
    // gives left 17, and (7 - 1) / 6 = 1 gives top 16 + 168 + 22 + 1 = 207. Slot 2 lies at 163,
    // 39.
    const int left = 16 + (n - 1) % 6 * 146 + 1, top = 16 + (n - 1) / 6 * 168 + 22 + 1;
    const Bytes slot = f.Slot(n);
    // Wrong dots are counted and checked once, so that a shifted sheet gives one failure and not
    // up to 16384 of them.
    int wrong = 0;
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        // A slot has 16 bytes to a row, rows from the top, the leftmost dot in the highest bit.
        // Dot (10, 3) is in byte 16 * 3 + 1 = 49, shifted right by 7 - 2 = 5. A set bit is a black
        // dot, the opposite of the BMP files read by BmpBlack().
        const bool dot = (slot[static_cast<std::size_t>(16 * y + x / 8)] >> (7 - x % 8)) & 1;
        wrong += sheet.At(left + x, top + y) != (dot ? 0 : 255);
      }
    }
    EXPECT_EQ(wrong, 0) << "slot " << n;
  }
  // An empty slot is crossed in grey, never black.
  const int left = 16 + 1, top = 16 + 22 + 1;
  // The point (10, 10) of slot 1, which is all 0x00, lies on the diagonal of its cross. Both
  // checks are needed: not white shows that the cross is drawn, not black that it cannot be taken
  // for dots of a logo.
  EXPECT_NE(sheet.At(left + 10, top + 10), 255);
  EXPECT_NE(sheet.At(left + 10, top + 10), 0);

  // For a file that is no firmware the verdict is the whole of stdout: no slots are listed after
  // it.
  WriteFileBytes(f.path, {1, 2, 3});
  run = RunCli(f.dir, {"slots", f.path});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "BadFormat\n");
}

TEST(Cli, ExtractWritesTheLogoAsItsBmp) {
  SlotsFixture f;
  CliRun run = RunCli(f.dir, {"extract", f.path, "7", f.dir / "slot7.bmp"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  // Slot 7 was filled from this very BMP through ExpectedSlot, so extracting has to undo that step
  // completely, header and palette included, and not merely give an image that looks the same.
  EXPECT_EQ(ReadFileBytes(f.dir / "slot7.bmp"), f.logos[7]);

  // Written out here because ExpectRefusedWritingNothing takes a FirmwareFixture. Slot 13 is one
  // past the last and counts as bad usage. In the last case the firmware is fine but the folder of
  // the output does not exist: it is not created, and the message names the output.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // its first line
  } cases[] = {
      {{"extract", f.path, "13", f.dir / "x.bmp"},
       64,
       "emblemix-cli: NUMBER must be a whole number from 1 to 12"},
      {{"extract", f.path, "2"}, 64, "emblemix-cli: extract takes FIRMWARE NUMBER OUT.bmp"},
      {{"extract", f.dir / "none.dat", "2", f.dir / "x.bmp"},
       2,
       f.dir / "none.dat" + " was not found."},
      {{"extract", f.path, "2", f.dir / "no/such/x.bmp"},
       2,
       f.dir / "no/such/x.bmp" + " was not found."},
  };
  for (const auto& c : cases) {
    run = RunCli(f.dir, c.args);
    EXPECT_EQ(run.code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
  }
  EXPECT_FALSE(testing::FileExists(f.dir / "x.bmp"));
  // A file of the right size with nothing but zeros in it: the size alone does not make it a
  // firmware, so nothing may be extracted. Here stderr is compared whole and must be this one
  // line.
  WriteFileBytes(f.path, Bytes(kFirmwareSize, 0));
  run = RunCli(f.dir, {"extract", f.path, "2", f.dir / "x.bmp"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, std::string(testing::texts::kBadFirmware) + "\n");
}

// Outputs that would destroy an input, another output, a firmware or a
// special file are refused before anything is written, and every file
// stays as it was.
TEST(Cli, OutputsNeverDestroyInputs) {
  FirmwareFixture f;
  const std::string fw = f.firmwarePath, pic = f.picturePath;
  const std::string copy = f.dir / "copy.dat", fifo = f.dir / "fifo", ro = f.dir / "ro.bmp";
  // Filled by position, so the order has to follow the declaration of OutputFiles. The paths are
  // only names at this point; the files behind most of them are made below.
  const testing::OutputFiles files = {fw,
                                      pic,
                                      copy,
                                      f.dir / "damaged.dat",
                                      f.dir / "foreign.dat",
                                      f.dir / "out.bmp",
                                      f.outputPath,
                                      fw + ".bak"};
  // Two firmwares that are bad in different ways: `damaged` has a checksum that no longer matches,
  // `foreign` has its support field changed but a correct checksum. Both are kept in memory to
  // compare with the files at the end.
  Bytes damaged = f.firmware, foreign = f.firmware;
  damaged[kChecksum] ^= 1;
  foreign[kLogoSupport] ^= 1;
  FixChecksum(foreign);
  WriteFileBytes(copy, f.firmware);
  WriteFileBytes(files.damaged, damaged);
  WriteFileBytes(files.foreign, foreign);
  // These files hold the picture's bytes, so they are valid as the PICTURE of an insertion too. A
  // refusal then comes from the clash of names and not from a picture that cannot be read.
  for (const std::string& path : {ro, files.beside, files.backup}) WriteFileBytes(path, f.picture);
  // A read-only mode by itself stops neither a rename over the file nor a write by root. The case
  // below expects a refusal all the same, whoever runs the test.
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  // Opening a FIFO for writing normally waits until something reads from it, and nothing does
  // here: if the CLI opened it before looking at its type, the test would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_directory(f.dir / "sub");
  // The links need their targets' contents in place first. A hard link is a second name for the
  // same file and a symbolic link a path that leads to it, so comparing the text of two paths
  // finds neither; the files themselves have to be compared.
  std::filesystem::create_hard_link(fw, f.dir / "hard.dat");
  std::filesystem::create_symlink(fw, f.dir / "soft.dat");
  std::filesystem::create_hard_link(files.beside, f.dir / "hard.bmp");
  std::filesystem::create_symlink(files.backup, f.dir / "soft.bmp");
  const std::string out = files.out;
  // The message repeats the path as it was typed, "sub/../" or link name included, so that the
  // user recognises the argument that is meant.
  const auto input = [](const std::string& path) {
    return "emblemix-cli: " + path + " is also an input of this command";
  };
  const auto denied = [](const std::string& path) { return "Access to " + path + " was denied."; };
  std::vector<testing::OutputCase> cases = testing::OutputCases(files);
  // In the insert cases the picture is another name of a file the insertion itself would write,
  // though the command line does not name it as an output. With --backup that is the firmware's
  // path with ".bak"; given soft.dat, the backup belongs to the file the link leads to, so
  // fw.dat.bak clashes and not soft.dat.bak.
  const std::vector<testing::OutputCase> here = {
      // Other spellings and names of the same file.
      {{"extract", fw, "5", f.dir / "sub/../fw.dat"}, 64, input(f.dir / "sub/../fw.dat")},
      {{"extract", fw, "5", f.dir / "hard.dat"}, 64, input(f.dir / "hard.dat")},
      {{"extract", fw, "5", f.dir / "soft.dat"}, 64, input(f.dir / "soft.dat")},
      {{"insert", fw, f.dir / "hard.bmp", "3"}, 64, input(f.dir / "hard.bmp")},
      {{"insert", fw, f.dir / "soft.bmp", "3", "--backup"}, 64, input(f.dir / "soft.bmp")},
      {{"insert", f.dir / "soft.dat", f.dir / "sub/../fw.dat.bak", "3", "--backup"},
       64,
       input(f.dir / "sub/../fw.dat.bak")},
      {{"convert", pic, out, "--preview", f.dir / "sub/../out.bmp"},
       64,
       "emblemix-cli: " + f.dir / "sub/../out.bmp" + " is named twice"},
      // No file to write.
      {{"extract", fw, "5", fifo}, 2, denied(fifo)},
      {{"extract", fw, "5", ro}, 2, denied(ro)},
      {{"extract", fw, "5", f.dir / "sub"}, 2, denied(f.dir / "sub")},
      {{"convert", pic, out, "--preview", ""}, 64, "emblemix-cli: --preview takes a file name"},
      {{"slots", fw, "--sheet", ""}, 64, "emblemix-cli: --sheet takes a file name"},
  };
  cases.insert(cases.end(), here.begin(), here.end());
  for (const auto& c : cases) {
    const CliRun run = RunCli(f.dir, c.args);
    EXPECT_EQ(run.code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
    EXPECT_EQ(run.out, "");
  }
  // The contents are compared after the whole list has run, because a command could print the
  // right refusal and have changed a file before it.
  EXPECT_EQ(ReadFileBytes(fw), f.firmware);
  EXPECT_EQ(ReadFileBytes(copy), f.firmware);
  EXPECT_EQ(ReadFileBytes(files.damaged), damaged);
  EXPECT_EQ(ReadFileBytes(files.foreign), foreign);
  for (const std::string& path : {pic, ro, files.beside, files.backup}) {
    EXPECT_EQ(ReadFileBytes(path), f.picture) << path;
  }
  // Equal bytes would not show that a special file was replaced by a plain one. The types are
  // checked for that, and equivalent() fails if the firmware was swapped for a new file under the
  // same name, since hard.dat would still be the old one.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_symlink(f.dir / "soft.dat"));
  EXPECT_TRUE(std::filesystem::equivalent(fw, f.dir / "hard.dat"));
  EXPECT_FALSE(testing::FileExists(out));

  // A device, as root: a node of the null device of its own, so that a
  // fault here cannot replace the system's.
  if (::geteuid() != 0) return;
  // Reached only as root, because making a device node takes that privilege; for other users the
  // test has ended above. The node lives in the test's folder.
  const std::string device = f.dir / "null";
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const CliRun run = RunCli(f.dir, {"convert", pic, device});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, denied(device) + "\n");
  struct stat info;
  // Writing to a null device leaves no trace, so the proof is in the node's type: had the output
  // been renamed into place, a regular file would stand here.
  ASSERT_EQ(::stat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// "--" ends the options; bad usage gives its reason and the usage lines,
// not the whole help.
TEST(Cli, DoubleDashEndsTheOptionsAndBadUsageIsShort) {
  FirmwareFixture f;
  // Right after the command name, "--" must be skipped and not counted as an argument: the three
  // that follow are still FIRMWARE, PICTURE and NUMBER.
  CliRun run = RunCli(f.dir, {"insert", "--", f.firmwarePath, f.picturePath, "3"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(f.firmware, f.picture, 3));
  // Without "--" the arguments would be one too many as well; the message shows that they are
  // counted the same way after it.
  run = RunCli(f.dir, {"check", "--", f.firmwarePath, "1", "2"});
  EXPECT_EQ(run.code, 64);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "emblemix-cli: check takes FIRMWARE [NUMBER]");
  // Then only the usage lines, each naming a command.
  std::istringstream lines(run.err.substr(run.err.find('\n') + 1));
  // The first line, the reason, has been cut off. rfind(text, 0) == 0 asks whether the line starts
  // with the text: "usage: " on one line and seven spaces on the others, so that the commands
  // stand in one column. A count above 5 means at least six lines, which keeps an empty remainder
  // from passing.
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(line.rfind("usage: emblemix-cli ", 0) == 0 ||
                line.rfind("       emblemix-cli ", 0) == 0)
        << line;
  }
  EXPECT_GT(count, 5);
}

TEST(Cli, InsertKeepsABackupAndWarnsOfAnInvertedPalette) {
  FirmwareFixture f;
  CliRun run = RunCli(f.dir, {"insert", f.firmwarePath, f.picturePath, "3", "--backup"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  // The backup must hold the firmware as it was before the insertion. Comparing both files shows
  // that the copy was made first and the patch applied afterwards.
  EXPECT_EQ(ReadFileBytes(f.firmwarePath + ".bak"), f.firmware);
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(f.firmware, f.picture, 3));

  Bytes inverted = f.picture;
  // Bytes 54 to 57 and 58 to 61 are the two four-byte colours of the palette, right after the 14 +
  // 40 bytes of BMP headers. Swapping them turns black and white round while the pixel bits stay
  // as they are.
  std::swap_ranges(inverted.begin() + 54, inverted.begin() + 58, inverted.begin() + 58);
  WriteFileBytes(f.picturePath, inverted);
  run = RunCli(f.dir, {"insert", f.firmwarePath, f.picturePath, "4"});
  // An inverted palette is a warning and no refusal: the logo is written, stdout says so and the
  // exit code is 0. A script that must notice it has to read stderr.
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, testing::kCliWrittenSource);
  EXPECT_EQ(run.err, std::string(testing::texts::kInvertedPalette) + "\n");
}

TEST(Cli, ConvertAndInsertConvertTakeAnyPicture) {
  FirmwareFixture f;
  // A 1-bit BMP of another size (256 x 256, 8-bit palette, half black) is
  // not a logo, but converts to the left 64 columns.
  const std::string pictures = EMBLEMIX_PICTURES;
  CliRun run = RunCli(f.dir, {"convert", pictures + "/half-rgb.png", f.dir / "half.bmp",
                              "--preview", f.dir / "half.png"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  const Bytes expected = MakeLogoBmp([](int x, int) { return x < 64; });
  EXPECT_EQ(ReadFileBytes(f.dir / "half.bmp"), expected);
  const GreyPng preview(f.dir / "half.png");
  ASSERT_TRUE(preview.pixels);
  // The preview draws a dot as 4 x 4 pixels: 128 * 4 = 512. Pixel 255 is in column 255 / 4 = 63,
  // the last black one, and 256 in column 64, the first white one.
  EXPECT_EQ(preview.width, 512);
  EXPECT_EQ(preview.At(255, 100), 0);    // dot column 63
  EXPECT_EQ(preview.At(256, 100), 255);  // dot column 64

  // A colour JPEG has to give the very same logo as the PNG above. JPEG loses detail, so this also
  // shows that small errors in the grey levels do not reach the dots.
  run = RunCli(f.dir, {"insert", f.firmwarePath, pictures + "/half-colour.jpg", "5", "--convert"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(f.firmware, expected, 5));

  // A picture that cannot be used is exit code 1 with a reason in Russian, a missing one 2, a bad
  // option 64 with a reason in English. The last case gives a PNG as firmware together with a
  // missing picture: the firmware is judged first, so the answer is 1 and not 2.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"convert", pictures + "/text.png", f.dir / "x.bmp"},
       1,
       "Файл не является рисунком, который можно прочитать"},
      {{"convert", pictures + "/cut.png", f.dir / "x.bmp"},
       1,
       "Файл рисунка повреждён или обрезан"},
      {{"convert", pictures + "/huge.png", f.dir / "x.bmp"},
       1,
       "Рисунок слишком большой: 100000 x 100000 точек (не больше 100 мегапикселей и 30000 точек "
       "по стороне)"},
      {{"convert", f.dir / "none.png", f.dir / "x.bmp"}, 2, f.dir / "none.png" + " was not found."},
      {{"convert", pictures + "/half-rgb.png", f.dir / "x.bmp", "--threshold", "256"},
       64,
       "emblemix-cli: --threshold takes a number from 0 to 255, or auto"},
      {{"convert", pictures + "/half-rgb.png", f.dir / "x.bmp", "--dither", "ordered"},
       64,
       "emblemix-cli: --dither takes floyd-steinberg, atkinson, bayer2, bayer4, bayer8, jarvis, "
       "stucki or sierra"},
      {{"convert", pictures + "/half-rgb.png", f.dir / "x.bmp", "--fit", "--fill"},
       64,
       "emblemix-cli: choose one of --fit, --fill and --center"},
      {{"insert", f.firmwarePath, f.picturePath, "1", "--invert"},
       64,
       "emblemix-cli: conversion options need --convert"},
      // The firmware's verdict first, as for a logo picture.
      {{"insert", f.dir / "x.bmp", f.dir / "x.bmp", "1", "--convert"},
       2,
       f.dir / "x.bmp" + " was not found."},
      {{"insert", pictures + "/half-rgb.png", f.dir / "none.png", "1", "--convert"},
       1,
       testing::texts::kBadFirmware},
  };
  ExpectRefusedWritingNothing(f, cases);
}

TEST(Cli, TextMakesALogoAndInsertTextPutsItIn) {
  FirmwareFixture f;
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The C++ text "\\n" passes a backslash and the letter n, as someone would type it in a shell;
  // the CLI makes the line break of them.
  CliRun run = RunCli(f.dir, {"text", "Молоко\\nи сыр", f.dir / "milk.bmp", "--font", dejavu,
                              "--frame", "2", "--bold", "--align", "left", "--size", "12"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  const Bytes logo = ReadFileBytes(f.dir / "milk.bmp");
  ASSERT_EQ(logo.size(), kPictureSize);

  // A real newline is the same as the two characters; into slot 3.
  run = RunCli(f.dir, {"insert", f.firmwarePath, "--text", "Молоко\nи сыр", "3", "--font", dejavu,
                       "--frame", "2", "--bold", "--align", "left", "--size", "12", "--backup"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, testing::kCliWrittenSource);
  // `text` and insert --text must draw the same logo, so the file made above serves as the
  // expected picture. This also covers the two ways of writing the newline.
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(f.firmware, logo, 3));
  EXPECT_EQ(ReadFileBytes(f.firmwarePath + ".bak"), f.firmware);

  // Without --font: the font fontconfig names for sans-serif in Russian.
  ASSERT_EQ(std::system(
                ("fc-match -f '%{file}' sans-serif:lang=ru >" + Quote(f.dir / "font.txt")).c_str()),
            0);
  // What the default font is depends on the machine, so no fixed image can be expected. The test
  // asks fc-match for the file and checks that naming it gives the same bytes as leaving --font
  // out.
  RunCli(f.dir, {"text", "Весна", f.dir / "default.bmp"});
  RunCli(f.dir, {"text", "Весна", f.dir / "named.bmp", "--font", Slurp(f.dir / "font.txt")});
  EXPECT_EQ(ReadFileBytes(f.dir / "default.bmp"), ReadFileBytes(f.dir / "named.bmp"));

  // One message for a number out of range (7), a word that is no number ("big") and an empty entry
  // after a comma ("40,"). A well-formed list with the wrong number of entries has a message of
  // its own, which counts sizes and lines.
  const std::string kBadSize =
      "emblemix-cli: --size takes a number from 8 to 200, or auto, for every line or for each "
      "line separated by commas";
  // Options that are well formed but cannot be met, such as "100,auto" for two lines, end with 1
  // because the text does not fit; options that are malformed or do not go together end with 64.
  // The picture and the firmware serve as files that exist but are no fonts.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // its first line
  } cases[] = {
      {{"text", "Торговый дом Северное сияние и партнёры", f.dir / "x.bmp", "--font", dejavu},
       1,
       "Текст не помещается в логотип"},
      {{"text", "Весна", f.dir / "x.bmp", "--font", f.picturePath}, 1, "Файл шрифта не подходит"},
      {{"insert", f.firmwarePath, "--text", "Весна", "1", "--font", f.firmwarePath},
       1,
       "Файл шрифта не подходит"},
      {{"text", "Весна", f.dir / "x.bmp", "--font", f.dir / "none.ttf"},
       2,
       f.dir / "none.ttf" + " was not found."},
      {{"text", "Весна\\nЛето", f.dir / "x.bmp", "--font", dejavu, "--size", "100,auto"},
       1,
       "Текст не помещается в логотип"},
      {{"text", "Весна", f.dir / "x.bmp", "--size", "7"}, 64, kBadSize},
      {{"text", "Весна\\nЛето", f.dir / "x.bmp", "--size", "40,big"}, 64, kBadSize},
      {{"text", "Весна\\nЛето", f.dir / "x.bmp", "--size", "40,"}, 64, kBadSize},
      {{"text", "Весна\\nЛето", f.dir / "x.bmp", "--size", "40,auto,20"},
       64,
       "emblemix-cli: --size gives 3 sizes for 2 lines"},
      {{"insert", f.firmwarePath, "--text", "Весна", "1", "--size", "40,auto"},
       64,
       "emblemix-cli: --size gives 2 sizes for 1 line"},
      {{"text", "Весна", f.dir / "x.bmp", "--align", "middle"},
       64,
       "emblemix-cli: --align takes left, center or right"},
      {{"text", "Весна", f.dir / "x.bmp", "--frame", "5"},
       64,
       "emblemix-cli: --frame takes a number from 1 to 4"},
      {{"text", "Весна"}, 64, "emblemix-cli: text takes TEXT OUT.bmp"},
      {{"insert", f.firmwarePath, f.picturePath, "1", "--bold"},
       64,
       "emblemix-cli: text options need --text"},
      {{"insert", f.firmwarePath, "--text", "Весна", "1", "--convert"},
       64,
       "emblemix-cli: --text and --convert exclude each other"},
      {{"insert", f.firmwarePath, "--text", "Весна", f.picturePath, "1"},
       64,
       "emblemix-cli: insert takes FIRMWARE --text TEXT NUMBER"},
  };
  ExpectRefusedWritingNothing(f, cases);
}

// Dot (x, y) of a logo BMP as ours are written (palette 0 black, a clear
// bit black, the bottom row first).
bool BmpBlack(const Bytes& bmp, int x, int y) {
  // The file starts with the bottom row, so row y of the image is row 127 - y of the file: y = 127
  // begins at LOGO_PIXEL_OFFSET itself. Dot (10, 127) is bit 7 - 2 = 5 of the second byte there.
  // Both coordinates must be 0 to 127, since nothing is checked.
  const std::size_t row = LOGO_PIXEL_OFFSET + LOGO_ROW_BYTES * static_cast<std::size_t>(127 - y);
  return !((bmp[row + x / 8] >> (7 - x % 8)) & 1);
}

// The first row of a logo BMP that holds a black dot at or below `from`.
int FirstBlackRow(const Bytes& bmp, int from = 0) {
  for (int y = from; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      if (BmpBlack(bmp, x, y)) return y;
    }
  }
  // 128, one past the last row, means that there is no black dot from `from` downwards. The
  // caption test uses this to find where its text ends.
  return 128;
}

// The caption under the picture: the lines `text` draws at the same size,
// moved down to end two rows above the bottom edge; the picture filled into
// the rows above it less two (its left half black). insert --convert puts
// the same logo in. The refusals are text's, and its font options need
// --caption.
TEST(Cli, ConvertDrawsACaptionUnderThePicture) {
  FirmwareFixture f;
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string half = std::string(EMBLEMIX_PICTURES) + "/half-rgb.png";
  CliRun run = RunCli(f.dir, {"convert", half, f.dir / "captioned.bmp", "--fill", "--caption",
                              "Сыр\\nи масло", "--font", dejavu, "--size", "12", "--bold"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  run = RunCli(f.dir, {"text", "Сыр\\nи масло", f.dir / "lines.bmp", "--font", dejavu, "--size",
                       "12", "--bold"});
  ASSERT_EQ(run.code, 0);
  const Bytes captioned = ReadFileBytes(f.dir / "captioned.bmp");
  const Bytes lines = ReadFileBytes(f.dir / "lines.bmp");
  int last = 127;  // of the text's dots
  while (last > 0 && FirstBlackRow(lines, last) == 128) --last;
  // Puts the last row of the text at 125, which leaves 126 and 127 white. If the text drawn alone
  // ended at row 80, it would move down by 45.
  const int down = 125 - last;
  // The rows left for the picture: with the text's first dots at row 50 and a shift of 45, the
  // caption starts at 95 and the picture fills rows 0 to 92, with 93 and 94 white between them.
  const int area = FirstBlackRow(lines) + down - 2;
  // The layout is worked out from the CLI's own drawing of the text, so an empty or oversized text
  // could make the comparison below meaningless. These bounds stop the test first.
  ASSERT_GT(area, 80);
  ASSERT_LT(area, 110);
  // Above `area` the left half is black; below it each dot is the text's dot `down` rows higher.
  // The check for a negative row comes first because BmpBlack() does not check its arguments. The
  // two white rows need no case of their own, as the text has no dots just above its first row.
  EXPECT_EQ(captioned, MakeLogoBmp([&](int x, int y) {
              if (y < area) return x < 64;
              return y - down >= 0 && BmpBlack(lines, x, y - down);
            }));

  run = RunCli(f.dir, {"insert", f.firmwarePath, half, "4", "--convert", "--fill", "--caption",
                       "Сыр\nи масло", "--font", dejavu, "--size", "12", "--bold"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(f.firmware, captioned, 4));
  // Puts the original firmware back on disk, so that the runs below start from the state in
  // f.firmware.
  WriteFileBytes(f.firmwarePath, f.firmware);

  // A blank caption is none (and its font is not read).
  run = RunCli(f.dir, {"convert", half, f.dir / "blank.bmp", "--caption", " ", "--font",
                       f.dir / "none.ttf"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(ReadFileBytes(f.dir / "blank.bmp"), MakeLogoBmp([](int x, int) { return x < 64; }));

  // Builds a convert command that writes x.bmp, the name ExpectRefusedWritingNothing looks for.
  // The options follow in the order given.
  const auto convertWith = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"convert", half, f.dir / "x.bmp"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  };
  const std::string kBadSize =
      "emblemix-cli: --size takes a number from 8 to 200, or auto, for a caption";
  // A caption has at most two lines and one size for both, so "12,auto" is refused here although
  // `text` takes a list. Its options depend on each other: --size, --font and --bold need
  // --caption, and --caption with insert needs --convert.
  const std::vector<testing::OutputCase> cases = {
      {convertWith({"--caption", "Сыр\\nи\\nмасло", "--font", dejavu}), 1,
       "В подписи не больше двух строк"},
      {convertWith({"--caption", "Сыр", "--font", dejavu, "--size", "60"}), 1,
       "Текст не помещается в логотип"},
      {convertWith({"--caption", "Торговый дом Северное сияние", "--font", dejavu}), 1,
       "Текст не помещается в логотип"},
      {convertWith({"--caption", "Сыр 中", "--font", dejavu}), 1,
       "Файл шрифта не подходит: в нём нет знаков 中"},
      {convertWith({"--caption", "Сыр", "--font", half}), 1, "Файл шрифта не подходит"},
      {convertWith({"--caption", "Сыр", "--font", f.dir / "none.ttf"}), 2,
       f.dir / "none.ttf" + " was not found."},
      {{"insert", f.firmwarePath, half, "1", "--convert", "--caption", "Сыр", "--font",
        f.picturePath},
       1,
       "Файл шрифта не подходит"},
      {convertWith({"--caption", "Сыр", "--size", "7"}), 64, kBadSize},
      {convertWith({"--caption", "Сыр\\nмасло", "--size", "12,auto"}), 64, kBadSize},
      {convertWith({"--size", "12"}), 64, "emblemix-cli: --font, --size and --bold need --caption"},
      {convertWith({"--bold", "--font", dejavu}), 64,
       "emblemix-cli: --font, --size and --bold need --caption"},
      {convertWith({"--caption", "Сыр", "--align", "left"}), 64,
       "emblemix-cli: --align and --frame need --text"},
      {{"insert", f.firmwarePath, half, "1", "--convert", "--bold"},
       64,
       "emblemix-cli: --font, --size and --bold need --caption"},
      {{"insert", f.firmwarePath, half, "1", "--caption", "Сыр"},
       64,
       "emblemix-cli: conversion options need --convert"},
      {{"insert", f.firmwarePath, "--text", "Сыр", "1", "--caption", "Сыр"},
       64,
       "emblemix-cli: conversion options need --convert"},
  };
  ExpectRefusedWritingNothing(f, cases);
  EXPECT_NE(RunCli(f.dir, {"--help"}).out.find("--caption TEXT (one or two lines"),
            std::string::npos);
}

// fontconfig, for the runs of one test, finds the fonts in `folder` alone:
// the system's fonts stay out of reach of a fault.
class FontsOnlyIn {
 public:
  // Writes a configuration that names one font folder and keeps the cache inside it. The temporary
  // stream is closed at the end of its statement, so the file is complete before the variable
  // points to it. Child processes inherit the variable, which is how the CLI and fc-match come to
  // use it. The folder must exist, and its path goes into the XML unescaped.
  explicit FontsOnlyIn(const std::string& folder) {
    const std::string conf = folder + "/fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << folder
                        << "</dir><cachedir>" << folder << "/cache</cachedir></fontconfig>\n";
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
  // Removes the variable and does not bring back an earlier value, so two of these objects must
  // not overlap; the tests put one in a block of its own where another follows.
  ~FontsOnlyIn() { ::unsetenv("FONTCONFIG_FILE"); }
  // The file fontconfig chooses for the CLI's default font.
  std::string Chosen(const testing::TempDir& dir) const {
    // Asks with the environment set by the constructor, so it is called while the object lives. If
    // fc-match fails, the answer is an empty string, which no test takes for the font it expects.
    const std::string file = dir / "chosen.txt";
    if (std::system(("fc-match -f '%{file}' sans-serif:lang=ru >" + Quote(file)).c_str()) != 0) {
      return "";
    }
    return Slurp(file);
  }
};

// The system's font, when no --font is given, is an input as much as a font
// given: text and convert --caption never write over it, nor insert --text's
// or insert --convert --caption's backup.
TEST(Cli, TheDefaultFontIsAnInputToo) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const auto input = [](const std::string& path) {
    return "emblemix-cli: " + path + " is also an input of this command";
  };
  {
    FirmwareFixture f;
    std::filesystem::create_directory(f.dir / "fonts");
    const std::string font = f.dir / "fonts/Sans.ttf";
    // The tests try to make the CLI overwrite a font, so they work on a copy in their own folder.
    std::filesystem::copy_file(dejavu, font);
    const FontsOnlyIn fonts(f.dir / "fonts");
    // Without this the cases below could pass or fail for the wrong reason: they mean something
    // only if the copy is the font the CLI takes by default.
    ASSERT_EQ(fonts.Chosen(f.dir), font);
    const std::vector<testing::OutputCase> cases = {
        {{"text", "Hi", font}, 64, input(font)},
        {{"text", "Hi", f.dir / "x.bmp", "--preview", font}, 64, input(font)},
        {{"convert", f.picturePath, font, "--caption", "Hi"}, 64, input(font)},
        {{"convert", f.picturePath, f.dir / "x.bmp", "--caption", "Hi", "--preview", font},
         64,
         input(font)},
    };
    ExpectRefusedWritingNothing(f, cases);
    EXPECT_EQ(ReadFileBytes(font), ReadFileBytes(dejavu));
  }
  // The font is named as the firmware's backup would be.
  FirmwareFixture f;
  // With --backup the insertion would write to this path, which the command line names neither as
  // a font nor as an output. The font has to be looked up before the outputs are compared with the
  // inputs. The assertion below makes sure that fontconfig takes the file in spite of its ending.
  const std::string font = f.firmwarePath + ".bak";
  std::filesystem::copy_file(dejavu, font);
  const FontsOnlyIn fonts(f.dir.path().string());
  ASSERT_EQ(fonts.Chosen(f.dir), font);
  ExpectRefusedWritingNothing(
      f, std::vector<testing::OutputCase>{
             {{"insert", f.firmwarePath, "--text", "Hi", "3", "--backup"}, 64, input(font)},
             {{"insert", f.firmwarePath, f.picturePath, "3", "--convert", "--caption", "Hi",
               "--backup"},
              64,
              input(font)}});
  EXPECT_EQ(ReadFileBytes(font), ReadFileBytes(dejavu));
}

// The left half black, turned and mirrored; darkened all black, which
// convert warns of on stderr. Values out of range are bad usage.
TEST(Cli, ConvertTurnsMirrorsTonesAndWarnsOfBlackAreas) {
  FirmwareFixture f;
  const std::string half = std::string(EMBLEMIX_PICTURES) + "/half-rgb.png";
  // Each row gives options and the dots that must come out black. The fourth and fifth rows fix
  // the order of steps: the picture is turned first and mirrored afterwards, however the options
  // are ordered. Turned by 90 degrees, the left half is on top, and the vertical mirror then
  // brings it to the bottom; mirrored first, the fourth would have stayed on top.
  const struct {
    std::vector<std::string> options;
    bool (*black)(int x, int y);
  } shapes[] = {
      {{"--rotate", "90"}, [](int, int y) { return y < 64; }},
      {{"--rotate", "270"}, [](int, int y) { return y >= 64; }},
      {{"--mirror", "horizontal"}, [](int x, int) { return x >= 64; }},
      {{"--rotate", "90", "--mirror", "vertical"}, [](int, int y) { return y >= 64; }},
      {{"--mirror", "vertical", "--rotate", "90", "--mirror", "horizontal"},
       [](int, int y) { return y >= 64; }},
      // Black 0 and white 255 toned to 26 and 230 (0.8 of the way from 128),
      // black where the 4 x 4 matrix has 26 < (M + 0.5) 16 (M >= 2) and
      // 230 < (M + 0.5) 16 (M >= 14).
      {{"--dither", "bayer4", "--gamma", "2.5", "--contrast", "-20"},
       [](int x, int y) {
         // With levels of 26 and 230 the thresholds are 24 for M = 1 and 40 for M = 2, then 216
         // for M = 13 and 232 for M = 14. So 14 of 16 dots are black on the left and 2 of 16 on
         // the right: half of the logo in all. Gamma is in the options too, but leaves pure black
         // and white unchanged.
         constexpr int kM4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
         const int m = kM4[y % 4][x % 4];
         return x < 64 ? m >= 2 : m >= 14;
       }},
  };
  for (const auto& shape : shapes) {
    std::vector<std::string> args = {"convert", half, f.dir / "turned.bmp"};
    args.insert(args.end(), shape.options.begin(), shape.options.end());
    const CliRun run = RunCli(f.dir, args);
    EXPECT_EQ(run.code, 0) << ::testing::PrintToString(shape.options);
    // The shapes are black over exactly half of the logo, and that much must not bring up the
    // warning tested below.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(f.dir / "turned.bmp"), MakeLogoBmp(shape.black))
        << ::testing::PrintToString(shape.options);
  }
  const CliRun dark =
      RunCli(f.dir, {"convert", half, f.dir / "dark.bmp", "--brightness", "-100", "--trim"});
  // Too much black is a warning and no refusal: the file is written and the code is 0.
  EXPECT_EQ(dark.code, 0);
  EXPECT_EQ(dark.err,
            "Чёрных точек 100 %: большие чёрные области печатаются хуже и быстрее изнашивают "
            "печатающую головку\n");
  EXPECT_EQ(ReadFileBytes(f.dir / "dark.bmp"), MakeLogoBmp([](int, int) { return true; }));

  const auto convertWith = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"convert", half, f.dir / "x.bmp"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  };
  const std::string gamma = "--gamma takes a number from 0.1 to 10";
  const std::string contrast = "--contrast takes a whole number from -100 to 100";
  const std::string brightness = "--brightness takes a whole number from -100 to 100";
  // The numbers lie just outside their ranges: 0.09 and 10.01 for 0.1 to 10, 101 and -101 for -100
  // to 100. "1e0" and ".5" are values within the range but in a notation that is refused. "-90"
  // must be read as the value of --rotate and not as another option, and the second --mirror is
  // checked although the first was valid.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {convertWith({"--rotate", "45"}), 64,
       "emblemix-cli: --rotate takes 90, 180 or 270 (degrees clockwise)"},
      {convertWith({"--rotate", "-90"}), 64,
       "emblemix-cli: --rotate takes 90, 180 or 270 (degrees clockwise)"},
      {convertWith({"--mirror", "horizontal", "--mirror", "diagonal"}), 64,
       "emblemix-cli: --mirror takes horizontal or vertical"},
      {convertWith({"--gamma", "0.09"}), 64, "emblemix-cli: " + gamma},
      {convertWith({"--gamma", "10.01"}), 64, "emblemix-cli: " + gamma},
      {convertWith({"--gamma", "1e0"}), 64, "emblemix-cli: " + gamma},
      {convertWith({"--gamma", ".5"}), 64, "emblemix-cli: " + gamma},
      {convertWith({"--contrast", "101"}), 64, "emblemix-cli: " + contrast},
      {convertWith({"--contrast", "-101"}), 64, "emblemix-cli: " + contrast},
      {convertWith({"--brightness", "100.5"}), 64, "emblemix-cli: " + brightness},
      {convertWith({"--brightness", "-101"}), 64, "emblemix-cli: " + brightness},
      {convertWith({"--dither", "bayer16"}), 64,
       "emblemix-cli: --dither takes floyd-steinberg, atkinson, bayer2, bayer4, bayer8, jarvis, "
       "stucki or sierra"},
      {{"insert", f.firmwarePath, f.picturePath, "1", "--trim"},
       64,
       "emblemix-cli: conversion options need --convert"},
      {{"insert", f.firmwarePath, half, "1", "--convert", "--gamma", "0"},
       64,
       "emblemix-cli: " + gamma},
  };
  ExpectRefusedWritingNothing(f, cases);
}

// A recipe of `options` for the picture file `picture` (and a caption's
// font file `font`), written to `path`.
void WriteRecipeFile(const std::string& path, const ConversionOptions& options,
                     const std::string& picture, const std::string& font = {}) {
  // The whole files are read because WriteRecipe takes their bytes as well as their names. Of the
  // paths only the file name goes in, so a recipe does not depend on the folder its picture lies
  // in. Without a font both the name and the bytes are empty.
  const Bytes source = ReadFileBytes(picture),
              fontBytes = font.empty() ? Bytes() : ReadFileBytes(font);
  const std::string text =
      WriteRecipe(options, std::filesystem::path(picture).filename().string(), source,
                  font.empty() ? "" : std::filesystem::path(font).filename().string(), fontBytes);
  WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// convert --recipe redoes what convert does with the same options, byte for
// byte: the logo, the preview and the warning on stderr; the recipe's
// touched dots are set last, over the caption too.
TEST(Cli, ConvertRedoesARecipeByteForByte) {
  FirmwareFixture f;
  const std::string photo = std::string(EMBLEMIX_PICTURES) + "/photo.jpg";
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // Starts from the default options and applies one change, so that a row below states only what
  // its flags state and the rest stays at the defaults.
  const auto with = [](auto change) {
    ConversionOptions options;
    change(options);
    return options;
  };
  // `flags` and `options` describe the same conversion twice, for the command line and for the
  // recipe; whoever changes one must change the other, or the outputs differ for no fault of the
  // CLI.
  const struct {
    std::vector<std::string> flags;
    ConversionOptions options;
  } cases[] = {
      {{}, {}},
      {{"--fill", "--rotate", "90", "--mirror", "vertical", "--trim", "--gamma", "2.2",
        "--contrast", "-20", "--brightness", "15", "--dither", "stucki", "--serpentine",
        "--invert"},
       with([](ConversionOptions& o) {
         o.placement = Placement::Fill;
         // In order: the turn, the horizontal mirror, the vertical mirror, trimming. The tone
         // below is gamma, contrast, brightness.
         o.shape = {90, false, true, true};
         o.tone = {2.2, -20, 15};
         o.method = TwoLevelMethod::Stucki;
         o.serpentine = true;
         o.invert = true;
       })},
      {{"--center", "--threshold", "100", "--mirror", "horizontal", "--rotate", "270"},
       with([](ConversionOptions& o) {
         o.placement = Placement::Center;
         o.threshold = 100;
         o.shape = {270, true, false, false};
       })},
      {{"--caption", "Весна\\nМосква", "--font", dejavu, "--rotate", "180"},
       with([](ConversionOptions& o) {
         // The third value is the size, left out where the flags have no --size, and the fourth is
         // bold. The text keeps its backslash and n, just as the flag passes them.
         o.caption = Caption{"Весна\\nМосква", nullptr, std::nullopt, false};
         o.shape.rotate = 180;
       })},
      {{"--caption", "ООО Весы", "--font", dejavu, "--size", "12", "--bold", "--dither", "atkinson",
        "--fill"},
       with([](ConversionOptions& o) {
         o.caption = Caption{"ООО Весы", nullptr, 12, true};
         o.method = TwoLevelMethod::Atkinson;
         o.placement = Placement::Fill;
       })},
      {{"--dither", "bayer8", "--brightness", "-100", "--gamma", "0.5"},
       with([](ConversionOptions& o) {
         o.method = TwoLevelMethod::Bayer8;
         o.tone = {0.5, 0, -100};
       })},
  };
  const std::string recipe = f.dir / "photo.emblemix.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    std::vector<std::string> args = {"convert", photo, f.dir / "a.bmp", "--preview",
                                     f.dir / "a.png"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const CliRun byFlags = RunCli(f.dir, args);
    // The same file is written anew for each case, always with the font, even where there is no
    // caption. The recipe run names that font each time too, which must do no harm when it is not
    // needed.
    WriteRecipeFile(recipe, c.options, photo, dejavu);
    const CliRun byRecipe = RunCli(f.dir, {"convert", photo, f.dir / "b.bmp", "--recipe", recipe,
                                           "--preview", f.dir / "b.png", "--font", dejavu});
    EXPECT_EQ(byFlags.code, 0);
    EXPECT_EQ(byRecipe.code, 0);
    EXPECT_EQ(byRecipe.err, byFlags.err);
    EXPECT_EQ(ReadFileBytes(f.dir / "b.bmp"), ReadFileBytes(f.dir / "a.bmp"));
    EXPECT_EQ(ReadFileBytes(f.dir / "b.png"), ReadFileBytes(f.dir / "a.png"));
  }
  // The last case is more than half black: the warning was there to compare.
  EXPECT_NE(RunCli(f.dir, {"convert", photo, f.dir / "b.bmp", "--recipe", recipe}).err, "");

  // The left half black; a dot set twice takes its last colour.
  const std::string half = std::string(EMBLEMIX_PICTURES) + "/half-rgb.png";
  ConversionOptions touched;
  // The third value is true for black. (5, 9) ends black and (70, 3) white, as the picture has
  // them anyway, so only two dots differ from the plain half: (0, 0) turned white and (127, 127)
  // turned black. Taking the first colour of a repeated dot would change two more.
  touched.touched = {{0, 0, false}, {127, 127, true}, {5, 9, false},
                     {5, 9, true},  {70, 3, true},    {70, 3, false}};
  WriteRecipeFile(recipe, touched, half);
  ASSERT_EQ(RunCli(f.dir, {"convert", half, f.dir / "t.bmp", "--recipe", recipe}).code, 0);
  EXPECT_EQ(ReadFileBytes(f.dir / "t.bmp"), MakeLogoBmp([](int x, int y) {
              return (x < 64 && !(x == 0 && y == 0)) || (x == 127 && y == 127);
            }));
}

// A recipe's caption takes the font the recipe names: --font, else the
// system's default, each checked against the recipe's SHA-256.
TEST(Cli, ARecipesCaptionTakesTheRecipesFontOnly) {
  FirmwareFixture f;
  const std::string half = std::string(EMBLEMIX_PICTURES) + "/half-rgb.png";
  std::filesystem::create_directory(f.dir / "fonts");
  const std::string font = f.dir / "fonts/DejaVuSans.ttf";
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font);
  // A valid font, but not the recipe's: it must be refused for its contents, even though it could
  // draw the text.
  const std::string other = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  ConversionOptions options;
  options.caption = Caption{"Весна", nullptr, std::nullopt, false};
  const std::string recipe = f.dir / "caption.emblemix.json";
  // The recipe records the name and bytes of the copy in the test's folder. The copy is identical
  // to the system's font, so a match depends on the contents and not on where the file lies.
  WriteRecipeFile(recipe, options, half, font);

  CliRun run =
      RunCli(f.dir, {"convert", half, f.dir / "a.bmp", "--recipe", recipe, "--font", font});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(f.dir / "a.bmp").size(), kPictureSize);
  {
    // In a block of its own, so that fontconfig is back to the system's fonts for the cases after
    // it. Within the block the default font is the recipe's, and leaving --font out must give the
    // same logo.
    const FontsOnlyIn fonts(f.dir / "fonts");
    ASSERT_EQ(fonts.Chosen(f.dir), font);
    run = RunCli(f.dir, {"convert", half, f.dir / "b.bmp", "--recipe", recipe});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(f.dir / "b.bmp"), ReadFileBytes(f.dir / "a.bmp"));
    // The default font is an input: no output replaces it.
    ExpectRefusedWritingNothing(
        f, std::vector<testing::OutputCase>{
               {{"convert", half, f.dir / "x.bmp", "--recipe", recipe, "--preview", font},
                64,
                "emblemix-cli: " + font + " is also an input of this command"}});
  }
  ExpectRefusedWritingNothing(
      f, std::vector<testing::OutputCase>{
             {{"convert", half, f.dir / "x.bmp", "--recipe", recipe, "--font", other},
              1,
              "the font is not the recipe's DejaVuSans.ttf"},
             {{"convert", half, f.dir / "x.bmp", "--recipe", recipe, "--font", f.dir / "none.ttf"},
              2,
              f.dir / "none.ttf" + " was not found."}});
  EXPECT_EQ(ReadFileBytes(font), ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
}

// Recipes refused (exit 1, the reason in English), unreadable (2), and
// --recipe used wrongly (64): nothing is written, the recipe stays as it was.
TEST(Cli, ConvertRefusesARecipeNotForThisPicture) {
  FirmwareFixture f;
  const std::string half = std::string(EMBLEMIX_PICTURES) + "/half-rgb.png";
  const std::string photo = std::string(EMBLEMIX_PICTURES) + "/photo.jpg";
  const std::string good = f.dir / "good.json", bad = f.dir / "bad.json",
                    unknown = f.dir / "unknown.json", big = f.dir / "big.json";
  WriteRecipeFile(good, {}, half);
  const Bytes goodBytes = ReadFileBytes(good);
  std::string text(goodBytes.begin(), goodBytes.end());
  const std::string gamma = "\"gamma\": 1.0";
  // The edits below look for this text and replace it. If the recipe were written differently,
  // replace() would throw at a position not found, so the test stops here and prints the recipe.
  ASSERT_NE(text.find(gamma), std::string::npos) << text;
  // 11 is a valid number but above the limit of 10, so the file is still well-formed JSON and is
  // refused for its value alone.
  WriteFileBytes(bad, [&] {
    std::string spoilt = text;
    spoilt.replace(spoilt.find(gamma), gamma.size(), "\"gamma\": 11");
    return Bytes(spoilt.begin(), spoilt.end());
  }());
  WriteFileBytes(unknown, [&] {
    std::string spoilt = text;
    // Goes in right after the opening brace, with a comma at its end, so the text remains valid
    // JSON and the key itself is the only thing wrong.
    spoilt.insert(1, "\n  \"colour\": \"black\",");
    return Bytes(spoilt.begin(), spoilt.end());
  }());
  // A recipe past the limit (sparse: it takes no disk) is not read at all.
  WriteFileBytes(big, goodBytes);
  // The file begins with a good recipe and is extended with zero bytes to twice the limit, so the
  // refusal must come from its size.
  std::filesystem::resize_file(big, 2 * kRecipeFileLimit);
  // A convert command to x.bmp with just the recipe, so that the picture and the recipe file are
  // the only things that vary in the first cases.
  const auto recipe = [&](const std::string& picture, const std::string& path) {
    return std::vector<std::string>{"convert", picture, f.dir / "x.bmp", "--recipe", path};
  };
  // The recipe stands for the whole conversion: another conversion option is refused before or
  // after it, and of the text options only --font may go with it. A folder given as the recipe is
  // denied access, and the recipe counts as an input that neither the logo nor the preview may
  // replace.
  const std::vector<testing::OutputCase> cases = {
      {recipe(photo, good), 1, "the picture is not the recipe's source half-rgb.png"},
      {recipe(half, bad), 1, "the recipe's gamma is out of range"},
      {recipe(half, unknown), 1, "the recipe has an unknown key colour"},
      {recipe(half, big), 1, "the recipe file is too large"},
      {recipe(half, f.dir / "none.json"), 2, f.dir / "none.json" + " was not found."},
      {recipe(half, f.dir.path().string()), 2,
       "Access to " + f.dir.path().string() + " was denied."},
      {recipe(half, ""), 64, "emblemix-cli: --recipe takes a file name"},
      {{"convert", half, f.dir / "x.bmp", "--recipe", good, "--invert"},
       64,
       "emblemix-cli: --recipe takes no other conversion options"},
      {{"convert", half, f.dir / "x.bmp", "--dither", "atkinson", "--recipe", good},
       64,
       "emblemix-cli: --recipe takes no other conversion options"},
      {{"convert", half, f.dir / "x.bmp", "--recipe", good, "--caption", "Весна"},
       64,
       "emblemix-cli: --recipe takes no other conversion options"},
      {{"convert", half, f.dir / "x.bmp", "--recipe", good, "--size", "12"},
       64,
       "emblemix-cli: --recipe takes no text options but --font"},
      {{"convert", half, good, "--recipe", good},
       64,
       "emblemix-cli: " + good + " is also an input of this command"},
      {{"convert", half, f.dir / "x.bmp", "--recipe", good, "--preview", good},
       64,
       "emblemix-cli: " + good + " is also an input of this command"},
  };
  ExpectRefusedWritingNothing(f, cases);
  // Two of the cases named the recipe itself as an output, which the helper does not look at.
  EXPECT_EQ(ReadFileBytes(good), goodBytes);
}

TEST(Cli, HelpListsEveryCommand) {
  testing::TempDir dir;
  const CliRun run = RunCli(dir, {"--help"});
  // The program's name is part of what is searched for, so a command mentioned only in running
  // text does not count.
  for (const char* command : {"insert", "check", "slots", "extract", "convert", "text"}) {
    EXPECT_NE(run.out.find(std::string("emblemix-cli ") + command), std::string::npos) << command;
  }
  // The ranges the help names, each as the options take it.
  for (const char* range :
       {"logo slot NUMBER (1 to 12)", "--gamma G (0.1 to 10, default 1)",
        "--contrast C (-100 to 100,", "--brightness B (-100 to 100, default 0)",
        "--size N (8 to 200: capital", "--frame N (1 to 4)", "--recipe R.json"}) {
    EXPECT_NE(run.out.find(range), std::string::npos) << range;
  }
}

}  // namespace
}  // namespace emblemix
