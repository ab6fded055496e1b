// The Wine cases of the OK command with real files chosen through the
// choosers: the patched firmware byte for byte, the status line, the number
// that goes on, and the message boxes of the files it refuses.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/expected_patch.h"
#include "tests/support/expected_texts.h"
#include "tests/support/firmware_layout.h"
#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"
#include "tools/sample_files.h"

namespace wt {
namespace {

using emblemix::Bytes;

const std::wstring kBadFirmware = emblemix::testing::texts::kBadFirmwareW;
const std::wstring kNoLogoSupport = emblemix::testing::texts::kNoLogoSupportW;
const std::wstring kBadLogo = emblemix::testing::texts::kBadPictureW;

// The two input files of a case and where an output may appear. The byte members hold what was
// written to disk before the program started, so later reads of the files are compared with them.
// `output` is only a path here: the cases look at whether the program has made a file there.
struct Fixture {
  std::string firmware;  // fw.dat
  std::string picture;   // logo.bmp
  std::string output;    // fwnew.dat
  Bytes firmwareBytes;
  Bytes pictureBytes;
};

// Takes the bytes by value, so a caller may pass a temporary or keep its own copy. The seed or
// label in `name` gives each case a folder of its own.
Fixture MakeFixture(const std::string& name, Bytes firmware, Bytes picture) {
  const std::string folder = CaseFolder(name);
  // Aggregate initialisation goes by position, so these values must stay in the order of the
  // fields.
  Fixture fixture{folder + "\\fw.dat", folder + "\\logo.bmp", folder + "\\fwnew.dat",
                  std::move(firmware), std::move(picture)};
  // Written from the fixture's members, since the parameters have been moved from by now.
  emblemix::WriteFileBytes(fixture.firmware, fixture.firmwareBytes);
  emblemix::WriteFileBytes(fixture.picture, fixture.pictureBytes);
  return fixture;
}

// Goes through the real choosers rather than setting the path boxes, then checks that both boxes
// show the whole path chosen.
void ChooseBoth(Program& program, const Fixture& fixture) {
  REQUIRE(program.ChooseFile(IDC_BROWSE_FIRMWARE, kFirmwareChooser, W(fixture.firmware)));
  REQUIRE(program.ChooseFile(IDC_BROWSE_PICTURE, kPictureChooser, W(fixture.picture)));
  CHECK_EQ(program.Text(IDC_FIRMWARE_PATH), W(fixture.firmware));
  CHECK_EQ(program.Text(IDC_PICTURE_PATH), W(fixture.picture));
}

// After a failed OK command: the dialog open with an empty status line and
// the number unchanged, the source as it was, no output file.
void CheckNothingChanged(Program& program, const Fixture& fixture, const std::wstring& number) {
  CHECK(program.Running());
  CHECK_EQ(program.Status(), L"");
  CHECK_EQ(program.Number(), number);
  CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.firmware), fixture.firmwareBytes),
           std::string());
  CHECK(!Exists(fixture.output));
}

// Presses OK and waits for the message box that the command shows.
HWND PressOkForMessageBox(Program& program) {
  Click(program.Item(IDOK));
  const HWND box = program.WaitForMessageBox(kOkCommandWaitMs);
  REQUIRE(box != nullptr);
  return box;
}

// Presses OK, or Enter in the number edit, and waits for the outcome of a
// successful command: the edit showing `advancedTo` and a status text. A
// message box instead is reported and closed.
bool RunOkToSuccess(Program& program, bool viaEnter, int advancedTo) {
  if (viaEnter) {
    // Click into the number edit, then press Enter there.
    HWND edit = program.Item(IDC_LOGO_NUMBER);
    // Posted messages are handled later by the program's own thread, so the focus is polled before
    // Enter goes to the edit.
    PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    CHECK(WaitUntil([&] { return FocusOf(program) == edit; }));
    PressKey(edit, VK_RETURN);
  } else {
    Click(program.Item(IDOK));
  }
  const std::wstring number = std::to_wstring(advancedTo);
  std::vector<HWND> opened;
  // Ends at either outcome: some other dialog is open, or the number and the status text are both
  // there. Asking for both keeps the poll from ending between the two updates. `opened` is filled
  // by reference, so after the wait it holds what the last poll saw.
  const bool finished = WaitUntil(
      [&] {
        opened = program.OtherDialogs();
        return !opened.empty() || (program.Number() == number && !program.Status().empty());
      },
      kOkCommandWaitMs);
  for (HWND window : opened) {
    if (window == program.MessageBoxWindow()) {
      RejectBox(program, window);
    } else {
      Fail(__FILE__, __LINE__, "unexpected window " + Show(TextOf(window)));
    }
  }
  // An opened window has already been reported above. A plain timeout leaves `opened` empty, and
  // then the check of `finished` records it.
  if (!opened.empty()) return false;
  CHECK(finished);
  CHECK(program.Running());
  return finished;
}

