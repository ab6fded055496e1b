// The status line's one operation.
#include "ui/status_bar.h"

#include <commctrl.h>

#include "base/utf.h"

void CSbarctrl1::SetText(const std::string& text) {
  if (hwnd_ == nullptr) return;
  const std::wstring wide = emblemix::Utf8ToWide(text);
  Send(SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));  // part 0, sunken
}
