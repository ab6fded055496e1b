// The Wine tests of Emblemix.exe: each case starts the real program as its
// own process and checks its dialog as a person sees and uses it.
//
// Usage: emblemix_wine_tests.exe EMBLEMIX_EXE WORK_DIR [NAME_FILTER]
// WORK_DIR receives the fixture files and the screenshots (dialog-*.bmp).
// Prints one line per case and "N passed, M failed"; exits non-zero on any
// failure.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "emblemix_version.h"
#include "engine/firmware_image.h"
#include "engine/le_word.h"
#include "engine/logo_insertion.h"
#include "engine/logo_picture.h"
#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"
#include "tests/wine/system_menu.h"
#include "tools/sample_files.h"

namespace wt {

std::wstring g_exe;
std::wstring g_work;
std::string g_workUtf8;

std::wstring W(const std::string& text) { return emblemix::Utf8ToWide(text); }

// text followed by the number.
std::string Numbered(std::string text, int number) {
  text += std::to_string(number);
  return text;
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A fresh, empty folder for one case's files.
std::string CaseFolder(const std::string& name) {
  std::string folder = g_workUtf8 + "\\cases";
  CreateDirectoryW(W(folder).c_str(), nullptr);
  folder += "\\" + name;
  CreateDirectoryW(W(folder).c_str(), nullptr);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(W(folder + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring file = W(folder) + L"\\" + entry.cFileName;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  return folder;
}

void StartProgram(Program& program) { REQUIRE(program.Start(g_exe, g_work)); }

HWND FocusOf(const Program& program) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(program.threadId(), &info)) return nullptr;
  return info.hwndFocus;
}

std::string FirstDifference(const std::vector<std::uint8_t>& actual,
                            const std::vector<std::uint8_t>& expected) {
  const auto mismatch =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (mismatch.first == actual.end() && mismatch.second == expected.end()) return "";
  return "length " + std::to_string(actual.size()) + " (expected " +
         std::to_string(expected.size()) + "), first difference at offset " +
         std::to_string(mismatch.first - actual.begin());
}

namespace {

using emblemix::Bytes;

// Texts exactly as the program must show them (those that driving it relies
// on, such as the file dialogs' captions, are in program_driver.h).
const std::wstring kTitle = L"Emblemix";
const std::wstring kAboutTitle = L"About Emblemix";
const std::wstring kAboutItem = L"&About Emblemix...";
const std::wstring kAboutVersion = L"" EMBLEMIX_ABOUT_VERSION_TEXT;
const std::wstring kRangeMessage = L"Номер логотипа должен иметь значение от 1 до 12";
const std::wstring kUnnamedNotFound = L"an unnamed file was not found.";
const std::wstring kBadFirmware = L"Неверный формат исходного файла прошивки";
const std::wstring kNoLogoSupport = L"Данная версия ПО весов не поддерживает печать логотипа";
const std::wstring kBadLogo = L"Ошибка формата файла логотипа";

// The firmware that inserting `bmp` into slot n of `firmware` must give,
// computed with the engine's own functions.
Bytes Patched(const Bytes& firmware, const Bytes& bmp, int n) {
  emblemix::LogoPicture picture;
  std::copy(bmp.begin(), bmp.end(), picture.bytes.begin());
  picture.nCount = bmp.size();
  REQUIRE(emblemix::IsLogoPicture(picture));
  const emblemix::ConvertedLogo logo = emblemix::ConvertLogo(picture);
  const emblemix::FirmwareCheck check = emblemix::CheckFirmwareImage(firmware, n);
  REQUIRE(check.nVerdict == emblemix::FirmwareVerdict::Valid);
  Bytes patched = firmware;
  std::copy(logo.image.begin(), logo.image.end(), patched.begin() + emblemix::LogoSlotOffset(n));
  emblemix::StoreWordLE(&patched[emblemix::CHECKSUM_OFFSET],
                        emblemix::NewChecksum(check.wChecksum, check.wSlotSum, logo.wSum));
  REQUIRE(emblemix::CheckFirmwareImage(patched, n).nVerdict == emblemix::FirmwareVerdict::Valid);
  return patched;
}

// Closes a message box that was not expected, reporting what it said.
void RejectBox(Program& program, HWND box) {
  if (!box) return;
  const MessageBoxSeen seen = program.ReadMessageBox(box);
  Fail(__FILE__, __LINE__, "unexpected message box: " + Show(seen.text));
  program.CloseWith(box, IDOK);
}

// Presses OK with no file chosen and returns the number edit's text while
// the command's error box is open: the number that this OK used.
std::wstring NumberUsedByNextOk(Program& program) {
  Click(program.Item(IDC_OK));
  HWND box = nullptr;
  if (!WaitUntil([&] { return (box = program.MessageBoxWindow()) != nullptr; })) {
    return L"<no box after OK>";
  }
  const std::wstring number = program.Number();
  CHECK_EQ(program.ReadMessageBox(box).text, kUnnamedNotFound);
  CHECK(program.CloseWith(box, IDOK));
  return number;
}

// ---------------------------------------------------------------------------
// The dialog at start, its system menu, the About box, the end of the program.

void DialogAtStart() {
  Program program;
  StartProgram(program);
  CHECK_EQ(TextOf(program.dialog()), kTitle);
  struct Control {
    int id;
    std::wstring text;
  };
  const Control controls[] = {
      {IDC_STATUSBAR, L""},
      {IDC_LABEL_FIRMWARE, L"&Файл программного обеспечения весов Quorvel"},
      {IDC_LABEL_NUMBER, L"&Номер логотипа"},
      {IDC_LABEL_PICTURE, L"Файл &рисунка в формате bmp 128x128, ч/б, 1 бит"},
      {IDC_OK, L"OK"},
      {IDC_FIRMWARE_PATH, L""},
      {IDC_PICTURE_PATH, L""},
      {IDC_LOGO_NUMBER, L"1"},
      {IDC_BROWSE_PICTURE, L"....."},
      {IDC_BROWSE_FIRMWARE, L"....."},
      {IDC_CANCEL, L"Отмена"},
      {IDC_NUMBER_SPIN, L""},
  };
  for (const Control& control : controls) {
    Context note(Numbered("control ", control.id));
    if (!CHECK(program.Item(control.id) != nullptr)) continue;
    CHECK(IsWindowVisible(program.Item(control.id)));
    if (control.id != IDC_NUMBER_SPIN) CHECK_EQ(program.Text(control.id), control.text);
  }
  CHECK_EQ(SelectionOf(program.Item(IDC_LOGO_NUMBER)), (Selection{1, 1}));
  CHECK_EQ(FocusOf(program), program.Item(IDC_FIRMWARE_PATH));
  CHECK_EQ(static_cast<DWORD>(Send(program.dialog(), DM_GETDEFID)),
           static_cast<DWORD>(MAKELONG(IDOK, DC_HASDEFID)));
  CHECK(program.OtherDialogs().empty());
  CHECK(program.SaveScreenshot(g_work + L"\\dialog-at-start.bmp"));
}

// Tab goes through every control a key can work, top to bottom as a person
// fills the dialog in: from the firmware path (where the focus starts) to
// its "....." button, the picture path and its button, the number, OK and
// "Отмена"; then the controls after these that take the focus (the preview
// pane's check box; "Извлечь..." is off with no firmware), and back to the
// firmware path.
void TabOrder() {
  Program program;
  StartProgram(program);
  std::vector<HWND> order;
  for (int id : {IDC_BROWSE_FIRMWARE, IDC_PICTURE_PATH, IDC_BROWSE_PICTURE, IDC_LOGO_NUMBER, IDC_OK,
                 IDC_CANCEL}) {
    order.push_back(program.Item(id));
  }
  for (HWND child = GetWindow(program.Item(IDC_CANCEL), GW_HWNDNEXT); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(child) &&
        IsWindowEnabled(child)) {
      order.push_back(child);
    }
  }
  CHECK(order.size() > 6);        // the pane's check box
  constexpr int kConvert = 1048;  // "Преобразовать рисунок...", the last one
  CHECK_EQ(order.back(), program.Item(kConvert));
  order.push_back(program.Item(IDC_FIRMWARE_PATH));
  for (HWND next : order) {
    Context note(Numbered("Tab to control ", GetDlgCtrlID(next)));
    PressKey(FocusOf(program), VK_TAB);
    CHECK(WaitUntil([&] { return FocusOf(program) == next; }));
  }
}

// The title of every message box is the executable's file name.
void MessageBoxCaptionFollowsFileName() {
  const std::wstring copy = W(CaseFolder("renamed")) + L"\\LogoTool.exe";
  REQUIRE(CopyFileW(g_exe.c_str(), copy.c_str(), FALSE));
  Program program;
  REQUIRE(program.Start(copy, g_work));
  CHECK_EQ(TextOf(program.dialog()), kTitle);
  Click(program.Item(IDC_OK));
  HWND box = nullptr;
  REQUIRE(WaitUntil([&] { return (box = program.MessageBoxWindow()) != nullptr; }));
  CHECK_EQ(program.ReadMessageBox(box).caption, L"LogoTool");
  CHECK(program.CloseWith(box, IDOK));
}

void SystemMenuEndsWithAbout() {
  Program program;
  StartProgram(program);
  const auto items = ReadSystemMenu(program);
  REQUIRE(items.has_value());
  REQUIRE(items->size() >= 2);
  const MenuItemSeen& separator = (*items)[items->size() - 2];
  const MenuItemSeen& about = items->back();
  CHECK(separator.separator);
  CHECK(!about.separator);
  CHECK_EQ(about.text, kAboutItem);
  CHECK_EQ(about.id, 16u);
}

void AboutBox() {
  Program program;
  StartProgram(program);
  REQUIRE(program.SetNumber(7));
  // What choosing "&About Emblemix..." in the system menu sends.
  PostMessageW(program.dialog(), WM_SYSCOMMAND, kIdmAboutBox, 0);
  HWND about = program.WaitForDialog(kAboutTitle);
  REQUIRE(about != nullptr);
  CHECK_EQ(GetWindow(about, GW_OWNER), program.dialog());
  CHECK(!IsWindowEnabled(program.dialog()));
  std::vector<std::wstring> texts;
  bool iconShown = false;
  for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) != L"Static") continue;
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      iconShown = iconShown || Send(child, STM_GETICON) != 0;
    } else {
      texts.push_back(TextOf(child));
    }
  }
  CHECK(iconShown);
  CHECK(std::find(texts.begin(), texts.end(), kAboutVersion) != texts.end());
  CHECK(std::count_if(texts.begin(), texts.end(), [](const std::wstring& text) {
          return !text.empty() && text != kAboutVersion;
        }) >= 1);
  CHECK_EQ(TextOf(GetDlgItem(about, IDOK)), L"OK");
  CHECK_EQ(FocusOf(program), GetDlgItem(about, IDOK));
  REQUIRE(program.CloseWith(about, IDOK));
  CHECK(IsWindowEnabled(program.dialog()));
  CHECK(program.Running());
  CHECK_EQ(program.Number(), L"7");
  CHECK_EQ(program.Text(IDC_FIRMWARE_PATH), L"");
  CHECK_EQ(program.Text(IDC_PICTURE_PATH), L"");
  CHECK_EQ(program.Status(), L"");
  CHECK(program.OtherDialogs().empty());
}

