// Wine tests of what makes Emblemix.exe a finished Windows program: its
// dialog at 100 %, 150 % and 200 % (the manifest's DPI awareness and room
// for every text), files dropped on the dialog and on its path edits, the
// command line Emblemix.exe [FIRMWARE] [PICTURE] [NUMBER].
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/wine/check.h"
#include "tests/wine/in_program.h"
#include "tests/wine/layout_check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"
#include "tools/sample_files.h"

namespace wt {
namespace {

// ---------------------------------------------------------------------------
// DPI (LogPixelsSetting, layout_check.h).

// The rules of every screen (layout_check.h), and the spin as tall as its
// edit.
void CheckMainLayout(const Program& program, const DialogLayout& layout, int dpi) {
  const ControlLayout* spin = layout.Find(IDC_NUMBER_SPIN);
  const ControlLayout* number = layout.Find(IDC_LOGO_NUMBER);
  if (CHECK(spin && number)) {
    CHECK_EQ(spin->window.top, number->window.top);
    CHECK_EQ(spin->window.bottom, number->window.bottom);
  }
  CheckLayout(program.dialog(), layout, dpi);
}

// The program started on the pane fixture's firmware with kRing as the
// picture, so that the pane shows dots and empty slots.
void StartOnPaneFixture(Program& program, const std::string& name) {
  const PaneFixture fixture = MakePaneFixture(name);
  const std::string picture = fixture.folder + "\\ring.bmp";
  emblemix::WriteFileBytes(picture, emblemix::MakeLogoBmp(kRing));
  REQUIRE(program.Start(g_exe, W(fixture.folder), {W(fixture.firmware), W(picture)}));
}

// Started at `dpi`: no text cut (also with the number at 12), no overlap,
// and the pane's dots at max(1, dpi / 96) screen pixels each.
void DpiCase(int dpi) {
  LogPixelsSetting setting(static_cast<DWORD>(dpi));
  REQUIRE(setting.set());
  Program program;
  StartOnPaneFixture(program, "dpi");
  const auto layout = ReadLayout(program);
  REQUIRE(layout.has_value());
  CHECK_EQ(layout->logPixels, dpi);
  // The manifest makes the program DPI-aware per monitor: Windows (and Wine)
  // leave its drawing alone instead of stretching it.
  CHECK_EQ(layout->awareness, 2);
  if (layout->windowDpi != 0) CHECK_EQ(layout->windowDpi, dpi);
  CHECK(layout->Find(IDC_LABEL_PICTURE) != nullptr);
  CheckMainLayout(program, *layout, dpi);
  CheckPaneAtZoom(program, std::max(1, dpi / 96));
  CHECK(program.SaveScreenshot(g_work + L"\\dialog-dpi-" + std::to_wstring(dpi) + L".bmp"));
  // The longest label the pane shows.
  REQUIRE(program.SetNumber(12));
  const auto at12 = ReadLayout(program);
  REQUIRE(at12.has_value());
  Context note("number 12");
  CheckMainLayout(program, *at12, dpi);
}

// Moved to a monitor of 192 DPI and back (WM_DPICHANGED): laid out again
// each time, the pane's dots at 2 and then 1 screen pixels each.
void DpiChangeCase() {
  LogPixelsSetting setting(96);
  REQUIRE(setting.set());
  Program program;
  StartOnPaneFixture(program, "dpi-change");
  for (int dpi : {192, 96}) {
    Context note(Numbered("changed to ", dpi));
    REQUIRE(ChangeDpi(program, dpi));
    const auto layout = ReadLayout(program);
    REQUIRE(layout.has_value());
    CheckMainLayout(program, *layout, dpi);
    CheckPaneAtZoom(program, std::max(1, dpi / 96));
    if (dpi == 192) CHECK(program.SaveScreenshot(g_work + L"\\dialog-dpi-changed-192.bmp"));
  }
}

// ---------------------------------------------------------------------------
// Files dropped on the dialog.

// The files of the drop and command-line cases, in one folder.
struct Files {
  std::string folder;
  std::wstring Path(const std::string& name) const { return W(folder + "\\" + name); }
};

Files MakeFiles(const std::string& name) {
  Files files{CaseFolder(name)};
  const emblemix::Bytes firmware = emblemix::MakeSampleFirmware(404);
  emblemix::WriteFileBytes(files.folder + "\\fw.dat", firmware);
  emblemix::WriteFileBytes(files.folder + "\\logo.bmp", emblemix::MakeDemoLogo());
  emblemix::WriteFileBytes(files.folder + "\\second.bmp", emblemix::MakeDemoLogo());
  emblemix::WriteFileBytes(files.folder + "\\image.bin", firmware);   // firmware by its size
  emblemix::WriteFileBytes(files.folder + "\\NOTES.DAT", {1, 2, 3});  // firmware by its name
  emblemix::WriteFileBytes(files.folder + "\\picture.png", {1, 2, 3});
  CreateDirectoryW(files.Path("folder.dat").c_str(), nullptr);
  return files;
}

enum class Where { Dialog, FirmwareEdit, PictureEdit };

struct DropRow {
  const char* name;
  Where where;
  std::vector<std::string> dropped;
  const char* firmware;  // the file the firmware edit shows afterwards, "" for none
  const char* picture;
};

const std::vector<DropRow>& DropRows() {
  static const std::vector<DropRow> rows = {
      {"a firmware on the dialog", Where::Dialog, {"fw.dat"}, "fw.dat", ""},
      {"a picture on the dialog", Where::Dialog, {"logo.bmp"}, "", "logo.bmp"},
      {"a firmware by its size", Where::Dialog, {"image.bin"}, "image.bin", ""},
      {"a firmware by its .DAT name", Where::Dialog, {"NOTES.DAT"}, "NOTES.DAT", ""},
      {"any other file is a picture", Where::Dialog, {"picture.png"}, "", "picture.png"},
      {"one of each kind taken, the rest ignored",
       Where::Dialog,
       {"folder.dat", "logo.bmp", "fw.dat", "second.bmp", "NOTES.DAT"},
       "fw.dat",
       "logo.bmp"},
      {"a folder is ignored", Where::Dialog, {"folder.dat"}, "", ""},
      {"a picture on the firmware edit",
       Where::FirmwareEdit,
       {"logo.bmp", "fw.dat"},
       "logo.bmp",
       ""},
      {"a firmware on the picture edit", Where::PictureEdit, {"fw.dat"}, "", "fw.dat"},
  };
  return rows;
}

POINT DropPoint(const Program& program, Where where) {
  switch (where) {
    case Where::FirmwareEdit:
      return CentreOf(program.Item(IDC_FIRMWARE_PATH));
    case Where::PictureEdit:
      return CentreOf(program.Item(IDC_PICTURE_PATH));
    case Where::Dialog:
      break;
  }
  POINT corner{3, 3};  // the dialog's margin, where no control is
  ClientToScreen(program.dialog(), &corner);
  return corner;
}

// The path edit shows `name` of `files` as a chooser shows a chosen file:
// the full path, with the caret at its start where `caretAtStart` (at start
// the dialog selects the whole text of the edit it gives the focus); "" for
// an untouched edit.
void CheckPathEdit(const Program& program, int id, const Files& files, const std::string& name,
                   bool caretAtStart) {
  Context note(Numbered("edit ", id));
  if (name.empty()) {
    CHECK_EQ(program.Text(id), L"");
    return;
  }
  CHECK_EQ(program.Text(id), files.Path(name));
  if (caretAtStart) CHECK_EQ(SelectionOf(program.Item(id)), (Selection{0, 0}));
}

void DropCase(const DropRow& row) {
  const Files files = MakeFiles("drop");
  Program program;
  StartProgram(program);
  std::vector<std::wstring> paths;
  for (const std::string& name : row.dropped) paths.push_back(files.Path(name));
  REQUIRE(DropFiles(program, DropPoint(program, row.where), paths) == DropOutcome::Dropped);
  const std::wstring firmware = *row.firmware ? files.Path(row.firmware) : L"";
  const std::wstring picture = *row.picture ? files.Path(row.picture) : L"";
  // The drop is handled once the dialog's thread answers a message sent after it.
  Send(program.dialog(), WM_NULL);
  CHECK(WaitUntil([&] {
    return program.Text(IDC_FIRMWARE_PATH) == firmware && program.Text(IDC_PICTURE_PATH) == picture;
  }));
  CheckPathEdit(program, IDC_FIRMWARE_PATH, files, row.firmware, true);
  CheckPathEdit(program, IDC_PICTURE_PATH, files, row.picture, true);
  CHECK(program.OtherDialogs().empty());
}

// Dropped files are the files the OK command works on; a later drop
// replaces an earlier one.
void DropThenOk() {
  const Files files = MakeFiles("drop-ok");
  Program program;
  StartProgram(program);
  const POINT dialog = DropPoint(program, Where::Dialog);
  REQUIRE(DropFiles(program, dialog, {files.Path("NOTES.DAT"), files.Path("second.bmp")}) ==
          DropOutcome::Dropped);
  REQUIRE(DropFiles(program, dialog, {files.Path("logo.bmp"), files.Path("fw.dat")}) ==
          DropOutcome::Dropped);
  Send(program.dialog(), WM_NULL);
  REQUIRE(WaitUntil([&] { return program.Text(IDC_FIRMWARE_PATH) == files.Path("fw.dat"); }));
  CHECK_EQ(program.Text(IDC_PICTURE_PATH), files.Path("logo.bmp"));
  const emblemix::Bytes before = emblemix::ReadFileBytes(files.folder + "\\fw.dat");
  Click(program.Item(IDOK));
  CHECK(WaitUntil([&] { return program.Status() == kWrittenSource; }, kOkCommandWaitMs));
  CHECK(emblemix::ReadFileBytes(files.folder + "\\fw.dat") != before);
  CHECK(program.OtherDialogs().empty());
}

// ---------------------------------------------------------------------------
// The command line.

struct CommandLineRow {
  const char* name;
  std::vector<std::string> arguments;  // "@name" is the full path of a fixture file
  const char* firmware;                // the fixture (or missing) file shown, "" for none
  const char* picture;
  std::wstring number;
  bool pressOk = false;  // then OK writes the firmware
};

const std::vector<CommandLineRow>& CommandLineRows() {
  static const std::vector<CommandLineRow> rows = {
      {"firmware, picture and number",
       {"@fw.dat", "@logo.bmp", "7"},
       "fw.dat",
       "logo.bmp",
       L"7",
       true},
      {"names relative to the start folder",
       {"fw.dat", "logo.bmp", "12"},
       "fw.dat",
       "logo.bmp",
       L"12"},
      {"a single picture, as Open with passes it", {"@logo.bmp"}, "", "logo.bmp", L"1"},
      {"a single file of firmware size", {"@image.bin"}, "image.bin", "", L"1"},
      {"missing files are shown, a number out of range ignored",
       {"none.dat", "none.bmp", "13"},
       "none.dat",
       "none.bmp",
       L"1"},
      {"a number with more than digits ignored",
       {"@fw.dat", "@logo.bmp", "3x"},
       "fw.dat",
       "logo.bmp",
       L"1"},
      {"a negative number ignored", {"@fw.dat", "@logo.bmp", "-2"}, "fw.dat", "logo.bmp", L"1"},
      {"empty arguments and a fourth ignored", {"", "", "", "5"}, "", "", L"1"},
      {"a single folder ignored", {"@folder.dat"}, "", "", L"1"},
  };
  return rows;
}

void CommandLineCase(const CommandLineRow& row) {
  const Files files = MakeFiles("command-line");
  std::vector<std::wstring> arguments;
  for (const std::string& argument : row.arguments) {
    arguments.push_back(argument.rfind('@', 0) == 0 ? files.Path(argument.substr(1)) : W(argument));
  }
  Program program;
  REQUIRE(program.Start(g_exe, W(files.folder), arguments));
  CHECK(program.OtherDialogs().empty());
  CheckPathEdit(program, IDC_FIRMWARE_PATH, files, row.firmware, false);
  CheckPathEdit(program, IDC_PICTURE_PATH, files, row.picture, false);
  CHECK_EQ(program.Number(), row.number);
  if (row.pressOk) {
    Click(program.Item(IDOK));
    CHECK(WaitUntil([&] { return program.Status() == kWrittenSource; }, kOkCommandWaitMs));
    CHECK_EQ(program.Number(), std::to_wstring(std::stoi(row.number) + 1));
  }
  CHECK(program.Running());
}

}  // namespace

void RegisterReleaseCases() {
  for (int dpi : {96, 144, 192}) {
    AddCase(Numbered("dpi/layout at ", dpi), [dpi] { DpiCase(dpi); });
  }
  AddCase("dpi/laid out again on WM_DPICHANGED", DpiChangeCase);
  for (const DropRow& row : DropRows()) {
    AddCase(std::string("drop/") + row.name, [&row] { DropCase(row); });
  }
  AddCase("drop/dropped files are what OK works on", DropThenOk);
  for (const CommandLineRow& row : CommandLineRows()) {
    AddCase(std::string("command line/") + row.name, [&row] { CommandLineCase(row); });
  }
}

}  // namespace wt
