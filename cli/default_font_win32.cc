// The system's sans-serif font file on Windows: Arial, else Segoe UI, from
// the Windows fonts folder (both have Cyrillic).
#include <windows.h>

#include "base/utf.h"
#include "cli/text_command.h"

namespace emblemix::cli {

std::string DefaultFontPath() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  for (const wchar_t* name : {L"\\Fonts\\arial.ttf", L"\\Fonts\\segoeui.ttf"}) {
    const std::wstring path = std::wstring(folder, length) + name;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return WideToUtf8(path);
    }
  }
  return {};
}

}  // namespace emblemix::cli
