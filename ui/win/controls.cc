// Control wrappers: the messages behind each operation.
#include "ui/win/controls.h"

#include <commctrl.h>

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

void Button::Attach(Dialog& dialog, int id) {
  Control::Attach(dialog.Handle(), id);
  dialog.Listen(hwnd_, [this](UINT code) {
    if (code == BN_CLICKED && clicked_) clicked_();
  });
}

void CheckBox::Attach(Dialog& dialog, int id) {
  Control::Attach(dialog.Handle(), id);
  dialog.Listen(hwnd_, [this](UINT code) {
    if (code == BN_CLICKED && changed_) changed_();
  });
}

bool CheckBox::Checked() const { return Send(BM_GETCHECK) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) const {
  Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

void RadioGroup::Attach(Dialog& dialog, std::initializer_list<int> ids) {
  buttons_.clear();
  for (const int id : ids) {
    const HWND button = GetDlgItem(dialog.Handle(), id);
    assert(button != nullptr);
    const int index = static_cast<int>(buttons_.size());
    buttons_.push_back(button);
    dialog.Listen(button, [this, index](UINT code) {
      if (code != BN_CLICKED || index == selected_) return;
      Select(index);
      if (changed_) changed_();
    });
  }
  Select(selected_);
}

int RadioGroup::Selected() const { return selected_; }

void RadioGroup::Select(int index) {
  selected_ = index;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    SendMessageW(buttons_[i], BM_SETCHECK,
                 static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void ComboBox::Attach(Dialog& dialog, int id) {
  Control::Attach(dialog.Handle(), id);
  dialog.Listen(hwnd_, [this](UINT code) {
    if (code == CBN_SELCHANGE && changed_) changed_();
  });
}

void ComboBox::Add(const std::string& text) const {
  const std::wstring wide = emblemix::Utf8ToWide(text);
  Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

int ComboBox::Selected() const {
  const LRESULT index = Send(CB_GETCURSEL);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void ComboBox::Select(int index) const { Send(CB_SETCURSEL, static_cast<WPARAM>(index)); }

void TrackBar::Attach(Dialog& dialog, int id) {
  Control::Attach(dialog.Handle(), id);
  dialog.Listen(hwnd_, [this](UINT) {
    if (changed_) changed_();
  });
}

void TrackBar::SetRange(int min, int max, int page, int ticEvery) const {
  Send(TBM_SETRANGE, FALSE, MAKELPARAM(min, max));
  Send(TBM_SETPAGESIZE, 0, page);
  Send(TBM_SETTICFREQ, static_cast<WPARAM>(ticEvery), 0);
}

int TrackBar::Position() const { return static_cast<int>(Send(TBM_GETPOS)); }

void TrackBar::SetPosition(int position) const { Send(TBM_SETPOS, TRUE, position); }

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
