// Drives Emblemix.exe from outside, as a person would: starts it as its own
// process, finds its dialog and the windows it opens, reads their texts and
// clicks, types and pastes into them. Everything that crosses into the
// program goes through window messages; every wait is a bounded poll.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The ids of the program's controls and commands (IDOK and IDCANCEL are
// the system's).
#include "res/resource.h"
#include "tests/support/expected_texts.h"

namespace wt {

// Texts of the program that driving it relies on: the captions of its two
// open-file dialogs and the status line after a successful OK command (the
// chosen firmware replaced, or saved beside it as *new.dat).
inline const std::wstring kFirmwareChooser = L"Выбор файла прошивки";
inline const std::wstring kPictureChooser = L"Выбор файла рисунка";
inline const std::wstring kWrittenSource = emblemix::testing::texts::kWrittenSourceW;
inline const std::wstring kWrittenNew = emblemix::testing::texts::kWrittenNewW;

inline constexpr int kWaitMs = 15000;            // the longest any window may take to react
inline constexpr int kOkCommandWaitMs = 120000;  // one OK command on a 1 MB file

// Polls `done` every 10 ms until it returns true or timeoutMs has passed;
// returns its last answer. Messages of the driver's own thread are pumped
// meanwhile.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs);

// A Unix path as the Windows path of Wine's Z: drive (the root of the Unix
// file system); other paths only get backslashes.
std::wstring WindowsPath(std::wstring path);

// SendMessageTimeoutW; returns the result, or 0 when the send failed.
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
             int timeoutMs = kWaitMs);
// The text of any window, also of another process's controls (WM_GETTEXT).
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
// Start and end of an edit's selection (EM_GETSEL).
struct Selection {
  int start = -1;
  int end = -1;
  bool operator==(const Selection&) const = default;
};
Selection SelectionOf(HWND edit);
std::string Show(const Selection& selection);
// The first descendant of `parent` with this id and class ("" for any).
HWND FindDescendant(HWND parent, int id, const std::wstring& windowClass = L"");

// Clicks a push button (posted BM_CLICK: returns before the click is handled).
void Click(HWND button);
// Posts a key press (WM_KEYDOWN then WM_KEYUP) to a window.
void PressKey(HWND window, UINT virtualKey);

// Runs `action` (which may block, for example in a send that opens a modal
// box) on a worker thread.
class Background {
 public:
  explicit Background(std::function<void()> action);
  ~Background();  // joins
  bool done() const { return done_; }
  // Waits until the action has returned.
  bool Wait(int timeoutMs = kWaitMs);

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// What a message box shows.
struct MessageBoxSeen {
  HWND window = nullptr;
  std::wstring caption;
  std::wstring text;
  bool hasIcon = false;
};

// One run of Emblemix.exe and its main dialog.
class Program {
 public:
  Program() = default;
  ~Program();  // ends the process if it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts `exe` in the folder `cwd`, with `arguments` (each quoted on the
  // command line), and waits for its dialog.
  bool Start(const std::wstring& exe, const std::wstring& cwd,
             const std::vector<std::wstring>& arguments = {});
  bool Running() const;
  // Waits for the process to end.
  bool WaitForExit(int timeoutMs = kWaitMs);

  HWND dialog() const { return dialog_; }
  DWORD threadId() const { return threadId_; }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  std::wstring Text(int id) const { return TextOf(Item(id)); }
  std::wstring Status() const { return Text(IDC_STATUSBAR); }
  std::wstring Number() const { return Text(IDC_LOGO_NUMBER); }

  // Visible top-level dialog windows of the program other than the main
  // dialog (message boxes, file dialogs, the About box), newest first.
  std::vector<HWND> OtherDialogs() const;
  // The first of OtherDialogs whose caption is `caption`, waited for.
  HWND WaitForDialog(const std::wstring& caption, int timeoutMs = kWaitMs) const;
  // The message box open over the dialog, if any (static 0xFFFF present).
  HWND MessageBoxWindow() const;
  // The message box once it has opened; nullptr when none opens in time.
  HWND WaitForMessageBox(int timeoutMs = kWaitMs) const;
  MessageBoxSeen ReadMessageBox(HWND box) const;
  // Closes a window of the program with its OK or Cancel button and waits
  // until it has gone.
  bool CloseWith(HWND window, int buttonId) const;

  // Runs an action that may open a message box (a send that only returns
  // when the box is closed) on a worker thread, watching for the box:
  // returns the box, left open, or nullptr once the action has returned
  // without one. FinishAction then waits for the action to return.
  HWND RunWatchingForBox(std::function<void()> action);
  bool FinishAction(int timeoutMs = kWaitMs);

  // Selects characters of the number edit (EM_SETSEL).
  void SelectNumber(int start, int end) const;
  // Types characters into the number edit (WM_CHAR, one by one).
  void TypeNumber(const std::wstring& chars) const;
  // Sets the number by selecting all and typing its digits; no box expected.
  bool SetNumber(int n);

  // Chooses a file through the "....." button `buttonId` (or another button
  // that opens a file dialog, such as "Извлечь..."): waits for the file
  // dialog with `title`, types `path` into its file-name box and presses
  // its default button. `suggested`, when given, receives the name the box
  // held before. Returns false if some window did not appear or close.
  bool ChooseFile(int buttonId, const std::wstring& title, const std::wstring& path,
                  std::wstring* suggested = nullptr);

  // Writes a picture of the dialog as it is on the screen to a .bmp file.
  bool SaveScreenshot(const std::wstring& bmpPath) const;

 private:
  // One start: false when it could not be created, ended, or showed no dialog.
  bool StartOnce(const std::wstring& exe, const std::wstring& cwd,
                 const std::vector<std::wstring>& arguments);

  PROCESS_INFORMATION process_{};
  HWND dialog_ = nullptr;
  DWORD threadId_ = 0;
  std::unique_ptr<Background> pending_;
};

// The pixels of a rectangle of the screen, 0xRRGGBB, top row first.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};
// What `window` shows on the screen now (its window rectangle); empty when
// it cannot be read.
ScreenPixels CaptureWindow(HWND window);
// Runs `exe` with the whole command line `line` (the program's name first)
// and `startup`, handing it the inheritable handles when `inheritHandles`;
// waits up to a minute for it to end (then ends it). Its exit code, or
// 0xFFFFFFFF when it could not be started.
DWORD RunAndWait(const std::wstring& exe, std::wstring line, STARTUPINFOW startup,
                 bool inheritHandles);

// `window` redrawn and saved as it is on the screen, as a 32-bit .bmp
// (run_wine_tests.sh turns dialog-*.bmp into PNG); false when it cannot be.
bool SaveWindowScreenshot(HWND window, const std::wstring& bmpPath);

// Types into an edit of another process (WM_CHAR per character).
void TypeInto(HWND edit, const std::wstring& chars);

}  // namespace wt
