// CAboutDlg: the About box, opened from the main dialog's system menu. It
// shows the program's name and version; OK, Enter, Esc and the close box end
// it, and it changes nothing.
#pragma once

#include "res/resource.h"
#include "ui/win/dialog.h"

class CAboutDlg : public win::Dialog {
 public:
  CAboutDlg() : win::Dialog(IDD_ABOUTBOX) {}
};