void OkWithNoFilesChosen() {
  Program program;
  StartProgram(program);
  for (int attempt = 1; attempt <= 2; ++attempt) {  // the dialog handles the next OK too
    Context note(Numbered("OK number ", attempt));
    Click(program.Item(IDC_OK));
    HWND box = nullptr;
    REQUIRE(WaitUntil([&] { return (box = program.MessageBoxWindow()) != nullptr; }));
    const MessageBoxSeen seen = program.ReadMessageBox(box);
    CHECK_EQ(seen.caption, kTitle);
    CHECK_EQ(seen.text, kUnnamedNotFound);
    CHECK(seen.hasIcon);
    CHECK_EQ(GetWindow(box, GW_OWNER), program.dialog());
    CHECK_EQ(program.Status(), L"");
    REQUIRE(program.CloseWith(box, IDOK));
    CHECK(program.Running());
    CHECK(IsWindowVisible(program.dialog()));
    CHECK_EQ(program.Status(), L"");
    CHECK_EQ(program.Number(), L"1");
  }
}

struct EndingRow {
  const char* name;
  std::function<void(Program&)> end;
};

const EndingRow kEndingRows[] = {
    {"Esc", [](Program& p) { PressKey(p.Item(IDC_OK), VK_ESCAPE); }},
    {"Cancel button", [](Program& p) { Click(p.Item(IDC_CANCEL)); }},
    {"close box", [](Program& p) { PostMessageW(p.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
};

void EndingCase(const EndingRow& row) {
  Program program;
  StartProgram(program);
  row.end(program);
  CHECK(program.WaitForExit());
}

// ---------------------------------------------------------------------------
// Typing and pasting into the number edit.

struct EditStep {
  enum Kind { Select, Type, Paste, SetText } kind;
  std::wstring text;
  int start = 0;
  int end = 0;
};
EditStep Sel(int start, int end) { return {EditStep::Select, L"", start, end}; }
EditStep Type(std::wstring chars) { return {EditStep::Type, std::move(chars)}; }
EditStep Paste(std::wstring text) { return {EditStep::Paste, std::move(text)}; }
EditStep SetText(std::wstring text) { return {EditStep::SetText, std::move(text)}; }

struct TypingRow {
  const char* name;
  std::vector<EditStep> steps;  // applied to the edit holding "5"
  bool message;                 // the range message appears
  std::wstring textAfter;
  std::optional<Selection> selectionAfter;
  std::wstring nextOkUses;  // the number the next OK uses, as the edit shows it
};

const std::vector<TypingRow>& TypingRows() {
  static const std::vector<TypingRow> rows = {
      {"0", {Sel(0, -1), Type(L"0")}, true, L"1", Selection{0, 1}, L"1"},
      {"00", {Sel(0, 0), Type(L"0"), Sel(1, 2), Type(L"0")}, true, L"1", Selection{0, 1}, L"1"},
      {"07", {Sel(0, 0), Type(L"0"), Sel(1, 2), Type(L"7")}, false, L"07", Selection{2, 2}, L"7"},
      {"13 after an unselected 1",
       {Sel(0, -1), Type(L"1"), Sel(1, 1), Type(L"3")},
       true,
       L"1",
       Selection{0, 1},
       L"1"},
      {"123 set as text", {SetText(L"123")}, false, L"123", std::nullopt, L"12"},
      {"emptied", {Sel(0, -1), Type(L"\b")}, true, L"1", Selection{0, 1}, L"1"},
      {"pasted 0:", {Sel(0, -1), Paste(L"0:")}, false, L"0:", Selection{2, 2}, L"10"},
      {"pasted space 5", {Sel(0, -1), Paste(L" 5")}, true, L"1", Selection{0, 1}, L"1"},
      {"typed letter refused", {Sel(0, -1), Type(L"a")}, false, L"5", std::nullopt, L"5"},
  };
  return rows;
}

void TypingCase(const TypingRow& row) {
  Program program;
  StartProgram(program);
  REQUIRE(program.SetNumber(5));
  HWND edit = program.Item(IDC_LOGO_NUMBER);
  HWND box = program.RunWatchingForBox([edit, &row] {
    for (const EditStep& step : row.steps) {
      switch (step.kind) {
        case EditStep::Select:
          Send(edit, EM_SETSEL, static_cast<WPARAM>(step.start), step.end);
          break;
        case EditStep::Type:
          TypeInto(edit, step.text);
          break;
        case EditStep::Paste:
          Send(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(step.text.c_str()));
          break;
        case EditStep::SetText:
          Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.text.c_str()));
          break;
      }
    }
  });
  if (row.message) {
    REQUIRE(box != nullptr);
    const MessageBoxSeen seen = program.ReadMessageBox(box);
    CHECK_EQ(seen.text, kRangeMessage);
    CHECK_EQ(seen.caption, kTitle);
    CHECK(!seen.hasIcon);
    CHECK(program.CloseWith(box, IDOK));
  } else {
    RejectBox(program, box);
  }
  REQUIRE(program.FinishAction());
  RejectBox(program, program.MessageBoxWindow());  // a second, nested message
  CHECK_EQ(program.Number(), row.textAfter);
  if (row.selectionAfter) CHECK_EQ(SelectionOf(edit), *row.selectionAfter);
  CHECK_EQ(NumberUsedByNextOk(program), row.nextOkUses);
}

// ---------------------------------------------------------------------------
// The spin button.

struct SpinRow {
  const char* name;
  int start;
  bool up;
  std::wstring shows;
};

const SpinRow kSpinRows[] = {
    {"up from 9", 9, true, L"10"},
    {"up at 12", 12, true, L"12"},
    {"down at 1", 1, false, L"1"},
    {"down from 10", 10, false, L"9"},
};

void SpinCase(const SpinRow& row) {
  Program program;
  StartProgram(program);
  if (row.start != 1) REQUIRE(program.SetNumber(row.start));
  HWND spin = program.Item(IDC_NUMBER_SPIN);
  REQUIRE(spin != nullptr);
  RECT client;
  REQUIRE(GetClientRect(spin, &client));
  const int x = client.right / 2;
  const int y = row.up ? client.bottom / 8 : client.bottom - 1 - client.bottom / 8;
  HWND box = program.RunWatchingForBox([spin, x, y] {
    Send(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    Send(spin, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  });
  RejectBox(program, box);
  REQUIRE(program.FinishAction());
  CHECK_EQ(program.Number(), row.shows);
  const int length = static_cast<int>(row.shows.size());
  CHECK_EQ(SelectionOf(program.Item(IDC_LOGO_NUMBER)), (Selection{length, length}));
  CHECK_EQ(NumberUsedByNextOk(program), row.shows);
}

// ---------------------------------------------------------------------------
// The two file choosers.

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
  emblemix::WriteFileBytes(folder + "\\" + row.fileName, emblemix::MakeDemoLogo());
  Program program;
  StartProgram(program);
  HWND edit = program.Item(row.edit);

  {
    Context note("first opening, Cancel");
    Click(program.Item(row.button));
    HWND chooser = program.WaitForDialog(row.title);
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

// ---------------------------------------------------------------------------
// The OK command with real files chosen through the choosers.

struct Fixture {
  std::string firmware;  // fw.dat
  std::string picture;   // logo.bmp
  std::string output;    // fwnew.dat
  Bytes firmwareBytes;
  Bytes pictureBytes;
};

Fixture MakeFixture(const std::string& name, Bytes firmware, Bytes picture) {
  const std::string folder = CaseFolder(name);
  Fixture fixture{folder + "\\fw.dat", folder + "\\logo.bmp", folder + "\\fwnew.dat",
                  std::move(firmware), std::move(picture)};
  emblemix::WriteFileBytes(fixture.firmware, fixture.firmwareBytes);
  emblemix::WriteFileBytes(fixture.picture, fixture.pictureBytes);
  return fixture;
}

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
  Click(program.Item(IDC_OK));
  HWND box = nullptr;
  REQUIRE(
      WaitUntil([&] { return (box = program.MessageBoxWindow()) != nullptr; }, kOkCommandWaitMs));
  return box;
}

// Presses OK, or Enter in the number edit, and waits for the outcome of a
// successful command: the edit showing `advancedTo` and a status text. A
// message box instead is reported and closed.
bool RunOkToSuccess(Program& program, bool viaEnter, int advancedTo) {
  if (viaEnter) {
    // Click into the number edit, then press Enter there.
    HWND edit = program.Item(IDC_LOGO_NUMBER);
    PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    CHECK(WaitUntil([&] { return FocusOf(program) == edit; }));
    PressKey(edit, VK_RETURN);
  } else {
    Click(program.Item(IDC_OK));
  }
  const std::wstring number = std::to_wstring(advancedTo);
  std::vector<HWND> opened;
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
  if (!opened.empty()) return false;
  CHECK(finished);
  CHECK(program.Running());
  return finished;
}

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

void SuccessCase(const SuccessRow& row, std::uint32_t seed) {
  const Fixture fixture = MakeFixture(std::string("ok-") + std::to_string(seed),
                                      emblemix::MakeSampleFirmware(seed), emblemix::MakeDemoLogo());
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
    expected = Patched(expected, fixture.pictureBytes, n);
    const int next = n == 12 ? 1 : n + 1;
    REQUIRE(RunOkToSuccess(program, row.viaEnter, next));
    CHECK_EQ(program.Status(), row.readOnly ? kWrittenNew : kWrittenSource);
    CHECK_EQ(program.Number(), std::to_wstring(next));
    n = next;
  }
  if (row.screenshot) CHECK(program.SaveScreenshot(g_work + L"\\" + row.screenshot));
  if (row.readOnly) {
    CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.firmware), fixture.firmwareBytes),
             std::string());
    REQUIRE(Exists(fixture.output));
    CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.output), expected), std::string());
    SetFileAttributesW(W(fixture.firmware).c_str(), FILE_ATTRIBUTE_NORMAL);
  } else {
    CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.firmware), expected), std::string());
    CHECK(!Exists(fixture.output));
  }
}

