#include "ui/logo_font.h"

#include <cwchar>

#include "engine/picture/text_logo.h"

LOGFONTW DefaultLogoFont() {
  LOGFONTW font{};
  font.lfHeight = -72;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  wcscpy(font.lfFaceName, L"Arial");
  return font;
}

std::vector<std::uint8_t> FontFileBytes(const LOGFONTW& font) {
  constexpr DWORD kCollectionTag = 0x66637474;  // 'ttcf', as GetFontData takes tags
  std::vector<std::uint8_t> bytes;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT handle = CreateFontIndirectW(&font);
  const HGDIOBJ old = SelectObject(dc, handle);
  for (const DWORD table : {kCollectionTag, DWORD{0}}) {
    const DWORD size = GetFontData(dc, table, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0 || size > emblemix::TEXT_FONT_FILE_LIMIT) continue;
    bytes.resize(size);
    if (GetFontData(dc, table, 0, bytes.data(), size) == size) break;
    bytes.clear();
  }
  SelectObject(dc, old);
  DeleteObject(handle);
  DeleteDC(dc);
  return bytes;
}

std::wstring FaceNameOf(const LOGFONTW& font) {
  wchar_t name[LF_FACESIZE] = {};
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT handle = CreateFontIndirectW(&font);
  const HGDIOBJ old = SelectObject(dc, handle);
  GetTextFaceW(dc, LF_FACESIZE, name);
  SelectObject(dc, old);
  DeleteObject(handle);
  DeleteDC(dc);
  return name;
}
