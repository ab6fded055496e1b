// Control wrappers: the messages behind each operation.
#include "ui/win/controls.h"

#include <cassert>
#include <vector>

#include "base/utf.h"

namespace win {

// Sends each operation to the control through the handle that Attach stores, so Attach comes
// first. Text going in is converted from UTF-8, while ReadText returns the control's UTF-16
// unconverted. Font owns one GDI handle and deletes it when replaced or destroyed; ApplyTo only
// lends it to a control.
void Control::Attach(HWND dialog, int id) {
  hwnd_ = GetDlgItem(dialog, id);
  assert(hwnd_ != nullptr);
}

LRESULT Control::Send(UINT id, WPARAM wParam, LPARAM lParam) const {
  return SendMessageW(hwnd_, id, wParam, lParam);
}

void Edit::SetSel(int start, int end) const {
  Send(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void Edit::ReplaceSel(const std::string& text) const {
  const std::wstring wide = emblemix::Utf8ToWide(text);
  Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::wstring Edit::ReadText(int maxChars) const {
  std::vector<wchar_t> buffer(static_cast<std::size_t>(maxChars) + 1);
  const int n = GetWindowTextW(hwnd_, buffer.data(), maxChars + 1);
  return std::wstring(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

Font::~Font() {
  if (font_ != nullptr) DeleteObject(font_);
}

Font& Font::operator=(Font&& other) noexcept {
  if (this != &other) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = other.font_;
    // Without this the other's destructor would delete the handle now owned here.
    other.font_ = nullptr;
  }
  return *this;
}

void Font::Create(const std::string& face, int twips, BYTE charSet, BYTE pitchAndFamily, int dpi) {
  // A negative height asks for character height without internal leading; 1440 twips make an inch,
  // so 180 twips at 96 DPI give -12.
  const int height = -MulDiv(twips, dpi, 1440);
  if (font_ != nullptr) DeleteObject(font_);
  font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charSet, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily,
                      emblemix::Utf8ToWide(face).c_str());
}

void Font::CreateScaled(HFONT like, int numerator, int denominator) {
  LOGFONTW description{};
  if (like == nullptr || GetObjectW(like, sizeof description, &description) == 0) return;
  description.lfHeight = MulDiv(description.lfHeight, numerator, denominator);
  description.lfWidth = MulDiv(description.lfWidth, numerator, denominator);
  // Made before the old font is deleted, so a failure keeps that one and `like` may be this
  // wrapper's own handle.
  const HFONT font = CreateFontIndirectW(&description);
  if (font == nullptr) return;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
}

void Font::ApplyTo(const Control& control) const {
  if (font_ != nullptr) control.Send(WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

}  // namespace win