struct FailureRow {
  const char* name;
  std::function<void(Bytes& firmware, Bytes& picture)> spoil;
  std::wstring message;
};

const std::vector<FailureRow>& FailureRows() {
  static const std::vector<FailureRow> rows = {
      {"bad firmware checksum", [](Bytes& fw, Bytes&) { fw[1000] ^= 0x01; }, kBadFirmware},
      {"firmware without logo support",
       [](Bytes& fw, Bytes&) {
         fw[emblemix::LOGO_SUPPORT_OFFSET + 10] ^= 0x01;
         emblemix::FixChecksum(fw);
       },
       kNoLogoSupport},
      {"bad picture height", [](Bytes&, Bytes& bmp) { bmp[22] = 0x40; }, kBadLogo},
  };
  return rows;
}

void FailureCase(const FailureRow& row, std::uint32_t seed) {
  Bytes firmware = emblemix::MakeSampleFirmware(seed);
  Bytes picture = emblemix::MakeDemoLogo();
  row.spoil(firmware, picture);
  const Fixture fixture =
      MakeFixture(std::string("fail-") + std::to_string(seed), firmware, picture);
  Program program;
  StartProgram(program);
  ChooseBoth(program, fixture);
  REQUIRE(program.SetNumber(4));
  const HWND box = PressOkForMessageBox(program);
  const MessageBoxSeen seen = program.ReadMessageBox(box);
  CHECK_EQ(seen.text, row.message);
  CHECK_EQ(seen.caption, kTitle);
  CHECK(!seen.hasIcon);
  CHECK_EQ(program.Status(), L"");
  REQUIRE(program.CloseWith(box, IDOK));
  CHECK(WaitUntil([&] { return program.MessageBoxWindow() == nullptr; }));
  CheckNothingChanged(program, fixture, L"4");
}

