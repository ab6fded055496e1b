// emblemix_run_demo: the headless run of scripts/run.sh. Starts
// Emblemix.exe, does the main job through the dialog's own controls as a
// person would (the firmware and the picture chosen with the "....." buttons
// and their open-file dialogs, the logo number typed, OK pressed) and takes
// a picture of the dialog before and after OK.
//
// Usage: emblemix_run_demo.exe EMBLEMIX_EXE FOLDER NUMBER
//   FOLDER holds demo.dat and logo.bmp (emblemix-make-demo) and receives
//   dialog-before-ok.bmp and dialog-after-ok.bmp; Unix paths are taken as
//   paths on Wine's Z: drive. NUMBER is the logo slot, 1 to 12.
// Prints each step and the status line after OK; exits 0 when OK ended with
// the status line of a written firmware, 1 otherwise (the reason on stderr),
// 2 on bad usage.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/utf.h"
#include "tests/wine/program_driver.h"

namespace {

using wt::Program;

std::string U(const std::wstring& text) { return emblemix::WideToUtf8(text); }

void Say(const std::string& text) {
  std::printf("run_demo: %s\n", text.c_str());
  std::fflush(stdout);
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "run_demo: %s\n", why.c_str());
  std::fflush(stderr);
  return 1;
}

// The logo number from its argument: 1 to 12, 0 for anything else.
int LogoNumber(const std::wstring& text) {
  if (text.empty() || text.size() > 2) return 0;
  int n = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    n = n * 10 + (c - L'0');
  }
  return n >= 1 && n <= 12 ? n : 0;
}

// Chooses `path` through the "....." button `buttonId` and checks that the
// path edit `editId` shows it.
bool Choose(Program& program, int buttonId, const std::wstring& chooser, int editId,
            const std::wstring& path) {
  if (!program.ChooseFile(buttonId, chooser, path)) {
    Failed("the open-file dialog \"" + U(chooser) + "\" did not appear or close");
    return false;
  }
  if (program.Text(editId) != path) {
    Failed("after choosing " + U(path) + " the dialog shows \"" + U(program.Text(editId)) + "\"");
    return false;
  }
  Say("chose " + U(path));
  return true;
}

int RunDemo(const std::wstring& exe, const std::wstring& folder, int number) {
  const std::wstring firmware = folder + L"\\demo.dat";
  const std::wstring picture = folder + L"\\logo.bmp";
  const std::wstring before = folder + L"\\dialog-before-ok.bmp";
  const std::wstring after = folder + L"\\dialog-after-ok.bmp";
  DeleteFileW(before.c_str());
  DeleteFileW(after.c_str());

  Program program;
  if (!program.Start(exe, folder)) return Failed("the dialog of " + U(exe) + " did not appear");
  Say("the dialog is up");
  if (!Choose(program, IDC_BROWSE_FIRMWARE, wt::kFirmwareChooser, IDC_FIRMWARE_PATH, firmware) ||
      !Choose(program, IDC_BROWSE_PICTURE, wt::kPictureChooser, IDC_PICTURE_PATH, picture)) {
    return 1;
  }
  if (!program.SetNumber(number)) {
    return Failed("the logo number edit shows \"" + U(program.Number()) + "\", not " +
                  std::to_string(number));
  }
  Say("logo number " + std::to_string(number));
  if (!program.SaveScreenshot(before)) return Failed("could not write " + U(before));

  wt::Click(program.Item(IDOK));
  HWND box = nullptr;
  const bool answered = wt::WaitUntil(
      [&] {
        box = program.MessageBoxWindow();
        return box != nullptr || !program.Status().empty();
      },
      wt::kOkCommandWaitMs);
  const bool shot = program.SaveScreenshot(after);
  if (box) {
    const wt::MessageBoxSeen seen = program.ReadMessageBox(box);
    return Failed("OK showed a message box \"" + U(seen.caption) + "\": " + U(seen.text));
  }
  if (!answered) {
    return Failed("no status line within " + std::to_string(wt::kOkCommandWaitMs / 1000) +
                  " s of OK");
  }
  const std::wstring status = program.Status();
  Say("after OK the status line reads: " + U(status));
  if (status != wt::kWrittenSource && status != wt::kWrittenNew) {
    return Failed("that is not the status line of a written firmware");
  }
  if (!shot) return Failed("could not write " + U(after));

  // Closed as a person would, with Cancel; a program that stays is ended.
  wt::Click(program.Item(IDCANCEL));
  if (!program.WaitForExit()) return Failed("the program did not end after Cancel");
  return 0;
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and \n as they are
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const int number = argc == 4 ? LogoNumber(argv[3]) : 0;
  if (number == 0) {
    std::fprintf(stderr, "usage: emblemix_run_demo EMBLEMIX_EXE FOLDER NUMBER (1 to 12)\n");
    return 2;
  }
  return RunDemo(wt::WindowsPath(argv[1]), wt::WindowsPath(argv[2]), number);
}
