// Every screen of Emblemix.exe as a person sees it, at 96, 144 and 192 DPI:
// the main dialog fresh, with a firmware and a fitting picture, with a
// picture that does not fit and with the warning of an inverted palette;
// a message box and the About box over it; the converter on a PNG and on a
// JPEG; the text logo dialog with text typed. Each is checked by the rules
// of layout_check.h and left as a screenshot (WORK_DIR\screens\NAME-DPI).
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/wine/check.h"
#include "tests/wine/layout_check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"
#include "tools/sample_files.h"

namespace wt {
namespace {

const std::wstring kConverter = L"Преобразование рисунка";
const std::wstring kTextLogo = L"Логотип из текста";
const std::wstring kAbout = L"About Emblemix";

// The controls of the converter that show a picture and its options, and
// those that make a logo from text: neither window shows the other's.
const std::vector<int> kPictureControls = {
    IDC_CONV_SOURCE,        IDC_CONV_PLACEMENT_GROUP,  IDC_CONV_FIT,
    IDC_CONV_FILL,          IDC_CONV_CENTER,           IDC_CONV_METHOD_GROUP,
    IDC_CONV_METHOD,        IDC_CONV_SERPENTINE,       IDC_CONV_LEVEL_LABEL,
    IDC_CONV_LEVEL,         IDC_CONV_LEVEL_VALUE,      IDC_CONV_AUTO,
    IDC_CONV_INVERT,

    IDC_CONV_ROTATE,        IDC_CONV_MIRROR_LR,        IDC_CONV_MIRROR_TB,
    IDC_CONV_TRIM,          IDC_CONV_TONE_GROUP,       IDC_CONV_BRIGHTNESS_LABEL,
    IDC_CONV_BRIGHTNESS,    IDC_CONV_BRIGHTNESS_VALUE, IDC_CONV_CONTRAST_LABEL,
    IDC_CONV_CONTRAST,      IDC_CONV_CONTRAST_VALUE,   IDC_CONV_GAMMA_LABEL,
    IDC_CONV_GAMMA,         IDC_CONV_GAMMA_VALUE,      IDC_CONV_BLACK_WARNING,

    IDC_CONV_CAPTION_LABEL, IDC_CONV_CAPTION,          IDC_CONV_CAPTION_PROBLEM,
    IDC_CONV_PASTE,         IDC_CONV_OPEN_RECIPE,      IDC_CONV_UNDO,
    IDC_CONV_REDO,          IDC_CONV_RESET_TOUCHES};
const std::vector<int> kTextControls = {IDC_CONV_TEXT,        IDC_CONV_TEXT_PROBLEM, IDC_CONV_FONT,
                                        IDC_CONV_FONT_NAME,   IDC_CONV_ALIGN_GROUP,  IDC_CONV_LEFT,
                                        IDC_CONV_CENTRED,     IDC_CONV_RIGHT,        IDC_CONV_BOLD,
                                        IDC_CONV_FRAME_LABEL, IDC_CONV_FRAME};

std::string Picture(const std::string& name) { return g_workUtf8 + "\\pictures\\" + name; }

// The folder of the screens' files, short as a technician's would be, so
// that the path boxes show whole paths: C:\scales, made anew.
std::string ScreenFolder() {
  const std::string folder = "C:\\scales";
  SHFILEOPSTRUCTW remove{};
  const std::wstring from = W(folder) + L'\0';
  remove.wFunc = FO_DELETE;
  remove.pFrom = from.c_str();
  remove.fFlags = FOF_NO_UI;
  SHFileOperationW(&remove);
  REQUIRE(CreateDirectoryW(W(folder).c_str(), nullptr));
  return folder;
}

// Starts the program in `folder`, nothing chosen.
void StartAt(Program& program, const std::string& folder) {
  REQUIRE(program.Start(g_exe, W(folder)));
}

// `name` of the test pictures copied into `folder`; its path there.
std::string CopyPicture(const std::string& folder, const std::string& name) {
  const std::string path = folder + "\\" + name;
  emblemix::WriteFileBytes(path, emblemix::ReadFileBytes(Picture(name)));
  return path;
}

// Whether the text the owner-drawn picture `picture` shows in its middle
// keeps inside its frame: the column just inside each side of the frame
// holds the window colour alone.
bool TextInsideFrame(HWND picture) {
  const ScreenPixels shot = CaptureWindow(picture);
  if (shot.width < 4 || shot.height < 4) return false;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const std::uint32_t background =
      GetRValue(window) << 16 | GetGValue(window) << 8 | GetBValue(window);
  for (int y = 1; y + 1 < shot.height; ++y) {
    if (shot.At(1, y) != background || shot.At(shot.width - 2, y) != background) return false;
  }
  return true;
}

// The main dialog in its four states, a message box and the About box.
void MainScreens(int dpi) {
  LogPixelsSetting setting(static_cast<DWORD>(dpi));
  REQUIRE(setting.set());
  const std::string folder = ScreenFolder();
  Program program;
  StartAt(program, folder);
  CheckScreen(program, program.dialog(), "main-fresh", dpi, {IDC_POLARITY_WARNING});
  // Chosen as a person chooses them (the dialog active again afterwards).
  emblemix::WriteFileBytes(folder + "\\demo.dat", emblemix::MakeDemoFirmware());
  emblemix::WriteFileBytes(folder + "\\logo.bmp", emblemix::MakeDemoLogo());
  REQUIRE(program.ChooseFile(IDC_BROWSE_FIRMWARE, kFirmwareChooser, W(folder + "\\demo.dat")));
  ChoosePicture(program, folder + "\\logo.bmp", true);
  CheckScreen(program, program.dialog(), "main-chosen", dpi, {IDC_POLARITY_WARNING});

  ChoosePicture(program, CopyPicture(folder, "emblem.png"), false);
  CheckScreen(program, program.dialog(), "main-unfit", dpi, {IDC_POLARITY_WARNING});
  {
    Context note("\"Рисунок не подходит\" inside its picture");
    CHECK(TextInsideFrame(program.Item(IDC_WRITE_PREVIEW)));
  }
  Click(program.Item(IDOK));
  const HWND box = program.WaitForMessageBox();
  CheckScreen(program, box, "message-box", dpi);
  if (box) REQUIRE(program.CloseWith(box, IDOK));

  // The ring with its palette the other way round (entries swapped, every
  // bit flipped).
  emblemix::Bytes bmp = emblemix::MakeLogoBmp(kRing);
  std::swap_ranges(bmp.begin() + 54, bmp.begin() + 58, bmp.begin() + 58);
  for (std::size_t i = 62; i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(~bmp[i]);
  emblemix::WriteFileBytes(folder + "\\inverted.bmp", bmp);
  ChoosePicture(program, folder + "\\inverted.bmp", true);
  CHECK(WaitUntil([&] { return IsWindowVisible(program.Item(IDC_POLARITY_WARNING)) != FALSE; }));
  CheckScreen(program, program.dialog(), "main-polarity", dpi);

  PostMessageW(program.dialog(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  const HWND about = program.WaitForDialog(kAbout);
  CheckScreen(program, about, "about", dpi);
  if (about) REQUIRE(program.CloseWith(about, IDOK));
}

// The converter on a PNG and on a JPEG, opened on the chosen unfit picture.
void ConverterScreens(int dpi) {
  LogPixelsSetting setting(static_cast<DWORD>(dpi));
  REQUIRE(setting.set());
  Program program;
  const std::string folder = ScreenFolder();
  StartAt(program, folder);
  for (const char* name : {"emblem.png", "photo-1280.jpg"}) {
    ChoosePicture(program, CopyPicture(folder, name), false);
    Click(program.Item(IDC_CONVERT));
    const HWND converter = program.WaitForDialog(kConverter);
    REQUIRE(converter != nullptr);
    if (std::string(name).ends_with(".png")) {
      // A caption of two lines, and a dot of the ring touched (the mouse
      // goes through the view to the dialog): undo and "Сбросить правки"
      // enabled.
      TypeInto(GetDlgItem(converter, IDC_CONV_CAPTION), L"Ромашка\r№ 12");
      RECT view;
      GetWindowRect(GetDlgItem(converter, IDC_CONV_RESULT), &view);
      POINT at{(view.left + view.right) / 2, view.top + (view.bottom - view.top) / 5};
      ScreenToClient(converter, &at);
      Send(converter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
      Send(converter, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    } else {
      // The photo turned a quarter: the source view stands as the logo's picture.
      Send(GetDlgItem(converter, IDC_CONV_ROTATE), BM_CLICK);
    }
    Send(converter, WM_NULL);
    CheckScreen(program, converter,
                std::string(name).ends_with(".png") ? "converter-png" : "converter-jpeg", dpi,
                kTextControls);
    if (std::string(name).ends_with(".png")) {
      // The save dialog's offer of the recipe: our check box in its own
      // strip checked, the whole dialog shot as it is.
      Click(GetDlgItem(converter, IDOK));
      const HWND save = program.WaitForDialog(L"Сохранить логотип");
      REQUIRE(save != nullptr);
      const HWND offer = FindDescendant(save, IDC_SAVE_OPTION, L"Button");
      REQUIRE(offer != nullptr);
      CheckScreen(program, GetParent(offer), "converter-save-offer", dpi, {});
      CHECK(SaveWindowScreenshot(
          save, g_work + L"\\screens\\converter-save-" + std::to_wstring(dpi) + L".bmp"));
      REQUIRE(program.CloseWith(save, IDCANCEL));
    }
    REQUIRE(program.CloseWith(converter, IDCANCEL));
  }
}

// The text logo dialog in DejaVu Sans, bold, with two lines typed.
void TextLogoScreen(int dpi) {
  LogPixelsSetting setting(static_cast<DWORD>(dpi));
  REQUIRE(setting.set());
  Program program;
  StartAt(program, ScreenFolder());
  Click(program.Item(IDC_TEXT_LOGO));
  const HWND dialog = program.WaitForDialog(kTextLogo);
  REQUIRE(dialog != nullptr);
  REQUIRE(ChooseFace(program, dialog, L"DejaVu Sans"));
  Send(GetDlgItem(dialog, IDC_CONV_BOLD), BM_CLICK);
  TypeInto(GetDlgItem(dialog, IDC_CONV_TEXT), L"Ромашка\r№ 12");
  CheckScreen(program, dialog, "text-logo", dpi, kPictureControls);
  REQUIRE(program.CloseWith(dialog, IDCANCEL));
}

}  // namespace

void RegisterLayoutCases() {
  for (int dpi : {96, 144, 192}) {
    const std::string at = Numbered(" at ", dpi) + " DPI";
    AddCase("layout/main dialog, message box and About box" + at, [dpi] { MainScreens(dpi); });
    AddCase("layout/converter on a PNG and a JPEG" + at, [dpi] { ConverterScreens(dpi); });
    AddCase("layout/text logo dialog" + at, [dpi] { TextLogoScreen(dpi); });
  }
}

}  // namespace wt
