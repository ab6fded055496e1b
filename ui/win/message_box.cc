// Message boxes captioned with the application title.
#include "ui/win/message_box.h"

#include "engine/utf.h"
#include "ui/win/app.h"

namespace win {

int ShowMessageBox(HWND owner, const std::string& text, UINT type) {
  return MessageBoxW(owner, emblemix::Utf8ToWide(text).c_str(),
                     emblemix::Utf8ToWide(App::Current().Title()).c_str(), type);
}

void ReportError(HWND owner, const std::string& text) {
  ShowMessageBox(owner, text, MB_OK | MB_ICONSTOP);
}

}  // namespace win