// One successful run of the command. The expected bytes, next number and status text are not in
// the row: SuccessCase works them out from `n`, `runs` and `readOnly`. A null `screenshot` means
// that none is saved.
struct SuccessRow {
  const char* name;
  int n;          // the logo number set before the first OK
  int runs;       // OKs pressed one after the other
  bool readOnly;  // the source file has the read-only attribute
  bool viaEnter;  // Enter in the number edit instead of the OK button
  const wchar_t* screenshot;
};

const SuccessRow kSuccessRows[] = {
    {"writable source", 3, 1, false, false, L"dialog-after-ok.bmp"},
    {"read-only source", 5, 1, true, false, nullptr},
    {"number 12 is followed by 1", 12, 1, false, false, nullptr},
    {"OK twice fills slots N and N+1", 7, 2, false, false, nullptr},
    {"Enter in the number edit", 2, 1, false, true, nullptr},
};

// Builds the expected firmware beside the program's work and compares the two whole at the end.
// The seed picks both the folder name and the sample firmware.
void SuccessCase(const SuccessRow& row, std::uint32_t seed) {
  const Fixture fixture = MakeFixture(std::string("ok-") + std::to_string(seed),
                                      emblemix::MakeSampleFirmware(seed), emblemix::MakeDemoLogo());
  // Set only after MakeFixture has written the file, and before the program starts.
  if (row.readOnly) {
    REQUIRE(SetFileAttributesW(W(fixture.firmware).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  Program program;
  StartProgram(program);
  ChooseBoth(program, fixture);
  REQUIRE(program.SetNumber(row.n));
  Bytes expected = fixture.firmwareBytes;
  int n = row.n;
  for (int run = 1; run <= row.runs; ++run) {
    Context note(Numbered(Numbered("OK number ", run) + ", slot ", n));
    // Each run patches the result of the one before. The row with n = 7 and two runs expects slot
    // 7 and then slot 8 filled in the same image, so a second OK that lost the first logo would
    // show. This fits a source rewritten in place; the read-only row has a single run.
    expected = emblemix::testing::ExpectedPatch(expected, fixture.pictureBytes, n);
    // Slots run from 1 to 12: 3 goes on to 4, while 12 goes back to 1.
    const int next = n == 12 ? 1 : n + 1;
    REQUIRE(RunOkToSuccess(program, row.viaEnter, next));
    CHECK_EQ(program.Status(), row.readOnly ? kWrittenNew : kWrittenSource);
    CHECK_EQ(program.Number(), std::to_wstring(next));
    n = next;
  }
  if (row.screenshot) CHECK(program.SaveScreenshot(g_work + L"\\" + row.screenshot));
  // A read-only source must keep its bytes, with the patched image in fwnew.dat; a writable one is
  // patched in place and no fwnew.dat may appear.
  if (row.readOnly) {
    CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.firmware), fixture.firmwareBytes),
             std::string());
    REQUIRE(Exists(fixture.output));
    CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.output), expected), std::string());
    // Windows refuses to delete or overwrite a read-only file, so the attribute is taken off again
    // for whatever next clears the folder.
    SetFileAttributesW(W(fixture.firmware).c_str(), FILE_ATTRIBUTE_NORMAL);
  } else {
    CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.firmware), expected), std::string());
    CHECK(!Exists(fixture.output));
  }
}

// `spoil` damages a valid firmware and picture in memory, before they are written; `message` is
// the whole text the box must then show.
struct FailureRow {
  const char* name;
  std::function<void(Bytes& firmware, Bytes& picture)> spoil;
  std::wstring message;
};

