// What the cases of the Wine suite share (defined in emblemix_wine_tests.cc):
// the program under test, the work folder, fixture folders, texts and small
// helpers. Cases of one area live in a file of their own and register
// themselves through a Register...Cases function called from the suite's
// RegisterCases.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/wine/program_driver.h"

namespace wt {

extern std::wstring g_exe;   // Emblemix.exe
extern std::wstring g_work;  // fixtures and screenshots
extern std::string g_workUtf8;

std::wstring W(const std::string& text);
// text followed by the number.
std::string Numbered(std::string text, int number);
bool Exists(const std::string& path);
// A fresh, empty folder for one case's files, under the work folder.
std::string CaseFolder(const std::string& name);
// Starts the program in the work folder; ends the case when it does not start.
void StartProgram(Program& program);
// "" when the two byte strings are equal, otherwise where they first differ.
std::string FirstDifference(const std::vector<std::uint8_t>& actual,
                            const std::vector<std::uint8_t>& expected);
// The window with the keyboard focus in the program's dialog thread.
HWND FocusOf(const Program& program);
// Closes a message box that no case expects (when `box` is one), reporting
// what it said as a failure.
void RejectBox(Program& program, HWND box);
// Chooses `path` with the main dialog's picture chooser and waits until the
// pane has judged it unfit (it offers "Преобразовать рисунок..." under the
// picture) or fit (the button back under the number).
void ChoosePicture(Program& program, const std::string& path, bool fits);

// Texts exactly as the program must show them (those that driving it relies
// on, such as the file dialogs' captions, are in program_driver.h).
inline const std::wstring kTitle = L"Emblemix";
inline const std::wstring kUnnamedNotFound = L"an unnamed file was not found.";

// dialog_wine_tests.cc: the dialog at start, its system menu and About box,
// and the ways to end it.
void RegisterDialogCases();
// number_wine_tests.cc: typing into the logo number, its spin button.
void RegisterNumberCases();
// chooser_wine_tests.cc: the two "....." file choosers.
void RegisterChooserCases();
// ok_wine_tests.cc: the OK command on real files.
void RegisterOkCases();

// pane_wine_tests.cc: the preview pane, "Извлечь..." and the .bak box.
void RegisterPaneCases();
// A drawing of 128 x 128 dots: true where a dot is.
using Drawing = std::function<bool(int x, int y)>;
extern const Drawing kRing;
// The slot bytes of a drawing.
std::vector<std::uint8_t> SlotBytes(const Drawing& black);
// A valid firmware fw.dat in a fresh folder: slot 1 kRing, slot 2 stripes,
// slots 3 (all 0x00) and 4 (all 0xFF) empty, the others random bytes.
struct PaneFixture {
  std::string folder;
  std::string firmware;  // fw.dat
  std::vector<std::uint8_t> firmwareBytes;
};
PaneFixture MakePaneFixture(const std::string& name);
// Checks the pane of `program`, which shows the fixture's firmware with
// logo number 1 and kRing as the picture to write: both pictures at `zoom`
// screen pixels a dot exactly; the strip as two rows of six framed
// thumbnails of 32 x zoom pixels with gaps and numbers, the empty slots 3
// and 4 as a light frame with a cross and no dot, slot 1 framed as the
// current one.
void CheckPaneAtZoom(const Program& program, int zoom);
// release_wine_tests.cc: DPI scaling, files dropped on the dialog, the
// command line, the keyboard.
void RegisterReleaseCases();
// converter_wine_tests.cc: the converter dialog.
void RegisterConverterCases();
// Chooses `face` in the font chooser that "Шрифт..." of `dialog` opens, as a
// person picks it from the list, and presses its OK.
bool ChooseFace(Program& program, HWND dialog, const std::wstring& face);
// layout_wine_tests.cc: every screen at 96, 144 and 192 DPI.
void RegisterLayoutCases();

}  // namespace wt
