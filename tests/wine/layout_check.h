// What a person sees of a window of Emblemix.exe, judged from what the
// in-program probe measures inside it (in_program.h): every visible control
// inside the window's client area, no two of them over each other (but a
// group box and what lies inside it), every static's and button's text
// whole in its control with the control's own font, and the controls of a
// page or state that is not shown hidden. Also the screen's DPI, set before
// the program starts, and the screenshots of the screens.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/wine/in_program.h"
#include "tests/wine/program_driver.h"

namespace wt {

// Sets the DPI that Emblemix.exe started from now on sees (Wine reads
// HKCU\Control Panel\Desktop LogPixels as a program starts) and puts the
// old value back when it goes.
class LogPixelsSetting {
 public:
  explicit LogPixelsSetting(DWORD dpi);
  ~LogPixelsSetting();
  LogPixelsSetting(const LogPixelsSetting&) = delete;
  LogPixelsSetting& operator=(const LogPixelsSetting&) = delete;
  bool set() const { return set_; }

 private:
  DWORD old_ = 0;
  bool had_ = false;
  bool set_ = false;
};

std::string ShowRect(const RECT& r);

// Records a failure for every rule above that `layout` (the children of
// `window` at `dpi`) breaks; `hidden` names controls that must not show
// (those of a page or state not shown; a control the window lacks is not
// shown either).
void CheckLayout(HWND window, const DialogLayout& layout, int dpi,
                 const std::vector<int>& hidden = {});

// One screen of the program: `window` measured and checked as above, and
// its screenshot saved as WORK_DIR\screens\NAME-DPI.bmp (run_wine_tests.sh
// makes PNGs of them in the build folder).
void CheckScreen(const Program& program, HWND window, const std::string& name, int dpi,
                 const std::vector<int>& hidden = {});

}  // namespace wt
