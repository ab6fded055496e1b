// The application's start: common controls, then the main dialog, modally.
#include "ui/patch_app.h"

#include <commctrl.h>

#include "ui/patch_dlg.h"
#include "ui/win/message_box.h"

CPatchApp theApp;

// Runs the main dialog and returns false, which ends the program.
bool CPatchApp::InitInstance() {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);

  CPatchDlg dlg;
  SetMainWindow(&dlg);
  const INT_PTR result = dlg.DoModal();
  SetMainWindow(nullptr);
  if (result == -1) {
    // The dialog could not be made: say why instead of ending silently.
    const DWORD error = GetLastError();
    win::ReportError(nullptr, "The dialog could not be created: " + win::SystemErrorText(error));
    SetExitCode(1);
  }
  return false;
}
