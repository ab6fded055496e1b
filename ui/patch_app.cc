// The application's start: common controls, then the main dialog, modally.
#include "ui/patch_app.h"

#include <commctrl.h>

#include "ui/patch_dlg.h"

CPatchApp theApp;

// Runs the main dialog and returns false, which ends the program.
bool CPatchApp::InitInstance() {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);

  CPatchDlg dlg;
  SetMainWindow(&dlg);
  dlg.DoModal();  // IDCANCEL, or -1 if the dialog could not be made: either way we end
  SetMainWindow(nullptr);
  return false;
}
