// The modal dialog base: its dialog procedure and default handling.
#include "ui/win/dialog.h"

#include <exception>

#include "ui/win/app.h"
#include "ui/win/message_box.h"

namespace win {
namespace {

// Messages whose answer a dialog procedure returns itself instead of
// through DWLP_MSGRESULT.
bool AnswersDirectly(UINT id) {
  switch (id) {
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

INT_PTR Dialog::DoModal(HWND owner) {
  if (owner == nullptr) owner = App::Current().MainWindow();
  return DialogBoxParamW(App::Current().Instance(), MAKEINTRESOURCEW(templateId_), owner,
                         DialogProc, reinterpret_cast<LPARAM>(this));
}

void Dialog::EndDialog(INT_PTR result) { ::EndDialog(hwnd_, result); }

BOOL Dialog::OnInitDialog() {
  AttachControls();
  return TRUE;
}

bool Dialog::Route(Message&) { return false; }

void Dialog::Listen(HWND control, std::function<void(UINT code)> notified) {
  listeners_.emplace_back(control, std::move(notified));
}

const std::function<void(UINT)>* Dialog::ListenerOf(HWND control) const {
  if (control == nullptr) return nullptr;
  for (const auto& [window, notified] : listeners_) {
    if (window == control) return &notified;
  }
  return nullptr;
}

int Dialog::ShowMessageBox(const std::string& text, UINT type) {
  return win::ShowMessageBox(hwnd_, text, type);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam) {
  if (id == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    reinterpret_cast<Dialog*>(lParam)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (self == nullptr) return FALSE;  // messages before WM_INITDIALOG

  Message m{id, wParam, lParam};
  try {
    self->Dispatch(m);
  } catch (const std::exception& e) {
    // A file error's text is its user-facing sentence.
    ReportError(hwnd, e.what());
    m = Message{id, wParam, lParam};
  }

  if (id == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->hwnd_ = nullptr;
    self->listeners_.clear();
  }
  if (!m.handled) return FALSE;
  if (AnswersDirectly(id)) return static_cast<INT_PTR>(m.result);
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, m.result);
  return TRUE;
}

void Dialog::Dispatch(Message& m) {
  if (m.id == WM_INITDIALOG) {
    m.result = OnInitDialog();
    CenterOverOwner();  // at the size OnInitDialog gave it
    return;
  }
  if (Route(m)) return;
  if (m.id == WM_COMMAND || m.id == WM_HSCROLL || m.id == WM_VSCROLL) {
    if (const auto* notified = ListenerOf(reinterpret_cast<HWND>(m.lParam))) {
      (*notified)(m.id == WM_COMMAND ? HIWORD(m.wParam) : LOWORD(m.wParam));
      return;
    }
  }
  if (m.id == WM_COMMAND && HIWORD(m.wParam) == BN_CLICKED) {
    if (LOWORD(m.wParam) == IDOK) return OnOK();
    if (LOWORD(m.wParam) == IDCANCEL) return OnCancel();
  }
  if (m.id == WM_HELP) return;  // no help file: F1 does nothing
  m.handled = false;
}

// The templates sit at 0, 0; the dialog opens in the middle of its owner, or
// of the screen's work area when it has none, and inside that work area.
void Dialog::CenterOverOwner() {
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT area = work;
  const HWND owner = GetWindow(hwnd_, GW_OWNER);
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);

  RECT own;
  GetWindowRect(hwnd_, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  int x = (area.left + area.right - width) / 2;
  int y = (area.top + area.bottom - height) / 2;
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win
