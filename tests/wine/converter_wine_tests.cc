// The Wine tests of the converter dialog: opened from the preview pane (with
// the open-file dialog, or straight from a chosen picture that does not
// fit), its result redrawn as the threshold, the method and "Обратить"
// change (read from the screen), turns, mirrors, trim, tone and the other
// ways to two levels against emblemix-cli.exe convert with the same options
// (the black-area warning with them), "Сохранить..." writing the expected logo
// and choosing it, pictures it refuses, and (for bench/wine_bench.sh only)
// the figures of a redraw and of opening a 12-megapixel JPEG. The text
// logo dialog: typed text, a font chosen through the system's font chooser, the
// refusal of a text too long, and the logo saved and chosen, against the
// dots of emblemix-cli.exe text with the same font file. A large photo in
// each placement against the dots of emblemix-cli.exe convert.
//
// The pictures come from tests/data/make_pictures.sh, which run_wine_tests.sh
// runs into WORK_DIR\pictures before the driver starts, with photo-12mp.jpg;
// it also puts DejaVu Sans into WORK_DIR\fonts and the prefix's Fonts folder.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "base/utf.h"
#include "engine/logo_slots.h"
#include "res/resource.h"
#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/stopwatch.h"
#include "tests/wine/suite.h"
#include "tools/sample_files.h"
#include "ui/logo_font.h"

namespace wt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The open and save dialogs' own controls (not ids of res/resource.h).
constexpr int kFilterCombo = 0x470;
constexpr int kFileNameBox = 0x47C;

const std::wstring kConverter = L"Преобразование рисунка";
const std::wstring kOpenTitle = L"Выбор рисунка для преобразования";
const std::wstring kSaveTitle = L"Сохранить логотип";
const std::wstring kTextConverter = L"Логотип из текста";
// The font chooser's face list (cmb1 of the system's template).
constexpr int kFaceList = 0x470;

std::string Picture(const std::string& name) { return g_workUtf8 + "\\pictures\\" + name; }

// The pixels of a dot's side in the result view of `dialog` (its frame
// holds 128 of them each way); 0 when the view is not that.
int ResultZoom(HWND dialog) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, IDC_CONV_RESULT), &r);
  const int side = r.right - r.left - 2;
  return side == r.bottom - r.top - 2 && side % 128 == 0 ? side / 128 : 0;
}

// The result view's pixels inside its frame as dots: 128 x 128, true where
// all the zoom x zoom pixels of a dot are black; empty when the view is not
// that.
std::vector<bool> ResultDots(HWND dialog) {
  const int zoom = ResultZoom(dialog);
  const ScreenPixels shot = CaptureWindow(GetDlgItem(dialog, IDC_CONV_RESULT));
  if (zoom == 0 || shot.width != 128 * zoom + 2) return {};
  std::vector<bool> dots(128 * 128);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      bool black = true;
      for (int dy = 0; dy < zoom; ++dy) {
        for (int dx = 0; dx < zoom; ++dx)
          black = black && shot.At(1 + zoom * x + dx, 1 + zoom * y + dy) == 0;
      }
      dots[static_cast<std::size_t>(y) * 128 + x] = black;
    }
  }
  return dots;
}

// Dots black in the columns [0, blackColumns), white in the rest.
std::vector<bool> LeftColumnsBlack(int blackColumns) {
  std::vector<bool> dots(128 * 128);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < blackColumns; ++x) dots[static_cast<std::size_t>(y) * 128 + x] = true;
  }
  return dots;
}

// Waits until the result view shows `expected`; the screen follows a
// repaint with a short delay under Wine.
bool ResultShows(HWND dialog, const std::vector<bool>& expected) {
  return WaitUntil([&] { return ResultDots(dialog) == expected; }, 3000);
}

// The mouse on dot (x, y) of the result view, in the converter's client
// coordinates (the view lets the mouse through to the dialog): the middle
// of the dot's square.
LPARAM DotPoint(HWND converter, int x, int y) {
  RECT view;
  GetWindowRect(GetDlgItem(converter, IDC_CONV_RESULT), &view);
  const int zoom = ResultZoom(converter);
  POINT at{view.left + 1 + x * zoom + zoom / 2, view.top + 1 + y * zoom + zoom / 2};
  ScreenToClient(converter, &at);
  return MAKELPARAM(at.x, at.y);
}

struct Dot {
  int x;
  int y;
};

// A stroke of the left button over the result: pressed on the first dot,
// moved to each other (skipping the dots between), released on the last.
// With one dot, a click.
void Stroke(HWND converter, std::initializer_list<Dot> dots) {
  const Dot* first = dots.begin();
  Send(converter, WM_LBUTTONDOWN, MK_LBUTTON, DotPoint(converter, first->x, first->y));
  for (const Dot* d = first + 1; d != dots.end(); ++d)
    Send(converter, WM_MOUSEMOVE, MK_LBUTTON, DotPoint(converter, d->x, d->y));
  const Dot& last = *(dots.end() - 1);
  Send(converter, WM_LBUTTONUP, 0, DotPoint(converter, last.x, last.y));
}

// The track bar moved as a person moves it: the new position, then the
// notification the dialog acts on.
void MoveLevel(HWND dialog, int level) {
  HWND bar = GetDlgItem(dialog, IDC_CONV_LEVEL);
  Send(bar, TBM_SETPOS, TRUE, level);
  Send(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, level), reinterpret_cast<LPARAM>(bar));
}

// A track bar moved as a person moves it.
void MoveBar(HWND dialog, int id, int position) {
  HWND bar = GetDlgItem(dialog, id);
  Send(bar, TBM_SETPOS, TRUE, position);
  Send(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(bar));
}

// The way to two levels chosen in the combo box (numbered as the dialog
// lists them: threshold, Floyd–Steinberg, Atkinson, Bayer 2, 4, 8,
// Jarvis–Judice–Ninke, Stucki, Sierra).
void SelectMethod(HWND dialog, int index) {
  HWND combo = GetDlgItem(dialog, IDC_CONV_METHOD);
  Send(combo, CB_SETCURSEL, static_cast<WPARAM>(index));
  Send(dialog, WM_COMMAND, MAKEWPARAM(IDC_CONV_METHOD, CBN_SELCHANGE),
       reinterpret_cast<LPARAM>(combo));
}

// A number typed over the whole text of an edit box.
void TypeOver(HWND dialog, int id, const std::wstring& text) {
  HWND edit = GetDlgItem(dialog, id);
  Send(edit, EM_SETSEL, 0, -1);
  TypeInto(edit, text);
}

// A button clicked and handled before this returns.
void ClickNow(HWND button) { Send(button, BM_CLICK); }

bool Checked(HWND dialog, int id) {
  return Send(GetDlgItem(dialog, id), BM_GETCHECK) == BST_CHECKED;
}

// Presses "Преобразовать рисунок..." over an unfit picture and waits for the
// converter; no open-file dialog comes in between.
HWND OpenConverterFromUnfit(Program& program) {
  Click(program.Item(IDC_CONVERT));
  HWND converter = program.WaitForDialog(kConverter);
  CHECK(program.WaitForDialog(kOpenTitle, 0) == nullptr);
  return converter;
}

// The program started with `source` (an unfit picture) chosen, and its
// converter open on it.
HWND OpenConverterOn(Program& program, const std::string& source) {
  StartProgram(program);
  ChoosePicture(program, source, false);
  return OpenConverterFromUnfit(program);
}

// ---------------------------------------------------------------------------

