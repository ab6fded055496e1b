// A dialog's static message map: a table whose rows name a message (for
// WM_COMMAND and WM_NOTIFY also a control id and a notification code) and the
// member function that handles it. The first matching row wins; a message
// that no row matches goes on to the dialog base (see dialog.h).
//
//   const win::MapEntry<CMyDlg> CMyDlg::messageMap[] = {
//       win::OnMessage(WM_PAINT, &CMyDlg::OnPaint),
//       win::OnCommand(IDOK, BN_CLICKED, &CMyDlg::OnGo),
//       win::OnNotify(IDC_SPIN, UDN_DELTAPOS, &CMyDlg::OnDeltaPos),
//   };
//   bool CMyDlg::Route(win::Message& m) { return win::RouteByMap(*this, messageMap, m); }
#pragma once

#include <windows.h>

#include <cstddef>

namespace win {

// One message as the dialog procedure received it, and the answer to it.
struct Message {
  UINT id;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  // A handler sets this to false to let the system's default handling act.
  bool handled = true;
};

template <class D>
struct MapEntry {
  UINT message;
  UINT id;    // control id: WM_COMMAND and WM_NOTIFY rows only
  UINT code;  // notification code: WM_COMMAND and WM_NOTIFY rows only
  void (D::*onCommand)();          // command rows: a handler without arguments
  void (D::*onMessage)(Message&);  // other rows: a handler that sees the message
};

template <class D>
constexpr MapEntry<D> OnMessage(UINT message, void (D::*handler)(Message&)) {
  return {message, 0, 0, nullptr, handler};
}

template <class D>
constexpr MapEntry<D> OnCommand(UINT id, UINT code, void (D::*handler)()) {
  return {WM_COMMAND, id, code, handler, nullptr};
}

template <class D>
constexpr MapEntry<D> OnNotify(UINT id, UINT code, void (D::*handler)(Message&)) {
  return {WM_NOTIFY, id, code, nullptr, handler};
}

// Calls the handler of the first row of `map` that matches m; returns false
// when none does.
template <class D, std::size_t N>
bool RouteByMap(D& dialog, const MapEntry<D> (&map)[N], Message& m) {
  for (const MapEntry<D>& row : map) {
    if (row.message != m.id) continue;
    if (m.id == WM_COMMAND && (LOWORD(m.wParam) != row.id || HIWORD(m.wParam) != row.code)) {
      continue;
    }
    if (m.id == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(m.lParam);
      if (header->idFrom != row.id || header->code != row.code) continue;
    }
    if (row.onCommand) {
      (dialog.*row.onCommand)();
    } else {
      (dialog.*row.onMessage)(m);
    }
    return true;
  }
  return false;
}

}  // namespace win
