// The Wine tests of Emblemix.exe: each case starts the real program as its
// own process and checks its dialog as a person sees and uses it. The cases
// live in a file per area (dialog_, number_, chooser_, ok_, pane_, release_
// and converter_wine_tests.cc); this file holds what they share (suite.h)
// and the main.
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
#include <string>
#include <vector>

#include "base/utf.h"
#include "res/resource.h"
#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"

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

void RejectBox(Program& program, HWND box) {
  if (!box) return;
  const MessageBoxSeen seen = program.ReadMessageBox(box);
  Fail(__FILE__, __LINE__, "unexpected message box: " + Show(seen.text));
  program.CloseWith(box, IDOK);
}

void ChoosePicture(Program& program, const std::string& path, bool fits) {
  REQUIRE(program.ChooseFile(IDC_BROWSE_PICTURE, kPictureChooser, W(path)));
  RECT preview;
  GetWindowRect(program.Item(IDC_WRITE_PREVIEW), &preview);
  CHECK(WaitUntil([&] {
    RECT button;
    GetWindowRect(program.Item(IDC_CONVERT), &button);
    const bool under =
        button.top >= preview.bottom && button.right > preview.left && button.left < preview.right;
    return under != fits;
  }));
}

void RegisterCases() {
  RegisterDialogCases();
  RegisterNumberCases();
  RegisterChooserCases();
  RegisterOkCases();
  RegisterPaneCases();
  RegisterReleaseCases();
  RegisterConverterCases();
  RegisterLayoutCases();
}

}  // namespace wt

int main() {
  return wt::SuiteMain("emblemix_wine_tests EMBLEMIX_EXE WORK_DIR [NAME_FILTER]",
                       [](const std::wstring& exe, const std::wstring& work) {
                         wt::g_exe = exe;
                         wt::g_work = work;
                         wt::g_workUtf8 = emblemix::WideToUtf8(work);
                         wt::RegisterCases();
                       });
}
