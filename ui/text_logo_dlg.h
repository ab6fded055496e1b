// TextLogoDialog ("Логотип из текста"): a logo drawn from typed lines with a
// font the system's font chooser picks (its bytes from GetFontData, drawn
// by emblemix::RenderTextLogo as `emblemix-cli text` draws them), its
// alignment, bold and frame; the result is redrawn at every keystroke, and
// why a text cannot be drawn shows under it. "Сохранить..." writes the logo
// as a BMP (the result view and the save: logo_result.h) and ends the
// dialog; "Отмена" writes nothing.
//
// Message flow: the control wrappers call the handlers (AttachControls);
// the message map (text_logo_dlg.cc) has the rest:
//   text EN_CHANGE, alignment, "Жирный", frame list -> Render
//   "Шрифт..."            -> OnFont (ChooseFontW, then the font's bytes)
//   WM_DRAWITEM           -> OnDrawItem (the result)
//   "Сохранить..." (IDOK) -> OnOK (the save dialog, then the file)
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "engine/picture/text_logo.h"
#include "ui/logo_font.h"
#include "ui/logo_result.h"
#include "ui/win/controls.h"
#include "ui/win/dialog.h"

class TextLogoDialog : public win::MappedDialog<TextLogoDialog> {
 public:
  // With the system's sans-serif (Arial) until another font is chosen.
  TextLogoDialog();

  // The path that "Сохранить..." wrote; "" until then.
  const std::string& SavedPath() const { return saved_; }

 protected:
  BOOL OnInitDialog() override;
  void AttachControls() override;
  void OnOK() override;

 private:
  friend class win::MappedDialog<TextLogoDialog>;
  static const win::MapEntry<TextLogoDialog> messageMap[];

  void OnTextChange(win::Message& m);
  void OnDrawItem(win::Message& m);
  void OnFont();

  // Reads the bytes of font_ and shows its name; a font whose bytes are no
  // font of TrueType outlines leaves textFont_ empty.
  void LoadFont();
  // Draws the text with the options the controls show and shows the result
  // at once, or, when it cannot be drawn, an empty logo and why.
  void Render();

  std::string saved_;
  LOGFONTW font_{};
  std::optional<emblemix::TextFont> textFont_;
  std::string problem_;  // why the text cannot be drawn; "" when it can

  win::Edit text_;
  win::Control problemText_;
  win::Button fontButton_;
  win::Control fontName_;
  win::RadioGroup align_;  // left, centre, right
  win::CheckBox bold_;
  win::ComboBox frame_;  // "Нет", then 1 to TEXT_MAX_FRAME dots
  LogoResultView result_;
};

// The text logo dialog owned by `owner`; returns the path of the saved
// logo, or "" when the user cancels.
std::string RunTextConverter(HWND owner);
