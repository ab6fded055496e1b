// A dialog's static message map: a table whose rows name a message (for
// WM_COMMAND and WM_NOTIFY also a control id and a notification code) and the
// member function that handles it; every handler has the one shape
// void (Message&). The first matching row wins; a message that no row
// matches goes on to the dialog base (see dialog.h).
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

// What a row answers to: a message, and for WM_COMMAND and WM_NOTIFY also a
// control id and a notification code.
struct MapKey {
  UINT message;
  UINT id;
  UINT code;
};

// True when m is the message that `key` names (message_map.cc).
bool Matches(const MapKey& key, const Message& m);

template <class D>
struct MapEntry {
  MapKey key;
  void (D::*handler)(Message&);
};

template <class D>
constexpr MapEntry<D> OnMessage(UINT message, void (D::*handler)(Message&)) {
  return {{message, 0, 0}, handler};
}

template <class D>
constexpr MapEntry<D> OnCommand(UINT id, UINT code, void (D::*handler)(Message&)) {
  return {{WM_COMMAND, id, code}, handler};
}

template <class D>
constexpr MapEntry<D> OnNotify(UINT id, UINT code, void (D::*handler)(Message&)) {
  return {{WM_NOTIFY, id, code}, handler};
}

// Calls the handler of the first row of `map` that matches m; returns false
// when none does.
template <class D, std::size_t N>
bool RouteByMap(D& dialog, const MapEntry<D> (&map)[N], Message& m) {
  for (const MapEntry<D>& row : map) {
    if (!Matches(row.key, m)) continue;
    (dialog.*row.handler)(m);
    return true;
  }
  return false;
}

}  // namespace win
