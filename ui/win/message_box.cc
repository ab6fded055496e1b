// Message boxes captioned with the application title.
#include "ui/win/message_box.h"

#include "base/utf.h"
#include "ui/win/app.h"

namespace win {

// Shows message boxes and fetches system error texts, converting between the program's UTF-8 and
// the UTF-16 of Windows.
int ShowMessageBox(HWND owner, const std::string& text, UINT type) {
  return MessageBoxW(owner, emblemix::Utf8ToWide(text).c_str(),
                     emblemix::Utf8ToWide(App::Current().Title()).c_str(), type);
}

void ReportError(HWND owner, const std::string& text) {
  ShowMessageBox(owner, text, MB_OK | MB_ICONSTOP);
}

std::string SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, so the pointer's own address is passed and LocalFree releases
  // it.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n != 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  LocalFree(buffer);
  // System sentences usually end with a line break, which would push the code onto another line;
  // without a sentence only "(error 5)" remains.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (!text.empty()) text += L' ';
  return emblemix::WideToUtf8(text) + "(error " + std::to_string(error) + ")";
}

}  // namespace win