// From the pane's button through the open-file dialog; the result follows
// the threshold (Авто first, then the track bar), the method and
// "Обратить"; "Отмена" writes nothing and keeps the chosen picture.
void OpenedFromPaneAndRedrawn() {
  const std::string folder = CaseFolder("converter-open");
  const std::string source = folder + "\\two-levels.png";
  emblemix::WriteFileBytes(source, emblemix::ReadFileBytes(Picture("two-levels.png")));
  Program program;
  StartProgram(program);
  Click(program.Item(IDC_CONVERT));
  HWND chooser = program.WaitForDialog(kOpenTitle);
  REQUIRE(chooser != nullptr);
  CHECK_EQ(TextOf(FindDescendant(chooser, kFilterCombo, L"ComboBox")),
           std::wstring(L"Рисунки ( *.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff )"));
  HWND nameBox = FindDescendant(chooser, kFileNameBox, L"Edit");
  REQUIRE(nameBox != nullptr);
  TypeInto(nameBox, W(source));
  REQUIRE(program.CloseWith(chooser, IDOK));
  HWND converter = program.WaitForDialog(kConverter);
  REQUIRE(converter != nullptr);
  CHECK_EQ(GetWindow(converter, GW_OWNER), program.dialog());

  // Left half grey 60, right half grey 200: Авто splits them.
  {
    Context note("Авто");
    CHECK(Checked(converter, IDC_CONV_AUTO));
    CHECK(Checked(converter, IDC_CONV_FIT));
    CHECK_EQ(Send(GetDlgItem(converter, IDC_CONV_METHOD), CB_GETCURSEL), LRESULT{0});
    CHECK(!IsWindowEnabled(GetDlgItem(converter, IDC_CONV_LEVEL)));
    const int otsu = static_cast<int>(Send(GetDlgItem(converter, IDC_CONV_LEVEL), TBM_GETPOS));
    CHECK(otsu > 60 && otsu <= 200);
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_LEVEL_VALUE)), std::to_wstring(otsu));
    CHECK(ResultShows(converter, LeftColumnsBlack(64)));
    CHECK(SaveWindowScreenshot(converter, g_work + L"\\dialog-converter.bmp"));
  }
  {
    Context note("the track bar");
    ClickNow(GetDlgItem(converter, IDC_CONV_AUTO));
    CHECK(IsWindowEnabled(GetDlgItem(converter, IDC_CONV_LEVEL)));
    MoveLevel(converter, 250);
    CHECK(ResultShows(converter, LeftColumnsBlack(128)));
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_LEVEL_VALUE)), std::wstring(L"250"));
    MoveLevel(converter, 30);
    CHECK(ResultShows(converter, LeftColumnsBlack(0)));
  }
  {
    Context note("Обратить");
    ClickNow(GetDlgItem(converter, IDC_CONV_INVERT));
    CHECK(ResultShows(converter, LeftColumnsBlack(128)));
    ClickNow(GetDlgItem(converter, IDC_CONV_INVERT));
    CHECK(ResultShows(converter, LeftColumnsBlack(0)));
  }
  {
    Context note("error diffusion");
    SelectMethod(converter, 1);
    CHECK(!IsWindowEnabled(GetDlgItem(converter, IDC_CONV_LEVEL)));
    CHECK(!IsWindowEnabled(GetDlgItem(converter, IDC_CONV_AUTO)));
    // Grey 60 is about 3/4 black, grey 200 about 1/4: both halves dithered.
    CHECK(WaitUntil(
        [&] {
          const std::vector<bool> dots = ResultDots(converter);
          std::size_t left = 0, right = 0;
          for (std::size_t i = 0; i < dots.size(); ++i) (i % 128 < 64 ? left : right) += dots[i];
          return left > 5000 && left < 7300 && right > 1000 && right < 3000;
        },
        3000));
  }
  {
    Context note("Отмена");
    REQUIRE(program.CloseWith(converter, IDCANCEL));
    CHECK(!Exists(folder + "\\two-levels-128.bmp"));
    CHECK_EQ(program.Text(IDC_PICTURE_PATH), std::wstring());
    CHECK(program.OtherDialogs().empty());
  }
}

// A chosen picture that does not fit: the button under it opens the
// converter on that file; "Сохранить..." suggests NAME-128.bmp in the
// source's folder, writes the logo (the half-black picture fitted: the left
// 64 columns) and makes it the chosen picture, which then fits.
void SaveWritesAndChooses() {
  const std::string folder = CaseFolder("converter-save");
  const std::string source = folder + "\\half.jpg";
  emblemix::WriteFileBytes(source, emblemix::ReadFileBytes(Picture("half-colour.jpg")));
  Program program;
  StartProgram(program);
  RECT home;
  GetWindowRect(program.Item(IDC_CONVERT), &home);
  ChoosePicture(program, source, false);
  HWND converter = OpenConverterFromUnfit(program);
  REQUIRE(converter != nullptr);
  CHECK(ResultShows(converter, LeftColumnsBlack(64)));

  Click(GetDlgItem(converter, IDOK));
  HWND save = program.WaitForDialog(kSaveTitle);
  REQUIRE(save != nullptr);
  CHECK_EQ(GetWindow(save, GW_OWNER), converter);
  CHECK_EQ(TextOf(FindDescendant(save, kFilterCombo, L"ComboBox")),
           std::wstring(L"Файлы рисунков ( *.bmp )"));
  const std::wstring shown = TextOf(FindDescendant(save, kFileNameBox, L"Edit"));
  CHECK(shown.ends_with(L"half-128.bmp"));
  REQUIRE(program.CloseWith(save, IDOK));
  CHECK(WaitUntil([&] { return !IsWindow(converter); }));

  const std::string written = folder + "\\half-128.bmp";
  REQUIRE(Exists(written));
  emblemix::LogoSlotImage dots{};
  for (std::size_t row = 0; row < 128; ++row) {
    for (std::size_t b = 0; b < 8; ++b) dots[row * 16 + b] = 0xFF;
  }
  const emblemix::LogoPictureBytes expected = emblemix::MakeLogoPicture(dots);
  const Bytes bytes = emblemix::ReadFileBytes(written);
  CHECK_EQ(bytes.size(), expected.size());
  CHECK(bytes == Bytes(expected.begin(), expected.end()));
  CHECK_EQ(program.Text(IDC_PICTURE_PATH), W(written));
  // The pane takes the logo: the button goes back under the number.
  RECT now;
  CHECK(WaitUntil([&] {
    GetWindowRect(program.Item(IDC_CONVERT), &now);
    return EqualRect(&now, &home);
  }));
}

// Pictures the converter cannot take: the reason in a box, no converter,
// nothing chosen anew.
struct RefusedRow {
  const char* name;
  const char* file;
  std::wstring text;
};

const RefusedRow kRefusedRows[] = {
    {"text file", "text.png", L"Файл не является рисунком, который можно прочитать"},
    {"empty file", "empty.png", L"Файл не является рисунком, который можно прочитать"},
    {"cut PNG", "cut.png", L"Файл рисунка повреждён или обрезан"},
    {"cut JPEG", "cut.jpg", L"Файл рисунка повреждён или обрезан"},
    {"PNG of 100000 x 100000", "huge.png",
     L"Рисунок слишком большой: 100000 x 100000 точек (не больше 100 мегапикселей и 30000 точек "
     L"по стороне)"},
    {"30001 x 1", "wide.bmp",
     L"Рисунок слишком большой: 30001 x 1 точек (не больше 100 мегапикселей и 30000 точек по "
     L"стороне)"},
    {"BMP holding a PNG", "png-inside.bmp", L"Рисунок такого вида не читается"},
};

// A complete 24-bit BMP of 30001 x 1 white pixels: one side too long.
Bytes WideBmp() {
  const std::uint32_t row = (30001 * 3 + 3) & ~3u;
  Bytes bmp(54 + row, 0xFF);
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, static_cast<std::uint32_t>(bmp.size()), 4);
  put(6, 0, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 30001, 4);
  put(22, 1, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(30, 0, 4);
  put(34, row, 4);
  for (int i = 38; i < 54; ++i) bmp[static_cast<std::size_t>(i)] = 0;
  return bmp;
}

// A BMP whose pixels are a PNG file (compression 5): valid, of a kind that
// is not read.
Bytes PngInsideBmp() {
  const Bytes png = emblemix::ReadFileBytes(Picture("half-rgb.png"));
  Bytes bmp(54 + png.size(), 0);
  std::copy(png.begin(), png.end(), bmp.begin() + 54);
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, static_cast<std::uint32_t>(bmp.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 256, 4);
  put(22, 256, 4);
  put(26, 1, 2);
  put(30, 5, 4);
  put(34, static_cast<std::uint32_t>(png.size()), 4);
  return bmp;
}

void RefusedCase(const RefusedRow& row) {
  const std::string folder = CaseFolder(std::string("converter-refused-") + row.file);
  const std::string source = folder + "\\" + row.file;
  const std::string file = row.file;
  emblemix::WriteFileBytes(source, file == "wide.bmp" ? WideBmp()
                                   : file == "png-inside.bmp"
                                       ? PngInsideBmp()
                                       : emblemix::ReadFileBytes(Picture(row.file)));
  Program program;
  StartProgram(program);
  ChoosePicture(program, source, false);
  Click(program.Item(IDC_CONVERT));
  HWND box = program.WaitForMessageBox();
  REQUIRE(box != nullptr);
  CHECK_EQ(program.ReadMessageBox(box).text, row.text);
  CHECK(SaveWindowScreenshot(box, g_work + L"\\dialog-refused-" + W(file) + L".bmp"));
  REQUIRE(program.CloseWith(box, IDOK));
  CHECK(program.WaitForDialog(kConverter, 0) == nullptr);
  CHECK_EQ(program.Text(IDC_PICTURE_PATH), W(source));
}

