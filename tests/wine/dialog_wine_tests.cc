// The Wine cases of the dialog as a whole: what it shows at start, its tab
// order, the message boxes' caption, the system menu and the About box, the
// OK command with no files chosen, and the ways to end the program.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "emblemix_version.h"
#include "tests/wine/check.h"
#include "tests/wine/in_program.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"

namespace wt {
namespace {

const std::wstring kAboutTitle = L"About Emblemix";
const std::wstring kAboutItem = L"&About Emblemix...";
const std::wstring kAboutVersion = L"" EMBLEMIX_ABOUT_VERSION_TEXT;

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
      {IDOK, L"OK"},
      {IDC_FIRMWARE_PATH, L""},
      {IDC_PICTURE_PATH, L""},
      {IDC_LOGO_NUMBER, L"1"},
      {IDC_BROWSE_PICTURE, L"....."},
      {IDC_BROWSE_FIRMWARE, L"....."},
      {IDCANCEL, L"Отмена"},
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
  for (int id : {IDC_BROWSE_FIRMWARE, IDC_PICTURE_PATH, IDC_BROWSE_PICTURE, IDC_LOGO_NUMBER, IDOK,
                 IDCANCEL}) {
    order.push_back(program.Item(id));
  }
  for (HWND child = GetWindow(program.Item(IDCANCEL), GW_HWNDNEXT); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(child) &&
        IsWindowEnabled(child)) {
      order.push_back(child);
    }
  }
  CHECK(order.size() > 6);                            // the pane's check box
  CHECK_EQ(order.back(), program.Item(IDC_CONVERT));  // "Преобразовать рисунок..."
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
  AddCase("dialog/tab order", TabOrder);
  AddCase("dialog/message box caption follows the file name", MessageBoxCaptionFollowsFileName);
  AddCase("dialog/system menu ends with About", SystemMenuEndsWithAbout);
  AddCase("dialog/About box", AboutBox);
  AddCase("dialog/OK with no files chosen", OkWithNoFilesChosen);
  for (const EndingRow& row : kEndingRows) {
    AddCase(std::string("ending/") + row.name, [&row] { EndingCase(row); });
  }
}

}  // namespace wt
