// CSbarctrl1: the status line at the bottom of the main dialog, a common
// status bar control (msctls_statusbar32, IDC_STATUSBAR) with a single part.
// The control answers WM_GETTEXT with that part's text.
#pragma once

#include <string>

#include "ui/win/controls.h"

class CSbarctrl1 : public win::Control {
 public:
  // Shows text in the status line; "" clears it. Does nothing while the
  // wrapper is not attached.
  void SetText(const std::string& text);
};
