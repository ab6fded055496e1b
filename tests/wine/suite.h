// What the cases of the Wine suite share (defined in emblemix_wine_tests.cc):
// the program under test, the work folder, fixture folders and small
// helpers. Cases of one area live in a file of their own and register
// themselves through a Register...Cases function called from the suite's
// RegisterCases.
#pragma once

#include <windows.h>

#include <cstdint>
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

// pane_wine_tests.cc: the preview pane, "Извлечь..." and the .bak box.
void RegisterPaneCases();
// release_wine_tests.cc: DPI scaling, files dropped on the dialog, the
// command line, the keyboard.
void RegisterReleaseCases();
// converter_wine_tests.cc: the converter dialog.
void RegisterConverterCases();

}  // namespace wt
