// ConverterDialog: turns any picture into the 128 x 128 two-level logo, with
// the source on the left and the result on the right, redrawn at every
// change of placement, method, threshold or inversion. The picture is
// decoded as emblemix-cli's conversion decodes it (a large JPEG at the
// reduced size the placement needs, emblemix::DecodeForConverter), on a
// thread of its own while the system makes the dialog's window, and placed
// on the logo's square in grey in each of the three ways, each exactly as
// the CLI places it; a placement that needs another decoded size (the
// centre) is decoded on a thread of its own while the dialog is open. The
// dialog keeps those and a small view of the source, not the picture, and
// every change redoes TwoLevels only.
// "Сохранить..." writes the logo as a BMP beside the source and ends the
// dialog; "Отмена" writes nothing.
//
// Opened without a picture, the dialog shows its text page instead: the
// typed lines drawn with a font the system's font chooser picks (its bytes
// from GetFontData, drawn by emblemix::RenderTextLogo as `emblemix-cli
// text` draws them), its alignment, bold and frame; the result is redrawn
// at every keystroke, and why a text cannot be drawn shows under it.
//
// Message flow (messageMap in converter_dlg.cc):
//   placement radio buttons BN_CLICKED -> OnPlacement (its Otsu level, redraw)
//   method radio buttons BN_CLICKED    -> OnMethod
//   "Авто", "Обратить" BN_CLICKED      -> OnAuto, OnInvert
//   track bar WM_HSCROLL               -> OnLevelScroll (a threshold of its own)
//   WM_DRAWITEM                        -> OnDrawItem (source and result)
//   text edit EN_CHANGE, alignment, "Жирный", frame list -> OnTextChange
//   "Шрифт..." BN_CLICKED             -> OnFont (ChooseFontW, then the font's bytes)
//   WM_SHOWWINDOW, then kDecodeRest    -> OnShowWindow, OnDecodeRest (the other placements)
//   "Сохранить..." (IDOK)              -> OnOK (the save dialog, then the file)
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "engine/picture/logo_conversion.h"
#include "engine/picture/text_logo.h"
#include "ui/win/controls.h"
#include "ui/win/dialog.h"

class ConverterDialog : public win::Dialog {
 public:
  // The sides of the two pictures on the screen, in pixels: the source fits
  // into this square, and the result shows each dot as 2 x 2 pixels.
  static constexpr int kViewSide = 256;

  // Reads the picture at `source` (raises emblemix::FileError when it
  // cannot be read) and starts decoding it while the dialog's window is
  // made; a picture that cannot be decoded ends the dialog before it shows,
  // with Failure() saying why (an emblemix::PictureError, say).
  explicit ConverterDialog(const std::string& source);
  // The text page, with the system's sans-serif (Arial) until another font
  // is chosen.
  ConverterDialog();

  // The path that "Сохранить..." wrote; "" until then.
  const std::string& SavedPath() const { return saved_; }
  // Why the picture could not be opened; null when it was.
  std::exception_ptr Failure() const { return failure_; }

 protected:
  BOOL OnInitDialog() override;
  void AttachControls() override;
  bool Route(win::Message& m) override;
  void OnOK() override;

 private:
  static const win::MapEntry<ConverterDialog> messageMap[];

  void OnPlacement(win::Message& m);
  void OnMethod(win::Message& m);
  void OnAuto(win::Message& m);
  void OnInvert(win::Message& m);
  void OnLevelScroll(win::Message& m);
  void OnDrawItem(win::Message& m);
  void OnTextChange(win::Message& m);
  void OnFont(win::Message& m);
  void OnShowWindow(win::Message& m);
  void OnDecodeRest(win::Message& m);

  // Posted once the dialog shows: the placements the first decoding lacks
  // are decoded then.
  static constexpr UINT kDecodeRest = WM_APP + 1;

  // The text page: hides the picture's controls, shows its own.
  void ShowTextPage();
  // Reads the bytes of font_ and shows its name; a font whose bytes are no
  // font of TrueType outlines leaves textFont_ empty.
  void LoadFont();
  // Draws the text with the current options and shows the result at once,
  // or, when it cannot be drawn, an empty logo and why.
  void RenderText();

  // Takes the decoded picture from opening_.
  void TakeOpening();
  // Starts decoding the placements that opening_ lacked, unless begun.
  void DecodeRest();
  // The current placement, waiting for its decoding where it is still
  // under way.
  const emblemix::GreyLogo& Placed();
  // Otsu's threshold of the current placement, then Threshold().
  void Place();
  // TwoLevels with the current options, then shows the result at once.
  void Threshold();
  // Enables the threshold controls as the method and "Авто" say and shows
  // the threshold in use.
  void ShowLevel();

  std::string source_;
  std::string saved_;
  // The source fitted into kViewSide x kViewSide: 32-bit BGR rows, top row
  // first, laid over white.
  int previewWidth_ = 0;
  int previewHeight_ = 0;
  std::vector<std::uint8_t> preview_;
  std::vector<std::uint8_t> encoded_;  // the picture's file, for the decodings below
  // The decoding the dialog opens with, until OnInitDialog takes it.
  std::future<emblemix::ConverterDecoding> opening_;
  std::exception_ptr failure_;
  // The placements, in the order of emblemix::Placement; those still being
  // decoded come from rest_. (The destructor waits for both decodings.)
  std::array<std::optional<emblemix::GreyLogo>, 3> placed_;
  std::future<std::array<std::optional<emblemix::GreyLogo>, 3>> rest_;
  int otsu_ = 128;
  emblemix::ConversionOptions options_;
  emblemix::LogoSlotImage dots_{};

  bool textPage_ = false;
  LOGFONTW font_{};
  std::optional<emblemix::TextFont> textFont_;
  emblemix::TextLogoOptions textOptions_;
  std::string textProblem_;  // why the text cannot be drawn; "" when it can

  win::Control sourceView_;
  win::Control resultView_;
  win::Control level_;
  win::Control levelValue_;
};

// Decodes the picture at `source` and runs the converter over it, owned by
// `owner`; returns the path of the saved logo, or "" when the user cancels.
// A picture that cannot be decoded is not opened: a message box says why
// (the texts of the string table), and "" is returned. A file that cannot
// be read raises emblemix::FileError.
std::string RunConverter(HWND owner, const std::string& source);

// The converter on its text page, owned by `owner`; returns the path of the
// saved logo, or "" when the user cancels.
std::string RunTextConverter(HWND owner);

// The system's open-file dialog for a picture to convert, owned by `owner`;
// the chosen path, or "" on Cancel.
std::string ChoosePictureToConvert(HWND owner);
