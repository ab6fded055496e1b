// A modal dialog made from a template in the program's resources.
//
// The dialog procedure hands every message to the derived class's message
// map (Route, see message_map.h). What no row handles: WM_INITDIALOG goes to
// OnInitDialog; IDOK and IDCANCEL go to OnOK and OnCancel, which end the
// dialog; F1 (WM_HELP) is swallowed, as the program has no help; everything
// else gets the system's default handling. An error that leaves a handler is
// shown in a stop box (message_box.h) and the dialog stays open.
#pragma once

#include <windows.h>

#include <string>

#include "ui/win/message_map.h"

namespace win {

class Dialog {
 public:
  explicit Dialog(int templateId) : templateId_(templateId) {}
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Shows the dialog, centred over its owner (or the screen), and returns
  // when it ends, with the value given to EndDialog; -1 when it cannot be
  // created. A null owner means the application's main window.
  INT_PTR DoModal(HWND owner = nullptr);
  void EndDialog(INT_PTR result);
  // The dialog's window while it is open, else null.
  HWND Handle() const { return hwnd_; }

 protected:
  // WM_INITDIALOG: attaches the controls. TRUE puts the focus on the first
  // tab stop.
  virtual BOOL OnInitDialog();
  // Attaches control wrappers to their controls (Control::Attach).
  virtual void AttachControls() {}
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // The derived class's message map; false when no row matches.
  virtual bool Route(Message& m);

  // A modal box owned by this dialog, captioned with the application title.
  // Returns the button pressed.
  int ShowMessageBox(const std::string& text, UINT type);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam);
  void Dispatch(Message& m);
  void CenterOverOwner();

  int templateId_;
  HWND hwnd_ = nullptr;
};

}  // namespace win