// The static vector lives until the program ends, which the references held by the registered
// cases rely on. The checksum row flips one bit and leaves the sum stale. The height row sets byte
// 22, the low byte of the height in a BMP header, to 0x40, which is 64.
const std::vector<FailureRow>& FailureRows() {
  static const std::vector<FailureRow> rows = {
      {"bad firmware checksum", [](Bytes& fw, Bytes&) { fw[1000] ^= 0x01; }, kBadFirmware},
      {"firmware without logo support",
       [](Bytes& fw, Bytes&) {
         // With the checksum made right again, the refusal can only come from the changed logo
         // support bytes, not from the sum.
         fw[emblemix::testing::layout::kLogoSupport + 10] ^= 0x01;
         emblemix::FixChecksum(fw);
       },
       kNoLogoSupport},
      {"bad picture height", [](Bytes&, Bytes& bmp) { bmp[22] = 0x40; }, kBadLogo},
  };
  return rows;
}

// Spoils the input first, so the fixture remembers the spoiled bytes and CheckNothingChanged
// compares the file with those.
void FailureCase(const FailureRow& row, std::uint32_t seed) {
  Bytes firmware = emblemix::MakeSampleFirmware(seed);
  Bytes picture = emblemix::MakeDemoLogo();
  row.spoil(firmware, picture);
  const Fixture fixture =
      MakeFixture(std::string("fail-") + std::to_string(seed), firmware, picture);
  Program program;
  StartProgram(program);
  ChooseBoth(program, fixture);
  // Differs from the starting number 1, so a number put back to its start would be noticed as well
  // as one that went on.
  REQUIRE(program.SetNumber(4));
  const HWND box = PressOkForMessageBox(program);
  const MessageBoxSeen seen = program.ReadMessageBox(box);
  CHECK_EQ(seen.text, row.message);
  CHECK_EQ(seen.caption, kTitle);
  CHECK(!seen.hasIcon);
  // Read while the box is still open; CheckNothingChanged reads it again after the box has closed.
  CHECK_EQ(program.Status(), L"");
  REQUIRE(program.CloseWith(box, IDOK));
  CHECK(WaitUntil([&] { return program.MessageBoxWindow() == nullptr; }));
  CheckNothingChanged(program, fixture, L"4");
}

// No number is set, so the first OK fills slot 1 and moves on to 2. The second OK fails on the
// short picture and must clear the old status text while leaving the 2.
void FailureAfterSuccessClearsStatus() {
  const Fixture fixture =
      MakeFixture("fail-after-ok", emblemix::MakeSampleFirmware(77), emblemix::MakeDemoLogo());
  Bytes badPicture = fixture.pictureBytes;
  badPicture.pop_back();  // 2,109 bytes
  // Cuts the 8 characters of "logo.bmp" and keeps the backslash before them, so bad.bmp lands in
  // the same folder.
  const std::string badPath = fixture.picture.substr(0, fixture.picture.size() - 8) + "bad.bmp";
  emblemix::WriteFileBytes(badPath, badPicture);
  Program program;
  StartProgram(program);
  ChooseBoth(program, fixture);
  REQUIRE(RunOkToSuccess(program, false, 2));
  CHECK_EQ(program.Status(), kWrittenSource);
  REQUIRE(program.ChooseFile(IDC_BROWSE_PICTURE, kPictureChooser, W(badPath)));
  const HWND box = PressOkForMessageBox(program);
  CHECK_EQ(program.ReadMessageBox(box).text, kBadLogo);
  CHECK_EQ(program.Status(), L"");
  REQUIRE(program.CloseWith(box, IDOK));
  CHECK_EQ(program.Status(), L"");
  CHECK_EQ(program.Number(), L"2");
}