// The figures: a 12-megapixel JPEG from the button to the open converter
// (five times), and redraws after a track-bar move, a placement change and
// "Обратить", a brightness move, a turn and a change of method, a dot touched, a drag onto
// the next dot and a step undone, each the round trip of the messages that cause it (the
// dialog repaints the result before it answers). Printed, not judged.
void Timings() {
  const std::string source = Picture("photo-12mp.jpg");
  REQUIRE(Exists(source));
  Program program;
  StartProgram(program);
  ChoosePicture(program, source, false);
  // Opened five times: one opening's time varies by tens of milliseconds.
  std::vector<double> opens;
  HWND converter = nullptr;
  for (int i = 0; i < 5; ++i) {
    if (converter != nullptr) REQUIRE(program.CloseWith(converter, IDCANCEL));
    converter = nullptr;
    // The main window answers again once the last converter is gone.
    SendMessageW(program.Item(IDC_CONVERT), WM_NULL, 0, 0);
    const Moment clicked = Now();
    Click(program.Item(IDC_CONVERT));
    REQUIRE(WaitUntil(
        [&] {
          for (HWND window : program.OtherDialogs()) {
            if (TextOf(window) == kConverter) converter = window;
          }
          return converter != nullptr;
        },
        60000));
    opens.push_back(MsBetween(clicked, Now()));
  }
  std::sort(opens.begin(), opens.end());
  std::printf(
      "[ timing ] 12-megapixel JPEG (4000 x 3000): button to open converter: median %.0f ms, "
      "%.0f to %.0f over %zu (goal < 200 ms; 10 ms polling)\n",
      opens[opens.size() / 2], opens.front(), opens.back(), opens.size());

  const auto report = [](const char* what, std::vector<double> ms, int goal = 16) {
    std::sort(ms.begin(), ms.end());
    std::printf("[ timing ] %s: median %.1f ms, max %.1f ms over %zu (goal <= %d ms)\n", what,
                ms[ms.size() / 2], ms.back(), ms.size(), goal);
  };
  ClickNow(GetDlgItem(converter, IDC_CONV_AUTO));
  REQUIRE(IsWindowEnabled(GetDlgItem(converter, IDC_CONV_LEVEL)));
  std::vector<double> level, placement, invert;
  for (int i = 0; i < 30; ++i) {
    const Moment start = Now();
    MoveLevel(converter, 40 + 6 * i);
    level.push_back(MsBetween(start, Now()));
  }
  for (int i = 0; i < 10; ++i) {
    const Moment start = Now();
    ClickNow(GetDlgItem(converter, IDC_CONV_INVERT));
    invert.push_back(MsBetween(start, Now()));
  }
  const int placements[] = {IDC_CONV_FILL, IDC_CONV_CENTER, IDC_CONV_FIT};
  for (int i = 0; i < 9; ++i) {
    const Moment start = Now();
    ClickNow(GetDlgItem(converter, placements[i % 3]));
    placement.push_back(MsBetween(start, Now()));
  }
  std::vector<double> tone, turn, method;
  for (int i = 0; i < 20; ++i) {
    const Moment start = Now();
    MoveBar(converter, IDC_CONV_BRIGHTNESS, -50 + 5 * i);
    tone.push_back(MsBetween(start, Now()));
  }
  for (int i = 0; i < 8; ++i) {
    const Moment start = Now();
    ClickNow(GetDlgItem(converter, IDC_CONV_ROTATE));
    turn.push_back(MsBetween(start, Now()));
  }
  for (int i = 0; i < 9; ++i) {
    const Moment start = Now();
    SelectMethod(converter, (i + 1) % 9);
    method.push_back(MsBetween(start, Now()));
  }
  // Now that every placement is decoded (the centre from all 12 megapixels).
  std::vector<double> turnAll;
  for (int i = 0; i < 8; ++i) {
    const Moment start = Now();
    ClickNow(GetDlgItem(converter, IDC_CONV_ROTATE));
    turnAll.push_back(MsBetween(start, Now()));
  }
  // A dot touched: the press and the release over it, the dot on the screen
  // before the press's send returns; a drag's move onto the next dot.
  std::vector<double> touch, drag, undo;
  for (int i = 0; i < 20; ++i) {
    const LPARAM dot = DotPoint(converter, 10 + i, 40);
    const Moment start = Now();
    Send(converter, WM_LBUTTONDOWN, MK_LBUTTON, dot);
    touch.push_back(MsBetween(start, Now()));
    Send(converter, WM_LBUTTONUP, 0, dot);
  }
  Send(converter, WM_LBUTTONDOWN, MK_LBUTTON, DotPoint(converter, 10, 60));
  for (int i = 1; i <= 40; ++i) {
    const LPARAM dot = DotPoint(converter, 10 + i, 60);
    const Moment start = Now();
    Send(converter, WM_MOUSEMOVE, MK_LBUTTON, dot);
    drag.push_back(MsBetween(start, Now()));
  }
  Send(converter, WM_LBUTTONUP, 0, DotPoint(converter, 50, 60));
  for (int i = 0; i < 10; ++i) {
    const Moment start = Now();
    ClickNow(GetDlgItem(converter, IDC_CONV_UNDO));
    undo.push_back(MsBetween(start, Now()));
  }
  // A caption typed, a key at a time: laid out and the picture placed above it.
  std::vector<double> caption;
  HWND captionBox = GetDlgItem(converter, IDC_CONV_CAPTION);
  for (const wchar_t c : std::wstring(L"Сыр\rи масло")) {
    const Moment start = Now();
    Send(captionBox, WM_CHAR, static_cast<WPARAM>(c), 1);
    caption.push_back(MsBetween(start, Now()));
  }
  report("a touched dot on the screen (press)", touch, 8);
  report("redraw after a key typed in \"Подпись\"", caption);
  report("a drag onto the next dot", drag, 8);
  report("redraw after \"Отменить\" (a dot, then a turn, ...)", undo);
  report("redraw after a track-bar move (threshold)", level);
  report("redraw after a brightness track-bar move", tone);
  report("redraw after \"Повернуть на 90°\" (placed again)", turn);
  report("redraw after a change of method", method);
  report("redraw after \"Повернуть на 90°\" with every placement decoded", turnAll);
  report("redraw after \"Обратить\"", invert);
  report("redraw after a placement change", placement);
  CHECK(Checked(converter, IDC_CONV_FIT));
  REQUIRE(program.CloseWith(converter, IDCANCEL));
}

// Runs emblemix-cli.exe (beside Emblemix.exe) with `args`; its exit code.
DWORD RunCli(const std::vector<std::wstring>& args) {
  const std::wstring cli = g_exe.substr(0, g_exe.find_last_of(L"\\/") + 1) + L"emblemix-cli.exe";
  std::wstring line = L"\"" + cli + L"\"";
  for (const std::wstring& arg : args) line += L" \"" + arg + L"\"";
  return RunAndWait(cli, line, STARTUPINFOW{}, false);
}

// The dots of a 128 x 128 1-bit BMP, true where the palette gives black;
// empty when the file is not one.
std::vector<bool> BmpDots(const Bytes& bmp) {
  if (bmp.size() != 2110 || bmp[0] != 'B' || bmp[1] != 'M') return {};
  const auto word = [&](std::size_t at) {
    return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 |
           static_cast<std::uint32_t>(bmp[at + 3]) << 24;
  };
  const std::uint32_t bits = word(10);
  const bool blackAt[2] = {(word(54) & 0xFFFFFF) == 0, (word(58) & 0xFFFFFF) == 0};
  std::vector<bool> dots(128 * 128);
  for (int y = 0; y < 128; ++y) {
    const std::size_t row = bits + static_cast<std::size_t>(127 - y) * 16;  // bottom row first
    for (int x = 0; x < 128; ++x) {
      dots[static_cast<std::size_t>(y) * 128 + x] = blackAt[(bmp[row + x / 8] >> (7 - x % 8)) & 1];
    }
  }
  return dots;
}

