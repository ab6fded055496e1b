// The Wine cases of the two file choosers: the firmware's and the picture's
// "....." buttons.
#include <windows.h>

#include <string>

#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"
#include "tools/sample_files.h"

namespace wt {
namespace {

// Drives both file choosers through the same four steps, with one table row for each button.
// ChooserCase writes the row's file into a case folder, starts the program, then cancels, types a
// path, reopens and accepts, and cancels again, comparing the edits with what each step should
// leave. The steps share one running program and build on each other: the last two need the path
// chosen in the second, so they cannot be reordered.
struct ChooserRow {
  const char* name;
  int button;
  int edit;
  int otherEdit;
  std::wstring title;
  std::wstring firstFilter;
  std::string fileName;
};

const ChooserRow kChooserRows[] = {
    {"firmware", IDC_BROWSE_FIRMWARE, IDC_FIRMWARE_PATH, IDC_PICTURE_PATH, kFirmwareChooser,
     L"Файлы данных ( *.dat )", "fw.dat"},
    {"picture", IDC_BROWSE_PICTURE, IDC_PICTURE_PATH, IDC_FIRMWARE_PATH, kPictureChooser,
     L"Файлы рисунков ( *.bmp )", "logo.bmp"},
};

void ChooserCase(const ChooserRow& row) {
  const std::string folder = CaseFolder(std::string("chooser-") + row.name);
  const std::wstring path = W(folder + "\\" + row.fileName);
  // Even fw.dat receives the logo's bytes: the case compares paths and never looks at how the
  // content is used.
  emblemix::WriteFileBytes(folder + "\\" + row.fileName, emblemix::MakeDemoLogo());
  Program program;
  StartProgram(program);
  HWND edit = program.Item(row.edit);

  {
    Context note("first opening, Cancel");
    Click(program.Item(row.button));
    HWND chooser = program.WaitForDialog(row.title);
    // Ends the case here, since the calls below need a real window handle.
    REQUIRE(chooser != nullptr);
    CHECK_EQ(GetWindow(chooser, GW_OWNER), program.dialog());
    CHECK_EQ(TextOf(FindDescendant(chooser, 0x470, L"ComboBox")), row.firstFilter);
    REQUIRE(program.CloseWith(chooser, IDCANCEL));
    CHECK_EQ(TextOf(edit), L"");
  }
  {
    Context note("typed path, Open");
    REQUIRE(program.ChooseFile(row.button, row.title, path));
    CHECK_EQ(TextOf(edit), path);
    CHECK_EQ(SelectionOf(edit), (Selection{0, 0}));
    CHECK_EQ(program.Text(row.otherEdit), L"");
  }
  {
    Context note("second opening starts from the chosen path");
    Click(program.Item(row.button));
    HWND chooser = program.WaitForDialog(row.title);
    REQUIRE(chooser != nullptr);
    // The chooser shows the bare file name, while the program's edit holds the full path.
    CHECK_EQ(TextOf(FindDescendant(chooser, 0x47C, L"Edit")), W(row.fileName));
    // Open as it stands: only the chosen file's own folder gives back the same path
    // (the program runs in another folder).
    REQUIRE(program.CloseWith(chooser, IDOK));
    CHECK_EQ(TextOf(edit), path);
  }
  {
    Context note("Cancel keeps the chosen path");
    Click(program.Item(row.button));
    HWND chooser = program.WaitForDialog(row.title);
    REQUIRE(chooser != nullptr);
    REQUIRE(program.CloseWith(chooser, IDCANCEL));
    CHECK_EQ(TextOf(edit), path);
    CHECK_EQ(program.Text(row.otherEdit), L"");
  }
}

}  // namespace

void RegisterChooserCases() {
  for (const ChooserRow& row : kChooserRows) {
    // The case runs after this loop has ended, so the captured reference must outlive it; it does
    // because it refers to an element of the static table, not to a copy.
    AddCase(std::string("chooser/") + row.name, [&row] { ChooserCase(row); });
  }
}

}  // namespace wt