void FailureAfterSuccessClearsStatus() {
  const Fixture fixture =
      MakeFixture("fail-after-ok", emblemix::MakeSampleFirmware(77), emblemix::MakeDemoLogo());
  Bytes badPicture = fixture.pictureBytes;
  badPicture.pop_back();  // 2,109 bytes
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
  CHECK(seen.hasIcon);
  REQUIRE(program.CloseWith(box, IDOK));
  CloseHandle(held);
  CheckNothingChanged(program, fixture, L"1");
}

// ---------------------------------------------------------------------------

void RegisterCases() {
  AddCase("dialog/at start", DialogAtStart);
  AddCase("dialog/tab order", TabOrder);
  AddCase("dialog/message box caption follows the file name", MessageBoxCaptionFollowsFileName);
  AddCase("dialog/system menu ends with About", SystemMenuEndsWithAbout);
  AddCase("dialog/About box", AboutBox);
  AddCase("dialog/OK with no files chosen", OkWithNoFilesChosen);
  for (const EndingRow& row : kEndingRows) {
    AddCase(std::string("ending/") + row.name, [&row] { EndingCase(row); });
  }
  for (const TypingRow& row : TypingRows()) {
    AddCase(std::string("typing/") + row.name, [&row] { TypingCase(row); });
  }
  for (const SpinRow& row : kSpinRows) {
    AddCase(std::string("spin/") + row.name, [&row] { SpinCase(row); });
  }
  for (const ChooserRow& row : kChooserRows) {
    AddCase(std::string("chooser/") + row.name, [&row] { ChooserCase(row); });
  }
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
  RegisterPaneCases();
  RegisterReleaseCases();
  RegisterConverterCases();
}

}  // namespace
}  // namespace wt

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and \n as they are
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) {
    std::printf("usage: emblemix_wine_tests EMBLEMIX_EXE WORK_DIR [NAME_FILTER]\n");
    return 2;
  }
  wt::g_exe = wt::WindowsPath(argv[1]);
  wt::g_work = wt::WindowsPath(argv[2]);
  wt::g_workUtf8 = emblemix::WideToUtf8(wt::g_work);
  CreateDirectoryW(wt::g_work.c_str(), nullptr);
  const std::string filter = argc > 3 ? emblemix::WideToUtf8(argv[3]) : "";
  wt::RegisterCases();
  return wt::RunCases(filter) == 0 ? 0 : 1;
}