// "Из текста..." opens the text logo dialog; a text too long is refused as the CLI
// words it (under the text, and in a box on "Сохранить..."); typed text in
// DejaVu Sans chosen through the font chooser, bold, in a frame of two
// dots, shows and saves the dots of emblemix-cli.exe text with that font
// file, and the saved logo becomes the chosen picture. Each keystroke's
// redraw is timed ("[ timing ]").
void TextPageMatchesCli() {
  const std::string folder = CaseFolder("converter-text");
  Program program;
  REQUIRE(program.Start(g_exe, W(folder)));
  Click(program.Item(IDC_TEXT_LOGO));
  HWND converter = program.WaitForDialog(kTextConverter);
  REQUIRE(converter != nullptr);
  HWND edit = GetDlgItem(converter, IDC_CONV_TEXT);
  CHECK(IsWindowVisible(edit));
  CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_SOURCE_LABEL)), std::wstring(L"Текст"));
  REQUIRE(ChooseFace(program, converter, L"DejaVu Sans"));
  CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_FONT_NAME)), std::wstring(L"DejaVu Sans"));
  {
    Context note("a text too long");
    TypeInto(edit, L"Торговый дом «Ромашка и партнёры», все товары для дома и сада");
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_TEXT_PROBLEM)),
             std::wstring(L"Текст не помещается в логотип"));
    HWND box = program.RunWatchingForBox([&] { Send(GetDlgItem(converter, IDOK), BM_CLICK); });
    REQUIRE(box != nullptr);
    CHECK_EQ(program.ReadMessageBox(box).text, std::wstring(L"Текст не помещается в логотип"));
    REQUIRE(program.CloseWith(box, IDOK));
    CHECK(program.FinishAction());
    CHECK(program.WaitForDialog(kSaveTitle, 0) == nullptr);
  }
  ClickNow(GetDlgItem(converter, IDC_CONV_BOLD));
  HWND frame = GetDlgItem(converter, IDC_CONV_FRAME);
  Send(frame, CB_SETCURSEL, 2);
  Send(converter, WM_COMMAND, MAKEWPARAM(IDC_CONV_FRAME, CBN_SELCHANGE),
       reinterpret_cast<LPARAM>(frame));
  Send(edit, EM_SETSEL, 0, -1);
  std::vector<double> keystrokes;
  for (const wchar_t c : std::wstring(L"Ромашка\r№ 12")) {
    const Moment start = Now();
    Send(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
    keystrokes.push_back(MsBetween(start, Now()));
  }
  CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_TEXT_PROBLEM)), std::wstring());

  const std::string cliLogo = folder + "\\cli.bmp";
  const DWORD cliCode = RunCli({L"text", L"Ромашка\\n№ 12", W(cliLogo), L"--font",
                                g_work + L"\\fonts\\DejaVuSans.ttf", L"--bold", L"--frame", L"2"});
  CHECK_EQ(cliCode, DWORD{0});
  const Bytes cliBytes = emblemix::ReadFileBytes(cliLogo);
  const std::vector<bool> cliDots = BmpDots(cliBytes);
  REQUIRE(cliDots.size() == 128 * 128);
  CHECK(std::count(cliDots.begin(), cliDots.end(), true) > 500);
  CHECK(ResultShows(converter, cliDots));
  CHECK(SaveWindowScreenshot(converter, g_work + L"\\dialog-converter-text.bmp"));

  const std::string saved = folder + "\\shop.bmp";
  Click(GetDlgItem(converter, IDOK));
  HWND save = program.WaitForDialog(kSaveTitle);
  REQUIRE(save != nullptr);
  HWND nameBox = FindDescendant(save, kFileNameBox, L"Edit");
  REQUIRE(nameBox != nullptr);
  CHECK(TextOf(nameBox).ends_with(L"text-128.bmp"));
  Send(nameBox, EM_SETSEL, 0, -1);
  TypeInto(nameBox, W(saved));
  REQUIRE(program.CloseWith(save, IDOK));
  CHECK(WaitUntil([&] { return !IsWindow(converter); }));
  CHECK_EQ(program.Text(IDC_PICTURE_PATH), W(saved));
  CHECK(emblemix::ReadFileBytes(saved) == cliBytes);

  std::sort(keystrokes.begin(), keystrokes.end());
  std::printf(
      "[ timing ] text logo dialog: redraw after a keystroke: median %.1f ms, max %.1f ms over %zu "
      "(goal < 30 ms)\n",
      keystrokes[keystrokes.size() / 2], keystrokes.back(), keystrokes.size());
}

// A photo-like JPEG large enough that the CLI's conversion may decode it
// at a reduced size (a quarter for "fit", a half for "fill", whole for the
// centre): in each placement the dialog shows the dots of emblemix-cli.exe
// convert with that placement.
void PhotoMatchesCli() {
  const std::string folder = CaseFolder("converter-photo");
  const std::string source = folder + "\\photo.jpg";
  emblemix::WriteFileBytes(source, emblemix::ReadFileBytes(Picture("photo-1280.jpg")));
  Program program;
  HWND converter = OpenConverterOn(program, source);
  REQUIRE(converter != nullptr);
  const struct {
    int button;
    const wchar_t* option;
    const char* name;
  } placements[] = {{IDC_CONV_FILL, L"--fill", "fill"},
                    {IDC_CONV_CENTER, L"--center", "center"},
                    {IDC_CONV_FIT, L"--fit", "fit"}};
  for (const auto& placement : placements) {
    Context note(placement.name);
    const std::string cliLogo = folder + "\\cli.bmp";
    DeleteFileW(W(cliLogo).c_str());
    CHECK_EQ(RunCli({L"convert", W(source), W(cliLogo), placement.option}), DWORD{0});
    const std::vector<bool> cliDots = BmpDots(emblemix::ReadFileBytes(cliLogo));
    REQUIRE(cliDots.size() == 128 * 128);
    const auto black = std::count(cliDots.begin(), cliDots.end(), true);
    CHECK(black > 1000 && black < 15000);
    ClickNow(GetDlgItem(converter, placement.button));
    CHECK(ResultShows(converter, cliDots));
  }
  REQUIRE(program.CloseWith(converter, IDCANCEL));
}

// The options beyond placement and threshold, driven as a person drives
// them: the turn and mirror buttons (each acting on the result as shown),
// "Обрезать поля", the tone track bars and typed numbers, the other ways to
// two levels and "Обход змейкой". Each row shows the dots of emblemix-cli.exe
// convert with the options a person would give it for the same result, the
// black-area warning exactly when more than half of those dots are black,
// and "Сохранить..." writes the CLI's BMP byte for byte.
// The file of the font the converter writes a caption in, as this prefix's
// system gives it for the text logo's default face (Arial, TrueType
// outlines only): written once into the work folder, for emblemix-cli.exe's
// --font.
std::wstring CaptionFontFile() {
  const std::wstring path = g_work + L"\\caption-font.ttf";
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  const Bytes bytes = FontFileBytes(DefaultLogoFont());
  CHECK(!bytes.empty());
  emblemix::WriteFileBytes(emblemix::WideToUtf8(path), bytes);
  return path;
}

struct OptionsRow {
  const char* name;
  const char* picture;
  void (*drive)(HWND converter);
  std::vector<std::wstring> cliOptions;
};

