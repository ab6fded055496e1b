// LogoNumberInput: the logo number of the main dialog, typed into the number
// edit or stepped with the up-down control beside it. It holds the number
// (1 to LOGO_SLOT_COUNT), reads what is typed, refuses a number out of range
// with the range message, and shows the number it holds.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>

#include "ui/win/controls.h"

class LogoNumberInput {
 public:
  // Attaches the edit and the up-down control of `dialog`. The up-down
  // control gets a range and a middle position that are never read: only
  // its clicks count, and both arrows always look and act alive.
  void Attach(HWND dialog, int editId, int spinId);
  int Value() const { return value_; }
  // Called whenever the number it holds changes.
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

  // Stores n and writes it into the edit, replacing its whole text, with the
  // caret after the number. The edit's EN_CHANGE reads it back.
  void Show(int n);
  // Starts with 1 in the edit, selected.
  void Reset();

  // EN_CHANGE of the edit. Reads as many characters as the largest number
  // has digits, each worth its low seven bits less '0', with no digit test:
  // "07" is 7, "0:" is 10, and "123" is read as "12". A number in range is
  // stored and the text left as typed; anything else (an empty edit too)
  // brings up the range message and resets the edit to "1", selected, whose
  // EN_CHANGE stores 1.
  void OnTextChanged();
  // UDN_DELTAPOS of the up-down control, for every click of an arrow (and
  // every repeat while one is held): one step up or down with no
  // wrap-around, and the number shown again in every case. Returns TRUE,
  // the answer that keeps the control's own position from moving.
  LRESULT OnDeltaPos(const NMUPDOWN& change);

 private:
  void Step(int delta);
  void Store(int n);

  HWND dialog_ = nullptr;
  win::Edit edit_;
  win::Control spin_;
  int value_ = 1;
  std::function<void()> changed_;
};
