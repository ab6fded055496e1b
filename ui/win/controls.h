// Wrappers over the controls of a dialog. A wrapper is a member of its dialog
// and is attached to its control by id once the dialog's window exists; it
// talks to the control by messages. Texts are UTF-8. The wrappers of
// controls a person works (Button, CheckBox, RadioGroup, ComboBox, TrackBar)
// listen to their own notifications through their dialog (Dialog::Listen)
// and call the function given to OnClick or OnChange, so that a dialog
// needs no message-map row for them:
//
//   bold_.Attach(*this, IDC_BOLD);
//   bold_.OnChange([this] { Redraw(); });
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/win/dialog.h"

namespace win {

class Control {
 public:
  // REQUIRES: the dialog has a child with this id.
  void Attach(HWND dialog, int id);
  HWND Handle() const { return hwnd_; }
  LRESULT Send(UINT id, WPARAM wParam = 0, LPARAM lParam = 0) const;

 protected:
  HWND hwnd_ = nullptr;
};

class Edit : public Control {
 public:
  // EM_SETSEL: selects start..end; (0, -1) selects all, (0, 0) puts the
  // caret at the start.
  void SetSel(int start, int end) const;
  // EM_REPLACESEL without undo. The edit sends EN_CHANGE before this returns.
  void ReplaceSel(const std::string& text) const;
  // At most the first maxChars UTF-16 units of the text, as GetWindowTextW
  // reads them into a buffer of maxChars + 1.
  std::wstring ReadText(int maxChars) const;
};

class Button : public Control {
 public:
  void Attach(Dialog& dialog, int id);
  // Called when the button is pressed (BN_CLICKED).
  void OnClick(std::function<void()> clicked) { clicked_ = std::move(clicked); }

 private:
  std::function<void()> clicked_;
};

class CheckBox : public Control {
 public:
  void Attach(Dialog& dialog, int id);
  bool Checked() const;
  void SetChecked(bool checked) const;
  // Called after a click has changed the box (BN_CLICKED of an auto box).
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  std::function<void()> changed_;
};

// Radio buttons of which one is chosen, numbered from 0 in the order given.
class RadioGroup {
 public:
  void Attach(Dialog& dialog, std::initializer_list<int> ids);
  // The chosen button's number; 0 when none is checked.
  int Selected() const;
  void Select(int index);
  // Called when a click chooses another button than before.
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  std::vector<HWND> buttons_;
  int selected_ = 0;
  std::function<void()> changed_;
};

// A drop-down list.
class ComboBox : public Control {
 public:
  void Attach(Dialog& dialog, int id);
  void Add(const std::string& text) const;
  // The chosen entry's number; -1 when none is.
  int Selected() const;
  void Select(int index) const;
  // Called when the person chooses an entry (CBN_SELCHANGE).
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  std::function<void()> changed_;
};

// A horizontal track bar.
class TrackBar : public Control {
 public:
  void Attach(Dialog& dialog, int id);
  // The positions min..max, Page Up / Down moving by `page`, a tick every
  // `ticEvery`.
  void SetRange(int min, int max, int page, int ticEvery) const;
  int Position() const;
  // Moves the thumb without calling OnChange.
  void SetPosition(int position) const;
  // Called after every move by keys or mouse (or TBM_SETPOS followed by a
  // scroll notification, as a test driver moves it).
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  std::function<void()> changed_;
};

// A font that the dialog's controls use; deleted with the wrapper, so it must
// outlive them (declare it in the dialog that owns them).
class Font {
 public:
  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  // Takes over the other's font, deleting its own: give the controls the
  // new font first.
  Font& operator=(Font&& other) noexcept;

  // Creates a normal-weight font of `twips` height (1/1440 inch) at `dpi`,
  // with the given character set and pitch-and-family. On failure the font
  // stays empty and controls keep their own font.
  void Create(const std::string& face, int twips, BYTE charSet, BYTE pitchAndFamily, int dpi);
  // Creates `like` again with its height scaled by numerator / denominator
  // (the same font at another DPI); on failure the font stays as it was.
  void CreateScaled(HFONT like, int numerator, int denominator);
  HFONT Handle() const { return font_; }
  // Gives the control this font (WM_SETFONT).
  void ApplyTo(const Control& control) const;

 private:
  HFONT font_ = nullptr;
};

}  // namespace win