const OptionsRow kOptionsRows[] = {
    {"fill, turned then mirrored left-right, Bayer 4 x 4",
     "photo-1280.jpg",
     [](HWND c) {
       ClickNow(GetDlgItem(c, IDC_CONV_FILL));
       ClickNow(GetDlgItem(c, IDC_CONV_ROTATE));
       ClickNow(GetDlgItem(c, IDC_CONV_MIRROR_LR));
       SelectMethod(c, 4);
     },
     {L"--fill", L"--rotate", L"90", L"--mirror", L"horizontal", L"--dither", L"bayer4"}},
    // Mirrored top-bottom, then turned as shown: a three-quarter turn first.
    {"mirrored top-bottom then turned, typed tone, Jarvis serpentine",
     "photo-1280.jpg",
     [](HWND c) {
       ClickNow(GetDlgItem(c, IDC_CONV_MIRROR_TB));
       ClickNow(GetDlgItem(c, IDC_CONV_ROTATE));
       SelectMethod(c, 6);
       ClickNow(GetDlgItem(c, IDC_CONV_SERPENTINE));
       TypeOver(c, IDC_CONV_BRIGHTNESS_VALUE, L"-20");
       MoveBar(c, IDC_CONV_CONTRAST, 35);
       TypeOver(c, IDC_CONV_GAMMA_VALUE, L"1,8");
       CHECK_EQ(Send(GetDlgItem(c, IDC_CONV_BRIGHTNESS), TBM_GETPOS), LRESULT{-20});
       CHECK_EQ(TextOf(GetDlgItem(c, IDC_CONV_CONTRAST_VALUE)), std::wstring(L"35"));
     },
     {L"--rotate", L"270", L"--mirror", L"vertical", L"--dither", L"jarvis", L"--serpentine",
      L"--brightness", L"-20", L"--contrast", L"35", L"--gamma", L"1.8"}},
    // Both mirrors and three quarter turns: a quarter turn in all.
    {"centre, both mirrors and three turns, gamma by the track bar, Stucki",
     "photo-1280.jpg",
     [](HWND c) {
       ClickNow(GetDlgItem(c, IDC_CONV_CENTER));
       ClickNow(GetDlgItem(c, IDC_CONV_MIRROR_LR));
       ClickNow(GetDlgItem(c, IDC_CONV_MIRROR_TB));
       for (int i = 0; i < 3; ++i) ClickNow(GetDlgItem(c, IDC_CONV_ROTATE));
       SelectMethod(c, 7);
       MoveBar(c, IDC_CONV_GAMMA, 30);  // 10^0.3 to two decimals
       CHECK_EQ(TextOf(GetDlgItem(c, IDC_CONV_GAMMA_VALUE)), std::wstring(L"2"));
     },
     {L"--center", L"--rotate", L"90", L"--dither", L"stucki", L"--gamma", L"2"}},
    // The white right half trimmed away: all black.
    {"trimmed, Sierra",
     "half-200x100.png",
     [](HWND c) {
       CHECK_EQ(TextOf(GetDlgItem(c, IDC_CONV_BLACK_WARNING)), std::wstring());
       ClickNow(GetDlgItem(c, IDC_CONV_TRIM));
       SelectMethod(c, 8);
     },
     {L"--trim", L"--dither", L"sierra"}},
    // Exactly half black: no warning.
    {"half black, Bayer 2 x 2 then the threshold again",
     "two-levels.png",
     [](HWND c) {
       SelectMethod(c, 3);
       SelectMethod(c, 0);
     },
     {}},
    {"darkened by a typed brightness, refused text, Floyd-Steinberg",
     "two-levels.png",
     [](HWND c) {
       TypeOver(c, IDC_CONV_BRIGHTNESS_VALUE, L"-50");
       // Text the CLI refuses changes nothing and is written over on leaving.
       HWND contrast = GetDlgItem(c, IDC_CONV_CONTRAST_VALUE);
       SendMessageW(c, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(contrast), TRUE);
       TypeOver(c, IDC_CONV_CONTRAST_VALUE, L"x5");
       CHECK_EQ(TextOf(contrast), std::wstring(L"x5"));
       SendMessageW(c, WM_NEXTDLGCTL, 0, FALSE);
       CHECK_EQ(TextOf(contrast), std::wstring(L"0"));
       SelectMethod(c, 1);
     },
     {L"--brightness", L"-50", L"--dither", L"floyd-steinberg"}},
    {"a caption of two lines, fill",
     "photo-1280.jpg",
     [](HWND c) {
       ClickNow(GetDlgItem(c, IDC_CONV_FILL));
       HWND caption = GetDlgItem(c, IDC_CONV_CAPTION);
       Send(caption, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"Сыр\r\nи масло"));
     },
     {L"--fill", L"--caption", L"Сыр\\nи масло", L"--font", L"{font}"}},
};

void OptionsCase(const OptionsRow& row) {
  const std::string folder = CaseFolder("converter-options");
  const std::string name = row.picture;
  const std::string source = folder + "\\" + name;
  emblemix::WriteFileBytes(source, emblemix::ReadFileBytes(Picture(name)));
  const std::string cliLogo = folder + "\\cli.bmp";
  std::vector<std::wstring> args = {L"convert", W(source), W(cliLogo)};
  for (const std::wstring& option : row.cliOptions)
    args.push_back(option == L"{font}" ? CaptionFontFile() : option);
  CHECK_EQ(RunCli(args), DWORD{0});
  const Bytes cliBytes = emblemix::ReadFileBytes(cliLogo);
  const std::vector<bool> cliDots = BmpDots(cliBytes);
  REQUIRE(cliDots.size() == 128 * 128);
  const auto black = std::count(cliDots.begin(), cliDots.end(), true);
  const std::wstring warning =
      2 * black > 128 * 128
          ? L"Чёрных точек " + std::to_wstring((200 * black + 128 * 128) / (2 * 128 * 128)) +
                L" %: большие чёрные области печатаются хуже и быстрее изнашивают печатающую "
                L"головку"
          : L"";

  Program program;
  HWND converter = OpenConverterOn(program, source);
  REQUIRE(converter != nullptr);
  row.drive(converter);
  CHECK(ResultShows(converter, cliDots));
  CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_BLACK_WARNING)), warning);
  CHECK(SaveWindowScreenshot(converter, g_work + L"\\dialog-converter-options-" +
                                            std::to_wstring(&row - kOptionsRows) + L".bmp"));

  Click(GetDlgItem(converter, IDOK));
  HWND save = program.WaitForDialog(kSaveTitle);
  REQUIRE(save != nullptr);
  REQUIRE(program.CloseWith(save, IDOK));
  CHECK(WaitUntil([&] { return !IsWindow(converter); }));
  const std::string written = source.substr(0, source.rfind('.')) + "-128.bmp";
  CHECK(emblemix::ReadFileBytes(written) == cliBytes);
}

// `dots` with each (x, y, black) of `touches` set, later ones winning.
std::vector<bool> Touched(std::vector<bool> dots,
                          const std::vector<std::tuple<int, int, bool>>& touches) {
  for (const auto& [x, y, black] : touches) dots[static_cast<std::size_t>(y) * 128 + x] = black;
  return dots;
}

// The dots of emblemix-cli.exe convert SOURCE with `options`.
std::vector<bool> CliDots(const std::string& folder, const std::string& source,
                          const std::vector<std::wstring>& options) {
  const std::string cliLogo = folder + "\\cli.bmp";
  DeleteFileW(W(cliLogo).c_str());
  std::vector<std::wstring> args = {L"convert", W(source), W(cliLogo)};
  args.insert(args.end(), options.begin(), options.end());
  CHECK_EQ(RunCli(args), DWORD{0});
  return BmpDots(emblemix::ReadFileBytes(cliLogo));
}

