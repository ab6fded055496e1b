// The text logo dialog: the chosen font's bytes, the redraw at every change
// and the save.
#include "ui/text_logo_dlg.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "base/utf.h"
#include "job/plain_texts.h"
#include "res/resource.h"
#include "ui/win/app.h"
#include "ui/win/message_box.h"

namespace {

using emblemix::TextLogoError;
using emblemix::TextProblem;

}  // namespace

const win::MapEntry<TextLogoDialog> TextLogoDialog::messageMap[] = {
    win::OnCommand(IDC_CONV_TEXT, EN_CHANGE, &TextLogoDialog::OnTextChange),
    win::OnMessage(WM_DRAWITEM, &TextLogoDialog::OnDrawItem),
};

TextLogoDialog::TextLogoDialog() : MappedDialog(IDD_TEXT_LOGO), font_(DefaultLogoFont()) {}

void TextLogoDialog::AttachControls() {
  text_.Attach(Handle(), IDC_CONV_TEXT);
  problemText_.Attach(Handle(), IDC_CONV_TEXT_PROBLEM);
  fontButton_.Attach(*this, IDC_CONV_FONT);
  fontButton_.OnClick([this] { OnFont(); });
  fontName_.Attach(Handle(), IDC_CONV_FONT_NAME);
  align_.Attach(*this, {IDC_CONV_LEFT, IDC_CONV_CENTRED, IDC_CONV_RIGHT});
  align_.OnChange([this] { Render(); });
  bold_.Attach(*this, IDC_CONV_BOLD);
  bold_.OnChange([this] { Render(); });
  frame_.Attach(*this, IDC_CONV_FRAME);
  frame_.OnChange([this] { Render(); });
  result_.Attach(Handle(), IDC_CONV_RESULT, IDC_CONV_RESULT_LABEL);
}

BOOL TextLogoDialog::OnInitDialog() {
  MappedDialog::OnInitDialog();
  GrowToHold(Handle(), result_.Handle());
  frame_.Add(win::LoadText(IDS_TEXT_NO_FRAME));
  for (int n = 1; n <= emblemix::TEXT_MAX_FRAME; ++n) frame_.Add(std::to_string(n));
  frame_.Select(0);
  align_.Select(1);
  LoadFont();
  Render();
  SetFocus(text_.Handle());
  return FALSE;  // the focus is in the text
}

void TextLogoDialog::LoadFont() {
  SetWindowTextW(fontName_.Handle(), FaceNameOf(font_).c_str());
  textFont_.reset();
  try {
    textFont_.emplace(FontFileBytes(font_));
  } catch (const TextLogoError&) {
    // Render says why.
  }
}

void TextLogoDialog::OnTextChange(win::Message&) { Render(); }

// The system's font chooser, started at the current font; only fonts of
// TrueType outlines are offered.
void TextLogoDialog::OnFont() {
  LOGFONTW chosen = font_;
  CHOOSEFONTW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = Handle();
  choose.lpLogFont = &chosen;
  choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_TTONLY | CF_NOVERTFONTS;
  if (!ChooseFontW(&choose)) return;
  font_ = chosen;
  LoadFont();
  Render();
}

void TextLogoDialog::Render() {
  constexpr emblemix::TextAlign kAligns[] = {emblemix::TextAlign::Left, emblemix::TextAlign::Center,
                                             emblemix::TextAlign::Right};
  emblemix::TextLogoOptions options;
  options.align = kAligns[align_.Selected()];
  options.bold = bold_.Checked();
  options.frame = std::max(0, frame_.Selected());
  const int length = GetWindowTextLengthW(text_.Handle());
  const std::wstring typed = text_.ReadText(length);
  emblemix::LogoSlotImage dots{};
  problem_.clear();
  std::string shown;
  try {
    if (!textFont_) throw TextLogoError(TextProblem::NotAFont);
    dots = emblemix::RenderTextLogo(*textFont_, emblemix::WideToUtf8(typed), options).dots;
  } catch (const TextLogoError& e) {
    problem_ = emblemix::TextOf(e);
    // Nothing typed yet is no fault to point at.
    if (e.problem() != TextProblem::NoText) shown = problem_;
  }
  SetWindowTextW(problemText_.Handle(), emblemix::Utf8ToWide(shown).c_str());
  result_.Show(dots);
}

void TextLogoDialog::OnDrawItem(win::Message& m) {
  m.result = TRUE;
  if (!result_.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam))) m.handled = false;
}

// "Сохранить...": a text that cannot be drawn is refused with its reason;
// else the save dialog, then the logo written in one step. A file error is
// shown by the dialog base and the dialog stays open.
void TextLogoDialog::OnOK() {
  if (!problem_.empty()) {
    win::ShowMessageBox(Handle(), problem_, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  saved_ = SaveLogo(Handle(), win::LoadText(IDS_TEXT_SAVE_NAME), "", result_.Dots());
  if (!saved_.empty()) EndDialog(IDOK);
}

std::string RunTextConverter(HWND owner) {
  TextLogoDialog dialog;
  dialog.DoModal(owner);
  return dialog.SavedPath();
}
