// What the Wine tests do inside Emblemix.exe through the hook DLL built
// beside the driver (in_program_probe.cc): measure the dialog's controls
// with their own fonts, drop files on the dialog as the shell does, and
// read its system menu.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/wine/program_driver.h"

namespace wt {

// One child window of the dialog as the program sees it.
struct ControlLayout {
  int id = 0;
  std::wstring windowClass;
  bool visible = false;
  RECT window{};  // in the dialog's client coordinates
  SIZE client{};  // the client area's size
  SIZE text{};    // the window text on one line in the control's font; 0 x 0 without text
  int fontHeight = 0;
  LONG style = 0;
  SIZE wrapped{};  // the text broken between words at the client width, as a static breaks it
};

struct DialogLayout {
  int logPixels = 0;   // GetDeviceCaps(LOGPIXELSY) in the program
  int windowDpi = 0;   // GetDpiForWindow of the dialog; 0 where Windows lacks it
  int awareness = -1;  // the thread's DPI awareness: 0 unaware, 1 system, 2 per monitor
  std::vector<ControlLayout> controls;  // in Z order, which is the tab order

  const ControlLayout* Find(int id) const;
};

// The children of `window` (a top-level window of the program's dialog
// thread: the dialog, or a dialog or box it opened; null for the dialog)
// measured inside the program; nullopt when the probe could not be loaded
// into it or did not answer.
std::optional<DialogLayout> ReadLayout(const Program& program, HWND window = nullptr);

enum class DropOutcome {
  Dropped,   // WM_DROPFILES was posted to a window that accepts files
  Refused,   // no window under the point accepts files
  NoAnswer,  // the probe could not be loaded or did not answer
};

// Drops `paths` (Windows paths) at the screen point `at`, as the shell
// does: the window there that accepts files (itself or its nearest
// ancestor) gets WM_DROPFILES with an HDROP made in the program. Returns
// before the drop is handled.
DropOutcome DropFiles(const Program& program, POINT at, const std::vector<std::wstring>& paths);

struct MenuItemSeen {
  unsigned id = 0;
  bool separator = false;
  std::wstring text;
};

// The items of the dialog's system menu, top to bottom; nullopt when the
// probe could not be loaded into the program or did not answer, an empty
// list when the dialog has no system menu.
std::optional<std::vector<MenuItemSeen>> ReadSystemMenu(const Program& program);

// Tells the dialog, as Windows does when it moves to a monitor of another
// DPI, that it now shows at `dpi` (WM_DPICHANGED); false when the probe
// could not be loaded into the program or did not answer.
bool ChangeDpi(const Program& program, int dpi);

// The middle of a control of the dialog, in screen coordinates.
POINT CentreOf(HWND window);

}  // namespace wt
