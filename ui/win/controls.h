// Wrappers over the controls of a dialog. A wrapper is a member of its dialog
// and is attached to its control by id once the dialog's window exists; it
// talks to the control by messages. Texts are UTF-8.
#pragma once

#include <windows.h>

#include <string>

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