// The BMP file of `dots` as the program writes a logo.
Bytes LogoBmp(const std::vector<bool>& dots) {
  emblemix::LogoSlotImage image{};
  for (std::size_t i = 0; i < dots.size(); ++i) {
    if (dots[i]) image[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  const emblemix::LogoPictureBytes bmp = emblemix::MakeLogoPicture(image);
  return Bytes(bmp.begin(), bmp.end());
}

// Ctrl+Z, Ctrl+Y or Ctrl+V as the keyboard gives them to the control with
// the focus (the character a control then gets).
void PressCtrl(HWND control, wchar_t letter) {
  PostMessageW(control, WM_CHAR, static_cast<WPARAM>(letter - L'A' + 1), 1);
}

bool Enabled(HWND converter, int id) { return IsWindowEnabled(GetDlgItem(converter, id)); }

// Touch-up, undo and redo: a click turns a dot over, a drag (moved faster
// than one dot at a time) paints every dot it crosses with the colour its
// first dot got; the touched dots stay through "Обратить", a turn (the
// source view turning with it) and a caption; every step is undone (Ctrl+Z and the
// button) back to the picture as opened and redone (Ctrl+Y and the
// button); "Сбросить правки" clears the dots and is undone too; the saved
// logo is emblemix-cli.exe's with the dots set by hand.
void TouchUpAndUndo() {
  const std::string folder = CaseFolder("converter-touch");
  const std::string source = folder + "\\two-levels.png";
  emblemix::WriteFileBytes(source, emblemix::ReadFileBytes(Picture("two-levels.png")));
  const std::vector<bool> plain = CliDots(folder, source, {});
  const std::vector<bool> inverted = CliDots(folder, source, {L"--invert"});
  const std::vector<bool> turned = CliDots(folder, source, {L"--invert", L"--rotate", L"90"});
  const std::vector<bool> captioned =
      CliDots(folder, source,
              {L"--invert", L"--rotate", L"90", L"--caption", L"Ab", L"--font", CaptionFontFile()});
  REQUIRE(plain == LeftColumnsBlack(64));

  Program program;
  HWND converter = OpenConverterOn(program, source);
  REQUIRE(converter != nullptr);
  CHECK_EQ(ResultZoom(converter), 3);
  REQUIRE(ResultShows(converter, plain));
  const ScreenPixels opened = CaptureWindow(GetDlgItem(converter, IDC_CONV_SOURCE));
  CHECK(!Enabled(converter, IDC_CONV_UNDO));
  CHECK(!Enabled(converter, IDC_CONV_REDO));
  CHECK(!Enabled(converter, IDC_CONV_RESET_TOUCHES));

  using Touches = std::vector<std::tuple<int, int, bool>>;
  const Touches click = {{100, 10, true}};
  Touches painted = click;
  // White from a black dot, down then right: 10,20 .. 10,25, then 11..14,25.
  for (int y = 20; y <= 25; ++y) painted.emplace_back(10, y, false);
  for (int x = 11; x <= 14; ++x) painted.emplace_back(x, 25, false);
  Touches across = painted;
  // Black from a white dot, leftwards into the black half (recorded there too).
  for (int x = 70; x >= 60; --x) across.emplace_back(x, 60, true);
  std::vector<std::vector<bool>> steps = {plain};
  {
    Context note("a click, then two drags");
    Stroke(converter, {{100, 10}});
    steps.push_back(Touched(plain, click));
    CHECK(ResultShows(converter, steps.back()));
    // Clicked again at once (a double click to the system): turned back, then over again.
    const LPARAM dot = DotPoint(converter, 100, 10);
    Send(converter, WM_LBUTTONDBLCLK, MK_LBUTTON, dot);
    Send(converter, WM_LBUTTONUP, 0, dot);
    steps.push_back(plain);
    CHECK(ResultShows(converter, steps.back()));
    Stroke(converter, {{100, 10}});
    steps.push_back(Touched(plain, click));
    CHECK(ResultShows(converter, steps.back()));
    CHECK(Enabled(converter, IDC_CONV_RESET_TOUCHES));
    Stroke(converter, {{10, 20}, {10, 25}, {14, 25}});
    steps.push_back(Touched(plain, painted));
    CHECK(ResultShows(converter, steps.back()));
    Stroke(converter, {{70, 60}, {60, 60}});
    steps.push_back(Touched(plain, across));
    CHECK(ResultShows(converter, steps.back()));
  }
  ScreenPixels turnedSource;
  {
    Context note("kept through Обратить and a turn");
    ClickNow(GetDlgItem(converter, IDC_CONV_INVERT));
    steps.push_back(Touched(inverted, across));
    CHECK(ResultShows(converter, steps.back()));
    ClickNow(GetDlgItem(converter, IDC_CONV_ROTATE));
    steps.push_back(Touched(turned, across));
    CHECK(ResultShows(converter, steps.back()));
    CHECK(WaitUntil([&] {
      turnedSource = CaptureWindow(GetDlgItem(converter, IDC_CONV_SOURCE));
      return turnedSource.rgb != opened.rgb;
    }));
    Send(GetDlgItem(converter, IDC_CONV_CAPTION), EM_REPLACESEL, TRUE,
         reinterpret_cast<LPARAM>(L"Ab"));
    steps.push_back(Touched(captioned, across));
    CHECK(ResultShows(converter, steps.back()));
  }
  {
    Context note("undone to the picture as opened");
    for (std::size_t i = steps.size() - 1; i > 0; --i) {
      Context step("undo to step " + std::to_string(i - 1));
      if (i % 2) {
        PressCtrl(GetDlgItem(converter, IDC_CONV_INVERT), L'Z');
      } else {
        ClickNow(GetDlgItem(converter, IDC_CONV_UNDO));
      }
      CHECK(ResultShows(converter, steps[i - 1]));
    }
    CHECK(!Checked(converter, IDC_CONV_INVERT));
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_CAPTION)), std::wstring());
    CHECK(!Enabled(converter, IDC_CONV_UNDO));
    CHECK(!Enabled(converter, IDC_CONV_RESET_TOUCHES));
    CHECK(WaitUntil(
        [&] { return CaptureWindow(GetDlgItem(converter, IDC_CONV_SOURCE)).rgb == opened.rgb; }));
    // Nothing before the opened state.
    PressCtrl(GetDlgItem(converter, IDC_CONV_FIT), L'Z');
    CHECK(ResultShows(converter, plain));
  }
  {
    Context note("redone");
    for (std::size_t i = 1; i < steps.size(); ++i) {
      Context step("redo to step " + std::to_string(i));
      if (i % 2) {
        PressCtrl(GetDlgItem(converter, IDC_CONV_FIT), L'Y');
      } else {
        ClickNow(GetDlgItem(converter, IDC_CONV_REDO));
      }
      CHECK(ResultShows(converter, steps[i]));
    }
    CHECK(Checked(converter, IDC_CONV_INVERT));
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_CAPTION)), std::wstring(L"Ab"));
    CHECK(!Enabled(converter, IDC_CONV_REDO));
    CHECK(WaitUntil([&] {
      return CaptureWindow(GetDlgItem(converter, IDC_CONV_SOURCE)).rgb == turnedSource.rgb;
    }));
  }
  {
    Context note("Сбросить правки, undone");
    ClickNow(GetDlgItem(converter, IDC_CONV_RESET_TOUCHES));
    CHECK(ResultShows(converter, captioned));
    CHECK(!Enabled(converter, IDC_CONV_RESET_TOUCHES));
    ClickNow(GetDlgItem(converter, IDC_CONV_UNDO));
    CHECK(ResultShows(converter, steps.back()));
  }
  CHECK(SaveWindowScreenshot(converter, g_work + L"\\dialog-converter-touched.bmp"));
  Click(GetDlgItem(converter, IDOK));
  HWND save = program.WaitForDialog(kSaveTitle);
  REQUIRE(save != nullptr);
  REQUIRE(program.CloseWith(save, IDOK));
  CHECK(WaitUntil([&] { return !IsWindow(converter); }));
  CHECK(emblemix::ReadFileBytes(folder + "\\two-levels-128.bmp") == LogoBmp(steps.back()));
}

// A picture of `width` x `height` as a packed DIB: 24 bits a pixel, or 32
// with the three masks after a header of 40 bytes (BI_BITFIELDS), or 32
// with the four masks inside a header of 124 (BITMAPV5HEADER, the right
// half transparent), bottom row first; squares of 16 pixels, black and a
// colour that runs from left to right, so that pixels read from a wrong
// offset give other dots.
Bytes PatternDib(int width, int height, int bits, bool v5 = false) {
  const int row = bits == 24 ? (width * 3 + 3) & ~3 : width * 4;
  const int header = v5 ? 124 : 40;
  const int masks = bits == 32 && !v5 ? 12 : 0;
  Bytes dib(header + masks + static_cast<std::size_t>(row) * height, 0);
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) dib[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0, static_cast<std::uint32_t>(header), 4);
  put(4, static_cast<std::uint32_t>(width), 4);
  put(8, static_cast<std::uint32_t>(height), 4);
  put(12, 1, 2);
  put(14, static_cast<std::uint32_t>(bits), 2);
  put(16, bits == 32 ? BI_BITFIELDS : BI_RGB, 4);
  put(20, static_cast<std::uint32_t>(row * height), 4);
  if (bits == 32) {
    put(40, 0x00FF0000, 4);
    put(44, 0x0000FF00, 4);
    put(48, 0x000000FF, 4);
  }
  if (v5) {
    put(52, 0xFF000000, 4);  // alpha
    put(56, 0x73524742, 4);  // 'sRGB'
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = header + masks + static_cast<std::size_t>(height - 1 - y) * row +
                             static_cast<std::size_t>(x) * (bits / 8);
      const bool dark = (x / 16 + y / 16) % 2 == 0;
      const auto level = static_cast<std::uint8_t>(dark ? 0 : 255 * x / width);
      dib[at] = level;                                       // blue
      dib[at + 1] = static_cast<std::uint8_t>(255 - level);  // green
      dib[at + 2] = dark ? 0 : 200;                          // red
      if (v5) dib[at + 3] = x < width / 2 ? 255 : 0;         // alpha
    }
  }
  return dib;
}

// The BMP file of a packed DIB: its 14-byte header, the pixels after the
// header, masks and colours.
Bytes BmpOfDib(const Bytes& dib, std::uint32_t pixelsAt) {
  Bytes bmp(14 + dib.size(), 0);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, static_cast<std::uint32_t>(bmp.size()));
  put(10, 14 + pixelsAt);
  std::copy(dib.begin(), dib.end(), bmp.begin() + 14);
  return bmp;
}

// Puts `bytes` on the clipboard as `format`, the clipboard emptied first
// (no format at all for empty bytes).
bool PutOnClipboard(UINT format, const Bytes& bytes) {
  if (!WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }, 3000)) return false;
  EmptyClipboard();
  bool put = true;
  if (!bytes.empty()) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    put = SetClipboardData(format, memory) != nullptr;
  }
  CloseClipboard();
  return put;
}

