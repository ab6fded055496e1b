// The Wine cases of the dialog as a whole: what it shows at start, its tab
// order, the message boxes' caption, the system menu and the About box, the
// OK command with no files chosen, and the ways to end the program.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "emblemix_version.h"
#include "tests/wine/check.h"
#include "tests/wine/in_program.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"
#include "tools/sample_files.h"

namespace wt {
namespace {

const std::wstring kAboutTitle = L"About Emblemix";
const std::wstring kAboutItem = L"&About Emblemix...";
const std::wstring kAboutVersion = L"" EMBLEMIX_ABOUT_VERSION_TEXT;

// Every child of the dialog, in Z-order, which is the tab order: the first
// twelve exactly as the dialog has always had them, then the preview pane
// and "Преобразовать рисунок...". Styles as the program sets them at start
// (the warning hidden, "Извлечь..." off with no firmware).
struct ControlRow {
  int id;
  const wchar_t* windowClass;
  std::wstring text;
  LONG style;
};

constexpr LONG kShown = WS_CHILD | WS_VISIBLE;
constexpr LONG kLabel = kShown | SS_LEFT | SS_NOPREFIX;
constexpr LONG kPathEdit = kShown | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY;
constexpr LONG kButton = kShown | WS_TABSTOP | BS_PUSHBUTTON;

const std::vector<ControlRow>& ControlRows() {
  static const std::vector<ControlRow> rows = {
      {IDC_STATUSBAR, L"msctls_statusbar32", L"", kShown | CCS_NOPARENTALIGN | CCS_NORESIZE},
      {IDC_LABEL_FIRMWARE, L"Static", L"Файл программного обеспечения весов Quorvel", kLabel},
      {IDC_LABEL_NUMBER, L"Static", L"Номер логотипа", kLabel},
      {IDC_LABEL_PICTURE, L"Static", L"Файл рисунка в формате bmp 128x128, ч/б, 1 бит", kLabel},
      {IDOK, L"Button", L"OK", kShown | WS_TABSTOP | BS_DEFPUSHBUTTON},
      {IDC_FIRMWARE_PATH, L"Edit", L"", kPathEdit},
      {IDC_PICTURE_PATH, L"Edit", L"", kPathEdit},
      {IDC_LOGO_NUMBER, L"Edit", L"1",
       kShown | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_NUMBER | ES_OEMCONVERT},
      {IDC_BROWSE_PICTURE, L"Button", L".....", kButton},
      {IDC_BROWSE_FIRMWARE, L"Button", L".....", kButton},
      {IDCANCEL, L"Button", L"Отмена", kButton},
      {IDC_NUMBER_SPIN, L"msctls_updown32", L"", kShown},
      {IDC_SLOT_NOW_LABEL, L"Static", L"Сейчас в слоте 1", kLabel},
      {IDC_SLOT_NOW, L"Static", L"", kShown | SS_OWNERDRAW},
      {IDC_WRITE_LABEL, L"Static", L"Будет записано", kLabel},
      {IDC_WRITE_PREVIEW, L"Static", L"", kShown | SS_OWNERDRAW},
      {IDC_SLOT_STRIP, L"Static", L"", kShown | SS_OWNERDRAW | SS_NOTIFY},
      {IDC_EXTRACT, L"Button", L"Извлечь...", kButton | WS_DISABLED},
      {IDC_POLARITY_WARNING, L"Static", emblemix::testing::texts::kInvertedPaletteW,
       WS_CHILD | SS_LEFT | SS_NOPREFIX},
      {IDC_KEEP_BACKUP, L"Button", L"Сохранить копию исходного файла (.bak)",
       kShown | WS_TABSTOP | BS_AUTOCHECKBOX},
      {IDC_CONVERT, L"Button", L"Преобразовать рисунок...", kButton},
      {IDC_TEXT_LOGO, L"Button", L"Из текста...", kButton},
  };
  return rows;
}

// Presses Tab from the focused control on until the focus is back on OK,
// checking that it visits `expected` (ids) in this order.
void CheckTabWalk(Program& program, const std::vector<int>& expected) {
  REQUIRE(FocusOf(program) == program.Item(IDOK));
  std::vector<int> order(expected.begin() + 1, expected.end());
  order.push_back(IDOK);
  for (int id : order) {
    Context note(Numbered("Tab to control ", id));
    const HWND from = FocusOf(program);
    PressKey(from, VK_TAB);
    CHECK(WaitUntil([&] { return FocusOf(program) != from; }));
    CHECK_EQ(GetDlgCtrlID(FocusOf(program)), id);
  }
}

// The dialog at start against the table: ids in Z-order, window classes,
// texts and styles; the number "1" with the caret after it, the focus on OK
// (the first tab stop), OK the default button; Tab goes through the tab
// stops in table order and back to OK.
void DialogAtStart() {
  Program program;
  StartProgram(program);
  CHECK_EQ(TextOf(program.dialog()), kTitle);
  std::vector<int> tabStops;
  HWND child = GetWindow(program.dialog(), GW_CHILD);
  for (const ControlRow& row : ControlRows()) {
    Context note(Numbered("control ", row.id));
    if (!CHECK(child != nullptr)) break;
    CHECK_EQ(GetDlgCtrlID(child), row.id);
    CHECK_EQ(ClassOf(child), std::wstring(row.windowClass));
    if (row.id != IDC_NUMBER_SPIN) CHECK_EQ(TextOf(child), row.text);
    // The template's extended styles are all 0; the dialog manager gives
    // every child WS_EX_NOPARENTNOTIFY and draws a bordered edit with a
    // sunken edge (WS_BORDER becomes WS_EX_CLIENTEDGE).
    const bool sunken = row.windowClass == std::wstring(L"Edit") && (row.style & WS_BORDER);
    CHECK_EQ(static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE)),
             static_cast<unsigned long>(sunken ? row.style & ~WS_BORDER : row.style));
    CHECK_EQ(static_cast<unsigned long>(GetWindowLongW(child, GWL_EXSTYLE)),
             static_cast<unsigned long>(WS_EX_NOPARENTNOTIFY | (sunken ? WS_EX_CLIENTEDGE : 0)));
    if ((row.style & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE)) {
      tabStops.push_back(row.id);
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
  CHECK(child == nullptr);
  CHECK_EQ(SelectionOf(program.Item(IDC_LOGO_NUMBER)), (Selection{1, 1}));
  CHECK_EQ(FocusOf(program), program.Item(IDOK));
  CHECK_EQ(static_cast<DWORD>(Send(program.dialog(), DM_GETDEFID)),
           static_cast<DWORD>(MAKELONG(IDOK, DC_HASDEFID)));
  CHECK(program.OtherDialogs().empty());
  CHECK(program.SaveScreenshot(g_work + L"\\dialog-at-start.bmp"));
  CheckTabWalk(program, tabStops);
}

// With a firmware chosen "Извлечь..." is on, and Tab reaches it between
// "Отмена" and the check box.
void TabReachesExtract() {
  const std::string folder = CaseFolder("tab-extract");
  emblemix::WriteFileBytes(folder + "\\fw.dat", emblemix::MakeSampleFirmware(17));
  Program program;
  REQUIRE(program.Start(g_exe, W(folder), {W(folder + "\\fw.dat")}));
  REQUIRE(WaitUntil([&] { return IsWindowEnabled(program.Item(IDC_EXTRACT)) != FALSE; }));
  CheckTabWalk(program, {IDOK, IDC_LOGO_NUMBER, IDC_BROWSE_PICTURE, IDC_BROWSE_FIRMWARE, IDCANCEL,
                         IDC_EXTRACT, IDC_KEEP_BACKUP, IDC_CONVERT, IDC_TEXT_LOGO});
}

// The title of every message box is the executable's file name.
void MessageBoxCaptionFollowsFileName() {
  const std::wstring copy = W(CaseFolder("renamed")) + L"\\LogoTool.exe";
  REQUIRE(CopyFileW(g_exe.c_str(), copy.c_str(), FALSE));
  Program program;
  REQUIRE(program.Start(copy, g_work));
  CHECK_EQ(TextOf(program.dialog()), kTitle);
  Click(program.Item(IDOK));
  const HWND box = program.WaitForMessageBox();
  REQUIRE(box != nullptr);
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
  PostMessageW(program.dialog(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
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
    Click(program.Item(IDOK));
    const HWND box = program.WaitForMessageBox();
    REQUIRE(box != nullptr);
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
    {"Esc", [](Program& p) { PressKey(p.Item(IDOK), VK_ESCAPE); }},
    {"Cancel button", [](Program& p) { Click(p.Item(IDCANCEL)); }},
    {"close box", [](Program& p) { PostMessageW(p.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
};

void EndingCase(const EndingRow& row) {
  Program program;
  StartProgram(program);
  row.end(program);
  CHECK(program.WaitForExit());
}

}  // namespace

void RegisterDialogCases() {
  AddCase("dialog/at start", DialogAtStart);
  AddCase("dialog/Tab reaches Извлечь... once a firmware is chosen", TabReachesExtract);
  AddCase("dialog/message box caption follows the file name", MessageBoxCaptionFollowsFileName);
  AddCase("dialog/system menu ends with About", SystemMenuEndsWithAbout);
  AddCase("dialog/About box", AboutBox);
  AddCase("dialog/OK with no files chosen", OkWithNoFilesChosen);
  for (const EndingRow& row : kEndingRows) {
    AddCase(std::string("ending/") + row.name, [&row] { EndingCase(row); });
  }
}

}  // namespace wt