// A firmware held open by another program: the stop box names the sharing
// violation (not "not found"), and nothing is written.
void FirmwareHeldByAnotherProgram() {
  const Fixture fixture =
      MakeFixture("held", emblemix::MakeSampleFirmware(91), emblemix::MakeDemoLogo());
  // A share mode of 0 makes every other attempt to open the file fail for as long as this handle
  // is open.
  const HANDLE held = CreateFileW(W(fixture.firmware).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  REQUIRE(held != INVALID_HANDLE_VALUE);
  Program program;
  StartProgram(program);
  ChooseBoth(program, fixture);
  const HWND box = PressOkForMessageBox(program);
  const MessageBoxSeen seen = program.ReadMessageBox(box);
  CHECK_EQ(seen.text,
           L"A sharing violation occurred while accessing " + W(fixture.firmware) + L".");
  // This box carries an icon, unlike the refusals in FailureCase.
  CHECK(seen.hasIcon);
  REQUIRE(program.CloseWith(box, IDOK));
  // Must come before CheckNothingChanged, whose own read of the firmware would otherwise meet the
  // same sharing violation.
  CloseHandle(held);
  CheckNothingChanged(program, fixture, L"1");
}

// A picture that OK would write over, its ...new.dat or, with the backup
// box ticked, its FIRMWARE.bak, is refused in the dialog's words before
// anything is written.
void PictureThatOkWouldWrite(bool backup) {
  const std::string folder = CaseFolder(backup ? "own-backup" : "own-new-file");
  // Built by hand because MakeFixture always names the picture logo.bmp, and here its path has to
  // be one that OK writes to.
  const Fixture fixture{folder + "\\fw.dat", folder + (backup ? "\\fw.dat.bak" : "\\fwnew.dat"),
                        folder + "\\fwnew.dat", emblemix::MakeSampleFirmware(61),
                        emblemix::MakeDemoLogo()};
  emblemix::WriteFileBytes(fixture.firmware, fixture.firmwareBytes);
  emblemix::WriteFileBytes(fixture.picture, fixture.pictureBytes);
  Program program;
  StartProgram(program);
  ChooseBoth(program, fixture);
  if (backup) {
    Click(program.Item(IDC_KEEP_BACKUP));
    REQUIRE(
        WaitUntil([&] { return Send(program.Item(IDC_KEEP_BACKUP), BM_GETCHECK) == BST_CHECKED; }));
  }
  const HWND box = PressOkForMessageBox(program);
  const MessageBoxSeen seen = program.ReadMessageBox(box);
  // The text holds %1 where the path goes. Were the mark not there, `find` would give npos and
  // `replace` would throw.
  std::wstring expected = emblemix::testing::texts::kPictureIsOutputW;
  expected.replace(expected.find(L"%1"), 2, W(fixture.picture));
  CHECK_EQ(seen.text, expected);
  CHECK_EQ(seen.caption, kTitle);
  CHECK(!seen.hasIcon);
  if (backup) CHECK(SaveWindowScreenshot(box, g_work + L"\\picture-is-output.bmp"));
  REQUIRE(program.CloseWith(box, IDOK));
  CHECK(WaitUntil([&] { return program.MessageBoxWindow() == nullptr; }));
  CHECK(program.Running());
  CHECK_EQ(program.Status(), L"");
  // CheckNothingChanged does not fit here: it wants no file at fwnew.dat, yet without the backup
  // the picture itself lies there. Both inputs are compared byte for byte instead.
  CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.firmware), fixture.firmwareBytes),
           std::string());
  CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.picture), fixture.pictureBytes),
           std::string());
}

}  // namespace

// One seed counts through both tables, giving folders ok-1 to ok-5 and then fail-6 to fail-8. A
// row added in the middle shifts the seeds of those after it. The lambdas hold the rows by
// reference, which works because both tables are static, but take the seed by value since it goes
// on changing.
void RegisterOkCases() {
  std::uint32_t seed = 1;
  for (const SuccessRow& row : kSuccessRows) {
    AddCase(std::string("ok/") + row.name, [&row, seed] { SuccessCase(row, seed); });
    ++seed;
  }
  for (const FailureRow& row : FailureRows()) {
    AddCase(std::string("ok/") + row.name, [&row, seed] { FailureCase(row, seed); });
    ++seed;
  }
  AddCase("ok/a failure after a success clears the status line", FailureAfterSuccessClearsStatus);
  AddCase("ok/firmware held by another program", FirmwareHeldByAnotherProgram);
  AddCase("ok/a picture at fwnew.dat is refused", [] { PictureThatOkWouldWrite(false); });
  AddCase("ok/a picture at fw.dat.bak is refused with the backup ticked",
          [] { PictureThatOkWouldWrite(true); });
}

}  // namespace wt