// Pictures pasted from the clipboard by "Вставить" or Ctrl+V, each shown
// and saved as emblemix-cli.exe converts the same picture as a file (the
// PNG as it is, a DIB as the BMP file holding it).
struct PasteRow {
  const char* name;
  const char* format;  // "PNG" (registered), "DIB" or "DIBV5"
  Bytes (*picture)();  // what goes on the clipboard
  Bytes (*file)();     // the same picture as a file, for the CLI
  bool byKeys;         // Ctrl+V, else the button
};

const PasteRow kPasteRows[] = {
    {"a PNG, by the button", "PNG", [] { return emblemix::ReadFileBytes(Picture("photo.png")); },
     [] { return emblemix::ReadFileBytes(Picture("photo.png")); }, false},
    {"a 24-bit DIB, by Ctrl+V", "DIB", [] { return PatternDib(200, 150, 24); },
     [] { return BmpOfDib(PatternDib(200, 150, 24), 40); }, true},
    {"a 32-bit DIB with its masks after the header", "DIB", [] { return PatternDib(150, 200, 32); },
     [] { return BmpOfDib(PatternDib(150, 200, 32), 52); }, false},
    {"a 32-bit DIBV5 with transparency", "DIBV5", [] { return PatternDib(160, 120, 32, true); },
     [] { return BmpOfDib(PatternDib(160, 120, 32, true), 124); }, true},
};

void PasteCase(const PasteRow& row) {
  const std::string folder = CaseFolder("converter-paste");
  const std::string source = folder + "\\half.png";
  emblemix::WriteFileBytes(source, emblemix::ReadFileBytes(Picture("half-rgb.png")));
  const std::string file = folder + "\\pasted-file.bmp";
  emblemix::WriteFileBytes(file, row.file());
  const std::string cliLogo = folder + "\\cli.bmp";
  CHECK_EQ(RunCli({L"convert", W(file), W(cliLogo), L"--fill"}), DWORD{0});
  const Bytes cliBytes = emblemix::ReadFileBytes(cliLogo);
  const std::vector<bool> cliDots = BmpDots(cliBytes);
  REQUIRE(cliDots.size() == 128 * 128);
  const auto black = std::count(cliDots.begin(), cliDots.end(), true);
  CHECK(black > 1000 && black < 15000);

  Program program;
  HWND converter = OpenConverterOn(program, source);
  REQUIRE(converter != nullptr);
  ClickNow(GetDlgItem(converter, IDC_CONV_FILL));
  CHECK(Enabled(converter, IDC_CONV_UNDO));
  const std::string format = row.format;
  const UINT clipboardFormat = format == "PNG"     ? RegisterClipboardFormatW(L"PNG")
                               : format == "DIBV5" ? CF_DIBV5
                                                   : CF_DIB;
  REQUIRE(PutOnClipboard(clipboardFormat, row.picture()));
  if (row.byKeys) {
    PressCtrl(GetDlgItem(converter, IDC_CONV_FILL), L'V');
  } else {
    Click(GetDlgItem(converter, IDC_CONV_PASTE));
  }
  CHECK(ResultShows(converter, cliDots));
  // A new picture: its steps start from it.
  CHECK(!Enabled(converter, IDC_CONV_UNDO));
  CHECK(Checked(converter, IDC_CONV_FILL));
  Click(GetDlgItem(converter, IDOK));
  HWND save = program.WaitForDialog(kSaveTitle);
  REQUIRE(save != nullptr);
  CHECK(TextOf(FindDescendant(save, kFileNameBox, L"Edit")).ends_with(L"pasted-128.bmp"));
  REQUIRE(program.CloseWith(save, IDOK));
  CHECK(WaitUntil([&] { return !IsWindow(converter); }));
  CHECK(emblemix::ReadFileBytes(folder + "\\pasted-128.bmp") == cliBytes);
}

// A clipboard without a picture (text only): a box says so, and the
// picture and the steps stay.
void PasteNothing() {
  const std::string folder = CaseFolder("converter-paste-nothing");
  const std::string source = folder + "\\half.png";
  emblemix::WriteFileBytes(source, emblemix::ReadFileBytes(Picture("half-rgb.png")));
  Program program;
  HWND converter = OpenConverterOn(program, source);
  REQUIRE(converter != nullptr);
  ClickNow(GetDlgItem(converter, IDC_CONV_INVERT));
  REQUIRE(PutOnClipboard(CF_TEXT, Bytes{'h', 'i', 0}));
  Click(GetDlgItem(converter, IDC_CONV_PASTE));
  HWND box = program.WaitForMessageBox();
  REQUIRE(box != nullptr);
  CHECK_EQ(program.ReadMessageBox(box).text, std::wstring(L"В буфере обмена нет рисунка"));
  REQUIRE(program.CloseWith(box, IDOK));
  std::vector<bool> inverted = LeftColumnsBlack(64);
  inverted.flip();
  CHECK(ResultShows(converter, inverted));
  CHECK(Enabled(converter, IDC_CONV_UNDO));
  REQUIRE(program.CloseWith(converter, IDCANCEL));
}

