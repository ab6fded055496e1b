// Conversions between the engine's UTF-8 strings and the UTF-16 text of the
// Win32 API. Invalid input becomes U+FFFD rather than being dropped.
#pragma once

#include <cstddef>
#include <string>

namespace emblemix {

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
// The code points of a UTF-8 text.
std::u32string Utf8ToUtf32(const std::string& text);

// The byte length of the first `count` characters (code points) of a UTF-8
// text; the whole length when it has fewer.
std::size_t Utf8PrefixBytes(const std::string& text, std::size_t count);
// The number of characters (code points) of a UTF-8 text.
std::size_t Utf8Length(const std::string& text);

#ifdef _WIN32
// wchar_t is UTF-16 on Windows: the forms the ...W functions take.
inline std::wstring Utf8ToWide(const std::string& text) {
  const std::u16string u = Utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}
inline std::string WideToUtf8(const std::wstring& text) {
  return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}
#endif

}  // namespace emblemix
