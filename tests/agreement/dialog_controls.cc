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
// "gamma X", "contrast N", "brightness N" (typed into the number's box);
// "caption TEXT" (typed into "Подпись", "\\n" a new line), "touch X Y" (a
// click on dot (X, Y) of the result view), "drag X1 Y1 X2 Y2" (the button
// pressed on the first dot, moved over the dot halfway and onto the second,
// released there) and "undo-all" ("Отменить" pressed until it is disabled,
// which must be the opened state).
//
// A first word "dpi N" starts Emblemix.exe at N DPI.
//
// A line "font PATH" writes instead the bytes of the font the system gives
// for the converter's caption face (Arial, TrueType outlines only) to PATH,
// so that the table can find that file and hand it to the CLI.
//
// Usage: emblemix_dialog_controls.exe EMBLEMIX_EXE WORK_DIR
// Prints one line per case and "N passed, M failed".
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "res/resource.h"
#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "ui/logo_font.h"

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

// The DPI that Emblemix.exe started from now on sees (Wine reads
// HKCU\Control Panel\Desktop LogPixels as a program starts), until it goes.
class DpiSetting {
 public:
  explicit DpiSetting(DWORD dpi) {
    DWORD size = sizeof old_;
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &old_, &size) ==
           ERROR_SUCCESS;
    set_ = RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &dpi, sizeof dpi) ==
           ERROR_SUCCESS;
  }
  ~DpiSetting() {
    if (had_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &old_, sizeof old_);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
    }
  }
  DpiSetting(const DpiSetting&) = delete;
  DpiSetting& operator=(const DpiSetting&) = delete;
  bool set() const { return set_; }

 private:
  static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
  static constexpr const wchar_t* kValue = L"LogPixels";
  DWORD old_ = 0;
  bool had_ = false;
  bool set_ = false;
};

// The mouse on dot (x, y) of the result view, in the converter's client
// coordinates (the view lets the mouse through to the dialog): the middle
// of the dot's square. The view is 128 dots of a side inside a frame of one
// pixel, so its client width gives the dot's size at any DPI.
LPARAM DotPoint(HWND converter, int x, int y) {
  HWND view = GetDlgItem(converter, IDC_CONV_RESULT);
  RECT client{};
  GetClientRect(view, &client);
  const int zoom = (client.right - 2) / 128;
  CHECK(zoom >= 2);
  POINT at{1 + x * zoom + zoom / 2, 1 + y * zoom + zoom / 2};
  MapWindowPoints(view, converter, &at, 1);
  return MAKELPARAM(at.x, at.y);
}

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  std::istringstream in(text);
  for (int n; in >> n;) numbers.push_back(n);
  return numbers;
}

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
  } else if (word == "caption") {
    // A new line is the Enter key in the multi-line box.
    std::wstring typed = W(value);
    for (std::size_t at; (at = typed.find(L"\\n")) != std::wstring::npos;)
      typed.replace(at, 2, L"\r");
    HWND box = GetDlgItem(converter, IDC_CONV_CAPTION);
    TypeInto(box, typed);
    std::wstring shown = typed;
    for (std::size_t at = 0; (at = shown.find(L'\r', at)) != std::wstring::npos; at += 2)
      shown.insert(at + 1, L"\n");
    CHECK_EQ(TextOf(box), shown);
  } else if (word == "touch" || word == "drag") {
    const std::vector<int> n = Numbers(value);
    REQUIRE(n.size() == (word == "touch" ? 2u : 4u));
    Send(converter, WM_LBUTTONDOWN, MK_LBUTTON, DotPoint(converter, n[0], n[1]));
    if (word == "drag") {
      Send(converter, WM_MOUSEMOVE, MK_LBUTTON,
           DotPoint(converter, (n[0] + n[2]) / 2, (n[1] + n[3]) / 2));
      Send(converter, WM_MOUSEMOVE, MK_LBUTTON, DotPoint(converter, n[2], n[3]));
    }
    const int last = word == "drag" ? 2 : 0;
    Send(converter, WM_LBUTTONUP, 0, DotPoint(converter, n[last], n[last + 1]));
  } else if (word == "undo-all") {
    HWND undo = GetDlgItem(converter, IDC_CONV_UNDO);
    for (int presses = 0; IsWindowEnabled(undo) && presses < 1000; ++presses) Send(undo, BM_CLICK);
    CHECK(!IsWindowEnabled(undo));
  } else {
    Fail(__FILE__, __LINE__, "no such control");
    throw CaseAborted{};
  }
}

void ConvertThroughControls(const std::string& saved, const std::string& picture,
                            std::vector<std::string> controls) {
  std::unique_ptr<DpiSetting> dpi;
  if (!controls.empty() && controls[0].rfind("dpi ", 0) == 0) {
    dpi = std::make_unique<DpiSetting>(static_cast<DWORD>(std::stoi(controls[0].substr(4))));
    REQUIRE(dpi->set());
    controls.erase(controls.begin());
  }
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

// The bytes the system gives for the caption's face, as the converter asks
// for them: the whole collection when the face is in one, else the file.
void WriteCaptionFont(const std::string& path) {
  const std::vector<std::uint8_t> bytes = FontFileBytes(DefaultLogoFont());
  REQUIRE(!bytes.empty());
  FILE* file = _wfopen(W(path).c_str(), L"wb");
  REQUIRE(file != nullptr);
  CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  CHECK(std::fclose(file) == 0);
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
    if (fields[0] == "font") {
      AddCase("the caption's font", [=] { WriteCaptionFont(fields[1]); });
      continue;
    }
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