// The logo's recipe: "Сохранить..." offers it in a check box of the save
// dialog named for the file chosen; the logo (placement, turn, method,
// typed tone, caption, touched dots) is emblemix-cli.exe's with the dots,
// and emblemix-cli.exe convert --recipe gives it byte for byte;
// "Открыть рецепт..." on the same picture opened anew sets every control
// and shows the same dots, and saving again writes the same logo and recipe
// byte for byte; a recipe not for this picture, not for this font or with
// a key it does not know is refused in Russian, and a caption of three
// lines under its box and by "Сохранить...", the logo as it was.
void RecipeSavedAndOpened() {
  const std::string folder = CaseFolder("converter-recipe");
  const std::string source = folder + "\\photo.jpg";
  emblemix::WriteFileBytes(source, emblemix::ReadFileBytes(Picture("photo-1280.jpg")));
  const std::vector<bool> cli =
      CliDots(folder, source,
              {L"--fill", L"--rotate", L"90", L"--dither", L"bayer4", L"--brightness", L"-20",
               L"--caption", L"Сыр", L"--font", CaptionFontFile()});
  REQUIRE(cli.size() == 128 * 128);
  const auto at = [&](int x, int y) { return static_cast<bool>(cli[y * 128 + x]); };
  std::vector<std::tuple<int, int, bool>> touches = {{5, 5, !at(5, 5)}};
  for (int x = 20; x <= 40; ++x) touches.emplace_back(x, 30, !at(20, 30));
  const std::vector<bool> expected = Touched(cli, touches);

  Program program;
  HWND converter = OpenConverterOn(program, source);
  REQUIRE(converter != nullptr);
  ClickNow(GetDlgItem(converter, IDC_CONV_FILL));
  ClickNow(GetDlgItem(converter, IDC_CONV_ROTATE));
  SelectMethod(converter, 4);
  TypeOver(converter, IDC_CONV_BRIGHTNESS_VALUE, L"-20");
  HWND caption = GetDlgItem(converter, IDC_CONV_CAPTION);
  Send(caption, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"Сыр"));
  Stroke(converter, {{5, 5}});
  Stroke(converter, {{20, 30}, {40, 30}});
  CHECK(ResultShows(converter, expected));

  const std::string recipe = folder + "\\photo-128.emblemix.json";
  {
    Context note("saved with its recipe");
    Click(GetDlgItem(converter, IDOK));
    HWND save = program.WaitForDialog(kSaveTitle);
    REQUIRE(save != nullptr);
    HWND offer = FindDescendant(save, IDC_SAVE_OPTION, L"Button");
    REQUIRE(offer != nullptr);
    CHECK(WaitUntil(
        [&] { return TextOf(offer) == L"Сохранить рядом рецепт photo-128.emblemix.json"; }));
    CHECK(Send(offer, BM_GETCHECK) == BST_UNCHECKED);
    CHECK(SaveWindowScreenshot(save, g_work + L"\\dialog-converter-save-recipe.bmp"));
    Send(offer, BM_CLICK);
    REQUIRE(program.CloseWith(save, IDOK));
    CHECK(WaitUntil([&] { return !IsWindow(converter); }));
    CHECK(emblemix::ReadFileBytes(folder + "\\photo-128.bmp") == LogoBmp(expected));
    REQUIRE(Exists(recipe));
    // emblemix-cli.exe redoes the same logo from the recipe.
    const std::string byRecipe = folder + "\\by-recipe.bmp";
    CHECK_EQ(RunCli({L"convert", W(source), W(byRecipe), L"--recipe", W(recipe), L"--font",
                     CaptionFontFile()}),
             DWORD{0});
    CHECK(emblemix::ReadFileBytes(byRecipe) == LogoBmp(expected));
  }

  ChoosePicture(program, source, false);
  converter = OpenConverterFromUnfit(program);
  REQUIRE(converter != nullptr);
  const auto openRecipe = [&](const std::string& path) {
    Click(GetDlgItem(converter, IDC_CONV_OPEN_RECIPE));
    HWND chooser = program.WaitForDialog(L"Выбор файла рецепта");
    REQUIRE(chooser != nullptr);
    HWND nameBox = FindDescendant(chooser, kFileNameBox, L"Edit");
    REQUIRE(nameBox != nullptr);
    TypeInto(nameBox, W(path));
    REQUIRE(program.CloseWith(chooser, IDOK));
  };
  {
    Context note("opened on the picture anew");
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_OPEN_RECIPE)),
             std::wstring(L"Открыть рецепт..."));
    openRecipe(recipe);
    CHECK(ResultShows(converter, expected));
    CHECK(Checked(converter, IDC_CONV_FILL));
    CHECK_EQ(Send(GetDlgItem(converter, IDC_CONV_METHOD), CB_GETCURSEL), LRESULT{4});
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_BRIGHTNESS_VALUE)), std::wstring(L"-20"));
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_CAPTION)), std::wstring(L"Сыр"));
    CHECK(Enabled(converter, IDC_CONV_RESET_TOUCHES));
    // One step, undone as any other (as in the page).
    CHECK(Enabled(converter, IDC_CONV_UNDO));
  }
  const std::string text = [&] {
    const Bytes bytes = emblemix::ReadFileBytes(recipe);
    return std::string(bytes.begin(), bytes.end());
  }();
  // The recipe with the first (the caption font's, keys being sorted) or
  // the last (the picture's) SHA-256 made another.
  const auto otherSha = [&](bool last) {
    const std::string key = "\"sha256\": \"";
    std::string changed = text;
    const std::size_t where = last ? changed.rfind(key) : changed.find(key);
    changed.replace(where + key.size(), 64, std::string(64, '0'));
    return changed;
  };
  const struct {
    const char* name;
    std::string recipe;
    std::wstring refusal;  // its beginning
  } refused[] = {
      {"an unknown key", "{\"colour\": 1," + text.substr(text.find('{') + 1),
       L"В рецепте неизвестный ключ colour"},
      {"another picture", otherSha(true),
       L"Рисунок не тот, из которого сделан рецепт: нужен photo.jpg"},
      {"another font", otherSha(false), L"Шрифт не тот, что в рецепте: нужен "},
  };
  for (const auto& row : refused) {
    Context note(std::string("refused: ") + row.name);
    const std::string path = folder + "\\refused.emblemix.json";
    emblemix::WriteFileBytes(path, Bytes(row.recipe.begin(), row.recipe.end()));
    Click(GetDlgItem(converter, IDC_CONV_OPEN_RECIPE));
    HWND chooser = program.WaitForDialog(L"Выбор файла рецепта");
    REQUIRE(chooser != nullptr);
    TypeInto(FindDescendant(chooser, kFileNameBox, L"Edit"), W(path));
    Click(GetDlgItem(chooser, IDOK));
    HWND box = program.WaitForMessageBox();
    REQUIRE(box != nullptr);
    CHECK(program.ReadMessageBox(box).text.starts_with(row.refusal));
    REQUIRE(program.CloseWith(box, IDOK));
    CHECK(ResultShows(converter, expected));
  }
  {
    // Three lines are refused under the box and by "Сохранить...", the logo
    // as it was.
    Context note("a caption of three lines");
    HWND box = GetDlgItem(converter, IDC_CONV_CAPTION);
    const auto pasteText = [&](const wchar_t* typed) {
      Send(box, EM_SETSEL, 0, -1);
      Send(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(typed));
    };
    pasteText(L"Сыр\r\nи\r\nмасло");
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_CAPTION_PROBLEM)),
             std::wstring(L"В подписи не больше двух строк"));
    CHECK(ResultShows(converter, expected));
    Click(GetDlgItem(converter, IDOK));
    HWND refusal = program.WaitForMessageBox();
    REQUIRE(refusal != nullptr);
    CHECK_EQ(program.ReadMessageBox(refusal).text, std::wstring(L"В подписи не больше двух строк"));
    REQUIRE(program.CloseWith(refusal, IDOK));
    CHECK(program.WaitForDialog(kSaveTitle, 0) == nullptr);
    pasteText(L"Сыр");
    CHECK_EQ(TextOf(GetDlgItem(converter, IDC_CONV_CAPTION_PROBLEM)), std::wstring());
  }
  {
    Context note("saved again under another name: the same logo and recipe");
    Click(GetDlgItem(converter, IDOK));
    HWND save = program.WaitForDialog(kSaveTitle);
    REQUIRE(save != nullptr);
    HWND offer = FindDescendant(save, IDC_SAVE_OPTION, L"Button");
    REQUIRE(offer != nullptr);
    CHECK(Send(offer, BM_GETCHECK) == BST_CHECKED);
    HWND nameBox = FindDescendant(save, kFileNameBox, L"Edit");
    REQUIRE(nameBox != nullptr);
    Send(nameBox, EM_SETSEL, 0, -1);
    TypeInto(nameBox, W(folder + "\\again.bmp"));
    CHECK(
        WaitUntil([&] { return TextOf(offer) == L"Сохранить рядом рецепт again.emblemix.json"; }));
    REQUIRE(program.CloseWith(save, IDOK));
    CHECK(WaitUntil([&] { return !IsWindow(converter); }));
    CHECK(emblemix::ReadFileBytes(folder + "\\again.bmp") == LogoBmp(expected));
    CHECK(emblemix::ReadFileBytes(folder + "\\again.emblemix.json") ==
          emblemix::ReadFileBytes(recipe));
  }
}

}  // namespace

bool ChooseFace(Program& program, HWND converter, const std::wstring& face) {
  Click(GetDlgItem(converter, IDC_CONV_FONT));
  HWND chooser = nullptr;
  HWND list = nullptr;
  if (!WaitUntil([&] {
        for (HWND window : program.OtherDialogs()) {
          list = FindDescendant(window, kFaceList, L"ComboBox");
          if (list) chooser = window;
          if (list) return true;
        }
        return false;
      })) {
    return false;
  }
  const LRESULT index = Send(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(face.c_str()));
  if (!CHECK(index != CB_ERR)) {
    program.CloseWith(chooser, IDCANCEL);
    return false;
  }
  Send(list, CB_SETCURSEL, static_cast<WPARAM>(index));
  Send(chooser, WM_COMMAND, MAKEWPARAM(kFaceList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  return program.CloseWith(chooser, IDOK);
}

void RegisterConverterCases() {
  AddCase("converter/opened from the pane, redrawn on every change", OpenedFromPaneAndRedrawn);
  AddCase("converter/Сохранить writes the logo and chooses it", SaveWritesAndChooses);
  AddCase("converter/a large photo in each placement: the dots of emblemix-cli convert",
          PhotoMatchesCli);
  AddCase(
      "converter/touch-up, undo to the opened state and redo: the BMP of emblemix-cli convert "
      "with the dots",
      TouchUpAndUndo);
  for (const PasteRow& row : kPasteRows) {
    AddCase(std::string("converter/paste: ") + row.name + ": the BMP of emblemix-cli convert",
            [&row] { PasteCase(row); });
  }
  AddCase("converter/paste: no picture on the clipboard", PasteNothing);
  AddCase(
      "converter/recipe saved beside the logo and opened again: the BMP of emblemix-cli "
      "convert with the dots",
      RecipeSavedAndOpened);
  for (const OptionsRow& row : kOptionsRows) {
    AddCase(std::string("converter/options: ") + row.name + ": the BMP of emblemix-cli convert",
            [&row] { OptionsCase(row); });
  }
  for (const RefusedRow& row : kRefusedRows) {
    AddCase(std::string("converter/refused: ") + row.name, [&row] { RefusedCase(row); });
  }
  AddCase("timing/converter on a 12-megapixel JPEG and its redraws", Timings);
  AddCase("converter/text logo dialog: the dots of emblemix-cli text", TextPageMatchesCli);
}

}  // namespace wt
