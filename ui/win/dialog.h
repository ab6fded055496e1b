// A modal dialog made from a template in the program's resources.
//
// The dialog procedure hands every message to the derived class's message
// map (Route, see message_map.h; MappedDialog supplies it). What no row
// handles: WM_INITDIALOG goes to OnInitDialog; a control wrapper's
// notifications (WM_COMMAND from it, a track bar's WM_HSCROLL) go to the
// wrapper that listens to it (Listen, controls.h); IDOK and IDCANCEL go to
// OnOK and OnCancel, which end the dialog; F1 (WM_HELP) is swallowed, as the
// program has no help; everything else gets the system's default handling. An error that leaves a
// handler is shown in a stop box (message_box.h) and the dialog stays open.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  // Calls `notified` with the code of every notification that the child
  // `control` sends the dialog: the code of its WM_COMMAND, or the scroll
  // code of its WM_HSCROLL / WM_VSCROLL. The control wrappers' OnChange
  // rests on it; the listeners go with the dialog's window.
  void Listen(HWND control, std::function<void(UINT code)> notified);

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

  // The listener of `control`, or null.
  const std::function<void(UINT)>* ListenerOf(HWND control) const;

  int templateId_;
  HWND hwnd_ = nullptr;
  std::vector<std::pair<HWND, std::function<void(UINT)>>> listeners_;
};

// A dialog whose class D routes its messages through its message map,
// `static const win::MapEntry<D> messageMap[]` (D names MappedDialog<D> a
// friend when the map is private):
//
//   class CMyDlg : public win::MappedDialog<CMyDlg> { ... };
template <class D>
class MappedDialog : public Dialog {
 public:
  using Dialog::Dialog;

 protected:
  bool Route(Message& m) override { return RouteByMap(static_cast<D&>(*this), D::messageMap, m); }
};

}  // namespace win
