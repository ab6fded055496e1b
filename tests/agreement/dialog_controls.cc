// The dialog's converter for the agreement table: for each line of
// WORK_DIR\cases.txt (the logo to save, the picture, then the controls to
// use, tab-separated), starts Emblemix.exe, opens the picture through
// "Преобразовать рисунок..." and its open-file dialog, uses the converter's
// controls as a person does and saves the result with "Сохранить..." under
// the given name. agreement_table.js compares the saved logos with the
// CLI's, byte for byte.
//
// The controls' words: fit, fill, center, rotate (one press), mirror-h,
// mirror-v, trim, invert, serpentine, "method NAME" (threshold or a name
// that --dither takes), "level N" (Авто off, the track bar at N), and
// "gamma X", "contrast N", "brightness N" (typed into the number's box).
//
// Usage: emblemix_dialog_controls.exe EMBLEMIX_EXE WORK_DIR
// Prints one line per case and "N passed, M failed".
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "res/resource.h"
#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"

namespace {

using namespace wt;

const std::wstring kConverter = L"Преобразование рисунка";
const std::wstring kOpenTitle = L"Выбор рисунка для преобразования";
const std::wstring kSaveTitle = L"Сохранить логотип";
constexpr int kFileNameBox = 0x47C;  // the save dialog's own edit

std::wstring g_exe;
std::wstring g_work;

std::wstring W(const std::string& text) { return emblemix::Utf8ToWide(text); }

// The combo box lists the ways to two levels in the order of their texts'
// ids, from IDS_CONV_METHOD_THRESHOLD on.
const std::map<std::string, int> kMethodText = {
    {"threshold", IDS_CONV_METHOD_THRESHOLD}, {"floyd-steinberg", IDS_CONV_METHOD_FLOYD},
    {"atkinson", IDS_CONV_METHOD_ATKINSON},   {"bayer2", IDS_CONV_METHOD_BAYER2},
    {"bayer4", IDS_CONV_METHOD_BAYER4},       {"bayer8", IDS_CONV_METHOD_BAYER8},
    {"jarvis", IDS_CONV_METHOD_JARVIS},       {"stucki", IDS_CONV_METHOD_STUCKI},
    {"sierra", IDS_CONV_METHOD_SIERRA},
};
const std::map<std::string, int> kButtons = {
    {"fit", IDC_CONV_FIT},
    {"fill", IDC_CONV_FILL},
    {"center", IDC_CONV_CENTER},
    {"rotate", IDC_CONV_ROTATE},
    {"mirror-h", IDC_CONV_MIRROR_LR},
    {"mirror-v", IDC_CONV_MIRROR_TB},
    {"trim", IDC_CONV_TRIM},
    {"invert", IDC_CONV_INVERT},
    {"serpentine", IDC_CONV_SERPENTINE},
};
const std::map<std::string, int> kNumberBoxes = {
    {"gamma", IDC_CONV_GAMMA_VALUE},
    {"contrast", IDC_CONV_CONTRAST_VALUE},
    {"brightness", IDC_CONV_BRIGHTNESS_VALUE},
};

// Uses one control of the converter, named by its word (and value).
void Use(HWND converter, const std::string& control) {
  Context note(control);
  const std::size_t space = control.find(' ');
  const std::string word = control.substr(0, space);
  const std::string value = space == std::string::npos ? "" : control.substr(space + 1);
  if (kButtons.count(word)) {
    Send(GetDlgItem(converter, kButtons.at(word)), BM_CLICK);
  } else if (word == "method" && kMethodText.count(value)) {
    HWND combo = GetDlgItem(converter, IDC_CONV_METHOD);
    Send(combo, CB_SETCURSEL,
         static_cast<WPARAM>(kMethodText.at(value) - IDS_CONV_METHOD_THRESHOLD));
    Send(converter, WM_COMMAND, MAKEWPARAM(IDC_CONV_METHOD, CBN_SELCHANGE),
         reinterpret_cast<LPARAM>(combo));
  } else if (word == "level") {
    if (Send(GetDlgItem(converter, IDC_CONV_AUTO), BM_GETCHECK) == BST_CHECKED)
      Send(GetDlgItem(converter, IDC_CONV_AUTO), BM_CLICK);
    const int level = std::stoi(value);
    HWND bar = GetDlgItem(converter, IDC_CONV_LEVEL);
    Send(bar, TBM_SETPOS, TRUE, level);
    Send(converter, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, level), reinterpret_cast<LPARAM>(bar));
  } else if (kNumberBoxes.count(word)) {
    HWND box = GetDlgItem(converter, kNumberBoxes.at(word));
    Send(box, EM_SETSEL, 0, -1);
    TypeInto(box, W(value));
    CHECK_EQ(TextOf(box), W(value));
  } else {
    Fail(__FILE__, __LINE__, "no such control");
    throw CaseAborted{};
  }
}

void ConvertThroughControls(const std::string& saved, const std::string& picture,
                            const std::vector<std::string>& controls) {
  Program program;
  REQUIRE(program.Start(g_exe, g_work));
  REQUIRE(program.ChooseFile(IDC_CONVERT, kOpenTitle, W(picture)));
  HWND converter = program.WaitForDialog(kConverter);
  REQUIRE(converter != nullptr);
  for (const std::string& control : controls) Use(converter, control);
  Click(GetDlgItem(converter, IDOK));
  HWND save = program.WaitForDialog(kSaveTitle);
  REQUIRE(save != nullptr);
  HWND nameBox = FindDescendant(save, kFileNameBox, L"Edit");
  REQUIRE(nameBox != nullptr);
  Send(nameBox, EM_SETSEL, 0, -1);
  TypeInto(nameBox, W(saved));
  REQUIRE(program.CloseWith(save, IDOK));
  CHECK(WaitUntil([&] { return !IsWindow(converter); }));
  CHECK(GetFileAttributesW(W(saved).c_str()) != INVALID_FILE_ATTRIBUTES);
}

// One case a line of cases.txt.
void RegisterCases() {
  FILE* file = _wfopen((g_work + L"\\cases.txt").c_str(), L"rb");
  if (!file) {
    AddCase("cases.txt", [] { Fail(__FILE__, __LINE__, "WORK_DIR\\cases.txt cannot be read"); });
    return;
  }
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() < 2) continue;
    const std::vector<std::string> controls(fields.begin() + 2, fields.end());
    std::string name = fields[1].substr(fields[1].find_last_of('\\') + 1);
    for (const std::string& control : controls) name += ", " + control;
    AddCase(name, [=] { ConvertThroughControls(fields[0], fields[1], controls); });
  }
}

}  // namespace

int main() {
  return wt::SuiteMain("emblemix_dialog_controls EMBLEMIX_EXE WORK_DIR",
                       [](const std::wstring& exe, const std::wstring& work) {
                         g_exe = exe;
                         g_work = work;
                         RegisterCases();
                       });
}
