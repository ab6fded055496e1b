// Matching a message against a row of a message map: the one routing rule
// that every dialog's map shares.
#include "ui/win/message_map.h"

namespace win {

bool Matches(const MapKey& key, const Message& m) {
  if (key.message != m.id) return false;
  if (m.id == WM_COMMAND) return LOWORD(m.wParam) == key.id && HIWORD(m.wParam) == key.code;
  if (m.id == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(m.lParam);
    return header->idFrom == key.id && header->code == key.code;
  }
  return true;
}

}  // namespace win
