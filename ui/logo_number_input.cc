// The logo number input: parsing, the range rule and its message, stepping.
#include "ui/logo_number_input.h"

#include <string>

#include "engine/firmware_image.h"
#include "res/resource.h"
#include "ui/win/app.h"
#include "ui/win/message_box.h"

namespace {

// The number of decimal digits of the largest logo number.
constexpr int MaxDigits() {
  int digits = 1;
  for (int n = emblemix::LOGO_SLOT_COUNT; n >= 10; n /= 10) ++digits;
  return digits;
}

// What one typed character is worth: its low seven bits less '0', so that
// ':' after '0' makes 10, as the edit has always read it.
int DigitValue(wchar_t c) { return (c & 0x7F) - '0'; }

}  // namespace

void LogoNumberInput::Attach(HWND dialog, int editId, int spinId) {
  dialog_ = dialog;
  edit_.Attach(dialog, editId);
  spin_.Attach(dialog, spinId);
  spin_.Send(UDM_SETRANGE32, 0, 100);
  spin_.Send(UDM_SETPOS32, 0, 50);
}

void LogoNumberInput::Store(int n) {
  const bool changed = n != value_;
  value_ = n;
  if (changed && changed_) changed_();
}

void LogoNumberInput::Show(int n) {
  Store(n);
  edit_.SetSel(0, -1);
  edit_.ReplaceSel(std::to_string(n));
}

void LogoNumberInput::Reset() {
  Store(1);
  edit_.SetSel(0, -1);
  edit_.ReplaceSel("1");  // EN_CHANGE: OnTextChanged stores 1
}

void LogoNumberInput::OnTextChanged() {
  const std::wstring text = edit_.ReadText(MaxDigits());
  if (!text.empty()) {
    int value = 0;
    for (wchar_t c : text) value = 10 * value + DigitValue(c);
    if (value >= 1 && value <= emblemix::LOGO_SLOT_COUNT) {
      Store(value);
      return;
    }
  }
  const std::string message =
      win::LoadText(IDS_NUMBER_RANGE, {std::to_string(emblemix::LOGO_SLOT_COUNT)});
  win::ShowMessageBox(dialog_, message, MB_OK);
  edit_.SetSel(0, -1);
  edit_.ReplaceSel("1");
  edit_.SetSel(0, -1);
}

LRESULT LogoNumberInput::OnDeltaPos(const NMUPDOWN& change) {
  // The ascending range set in Attach makes the upper arrow propose a
  // positive step and the lower arrow a negative one.
  if (change.iDelta != 0) Step(change.iDelta > 0 ? 1 : -1);
  return TRUE;
}

void LogoNumberInput::Step(int delta) {
  const int next = value_ + delta;
  Show(next >= 1 && next <= emblemix::LOGO_SLOT_COUNT ? next : value_);
}
