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
// dialog; "Отмена" writes nothing. (A logo from typed text: text_logo_dlg.h.)
//
// Message flow: the control wrappers call the handlers (AttachControls);
// the message map (converter_dlg.cc) has the rest:
//   placement radio buttons -> OnPlacement (its Otsu level, redraw)
//   method radio buttons    -> OnMethod
//   "Авто", "Обратить"      -> OnAuto, OnInvert
//   track bar               -> OnLevel (a threshold of its own)
//   WM_DRAWITEM             -> OnDrawItem (source and result)
//   WM_SHOWWINDOW, then kDecodeRest -> OnShowWindow, OnDecodeRest (the other placements)
//   "Сохранить..." (IDOK)   -> OnOK (the save dialog, then the file)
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
#include "ui/logo_result.h"
#include "ui/win/controls.h"
#include "ui/win/dialog.h"

class ConverterDialog : public win::MappedDialog<ConverterDialog> {
 public:
  // The side of the square the source is decoded to fit, in pixels; the
  // views show it at the result's size.
  static constexpr int kViewSide = 256;

  // Reads the picture at `source` (raises emblemix::FileError when it
  // cannot be read) and starts decoding it while the dialog's window is
  // made; a picture that cannot be decoded ends the dialog before it shows,
  // with Failure() saying why (an emblemix::PictureError, say).
  explicit ConverterDialog(const std::string& source);

  // The path that "Сохранить..." wrote; "" until then.
  const std::string& SavedPath() const { return saved_; }
  // Why the picture could not be opened; null when it was.
  std::exception_ptr Failure() const { return failure_; }

 protected:
  BOOL OnInitDialog() override;
  void AttachControls() override;
  void OnOK() override;

 private:
  friend class win::MappedDialog<ConverterDialog>;
  static const win::MapEntry<ConverterDialog> messageMap[];

  void OnPlacement();
  void OnMethod();
  void OnAuto();
  void OnInvert();
  void OnLevel();
  void OnDrawItem(win::Message& m);
  void OnShowWindow(win::Message& m);
  void OnDecodeRest(win::Message& m);

  // Posted once the dialog shows: the placements the first decoding lacks
  // are decoded then.
  static constexpr UINT kDecodeRest = WM_APP + 1;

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

  win::Control sourceView_;
  LogoResultView result_;
  win::RadioGroup placement_;  // in the order of emblemix::Placement
  win::RadioGroup method_;     // in the order of emblemix::TwoLevelMethod
  win::CheckBox auto_;
  win::CheckBox invert_;
  win::Control levelLabel_;
  win::TrackBar level_;
  win::Control levelValue_;
};

// Decodes the picture at `source` and runs the converter over it, owned by
// `owner`; returns the path of the saved logo, or "" when the user cancels.
// A picture that cannot be decoded is not opened: a message box says why
// (the texts of the string table), and "" is returned. A file that cannot
// be read raises emblemix::FileError.
std::string RunConverter(HWND owner, const std::string& source);

// The system's open-file dialog for a picture to convert, owned by `owner`;
// the chosen path, or "" on Cancel.
std::string ChoosePictureToConvert(HWND owner);
