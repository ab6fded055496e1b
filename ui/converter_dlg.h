// ConverterDialog: turns any picture into the 128 x 128 two-level logo, with
// the source on the left (turned and mirrored as it will be placed) and the
// result on the right, redrawn at every change of placement, turn, mirror,
// trim, tone, method, threshold or inversion, with the warning of large
// black areas under the options. The picture is decoded as emblemix-cli's
// conversion decodes it (a large JPEG at the reduced size the placement
// needs, emblemix::DecodeForConverter), on a thread of its own while the
// system makes the dialog's window, and placed on the logo's square in grey
// in each of the three ways, each exactly as the CLI places it; a placement
// that needs another decoded size (the centre) is decoded on a thread of its
// own while the dialog is open. The dialog keeps those and a small view of
// the source, not the picture, and every change but a turn, mirror or trim
// (which places the decoded levels again, emblemix::ReshapeDecoding) redoes
// TwoLevels only.
// A click on a dot of the result turns it over, a drag paints with the
// colour the first dot got (ConversionOptions::touched, kept through every
// other change; "Сбросить правки" clears them). Every change is a step of
// undo and redo (a drag one step), back to the picture as opened. A picture
// pasted from the clipboard is opened as a file would be, and starts the
// steps again.
// "Сохранить..." writes the logo as a BMP beside the source (and, as the
// check box in the save dialog says, its recipe beside it) and ends the
// dialog; "Отмена" writes nothing. "Открыть рецепт..." sets a recipe's
// options on the picture open, which must be the recipe's. (A logo from typed text:
// text_logo_dlg.h.)
//
// Message flow: the control wrappers call the handlers (AttachControls);
// the message map (converter_dlg.cc) has the rest:
//   placement radio buttons -> OnPlacement (its Otsu level, redraw)
//   "Повернуть на 90°", the two "Отразить" buttons, "Обрезать поля"
//                           -> OnShape (placed again)
//   tone track bars, their edit boxes -> OnToneBar, OnToneText
//   method combo box, "Обход змейкой" -> OnMethod
//   "Авто", "Обратить"      -> OnAuto, OnInvert
//   track bar               -> OnLevel (a threshold of its own)
//   mouse on the result     -> OnMouseDown, OnMouseMove, OnMouseUp (touch-up)
//   "Сбросить правки"       -> OnResetTouches
//   "Отменить", "Повторить", Ctrl+Z, Ctrl+Y (KeyFilter) -> OnUndo, OnRedo
//   "Вставить", Ctrl+V outside the edit boxes -> OnPaste
//   "Подпись" edit box      -> OnCaption (laid out; the picture placed above it)
//   "Открыть рецепт..."     -> OnOpenRecipe (its options on this picture)
//   WM_DRAWITEM             -> OnDrawItem (source and result)
//   WM_SHOWWINDOW, then kDecodeRest -> OnShowWindow, OnDecodeRest (the other placements)
//   "Сохранить..." (IDOK)   -> OnOK (the save dialog, then the file)
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/picture/logo_conversion.h"
#include "job/edit_history.h"
#include "ui/logo_result.h"
#include "ui/win/controls.h"
#include "ui/win/dialog.h"

class ConverterDialog : public win::MappedDialog<ConverterDialog> {
 public:
  // The side of the square the source is decoded to fit, in pixels; the
  // source view shows it two pixels a dot of the logo at 96 DPI.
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

  // The three tone controls, each a track bar and the edit box beside it.
  enum ToneControl { kBrightness, kContrast, kGamma, kToneControls };

  void OnPlacement();
  void OnShape(const emblemix::PictureShape& shape);
  void OnToneBar(ToneControl which);
  void OnToneText(ToneControl which, UINT code);
  void OnMethod();
  void OnAuto();
  void OnInvert();
  void OnLevel();
  void OnDrawItem(win::Message& m);
  void OnShowWindow(win::Message& m);
  void OnDecodeRest(win::Message& m);
  void OnDestroy(win::Message& m);
  void OnMouseDown(win::Message& m);
  void OnMouseMove(win::Message& m);
  void OnMouseUp(win::Message& m);
  void OnCaptureChanged(win::Message& m);
  void OnResetTouches();
  void OnUndo();
  void OnRedo();
  void OnPaste();
  void OnCaption();
  void OnOpenRecipe();
  // Reads the caption's font (the text logo's default) once.
  void LoadCaptionFont();
  // The recipe of the logo shown.
  std::string Recipe() const;
  // Shows why the caption typed cannot be drawn ("" when it can).
  void ShowCaptionProblem(const std::string& problem);

  // Ctrl+Z, Ctrl+Y and Ctrl+V (their characters, 26, 25 and 22) in any
  // control of the open converter, before the control has them: undo, redo
  // and paste (but in an edit box, which pastes text).
  static LRESULT CALLBACK KeyFilter(int code, WPARAM wParam, LPARAM lParam);

  // Posted once the dialog shows: the placements the first decoding lacks
  // are decoded then.
  static constexpr UINT kDecodeRest = WM_APP + 1;

  // Takes the decoded picture from opening_.
  void TakeOpening();
  // Takes `decoded` as the picture shown: its view and placements.
  void TakeDecoding(emblemix::ConverterDecoding decoded);
  // The source view's pixels from view_, turned and mirrored as the
  // options say (after the picture's own orientation).
  void ShowSource();
  // Takes the placements that decoding_ lacked from a decoding of rest_,
  // placed again where the shape has changed since it began.
  void TakeRest(emblemix::ConverterDecoding rest);
  // Starts decoding the placements that opening_ lacked, unless begun.
  void DecodeRest();
  // The current placement, waiting for its decoding where it is still
  // under way.
  const emblemix::GreyLogo& Placed();
  // Otsu's threshold of the current placement toned, then Threshold().
  void Place();
  // TwoLevels with the current options, then shows the result at once and
  // the warning of large black areas when it has them.
  void Threshold();
  // Writes the tone value `which` into its edit box as the CLI takes it.
  void ShowToneText(ToneControl which);
  // Enables the threshold controls as the method and "Авто" say and shows
  // the threshold in use.
  void ShowLevel();
  // The options as they are now made a step of undo, when they differ from
  // the last; the buttons enabled as the steps allow.
  void Commit();
  void ShowSteps();
  // Sets the options to `options` (a step undone or redone): the controls,
  // the source view and the result.
  void Restore(const emblemix::ConversionOptions& options);
  // Sets dot (x, y) to the colour of the stroke, as the last entry of
  // options_.touched, and shows it.
  void Touch(int x, int y);
  // Touches every dot on the line from the last one touched to (x, y).
  void TouchTo(int x, int y);
  // The black-area warning for the dots shown.
  void ShowBlackShare();

  std::string source_;
  std::string saved_;
  bool pasted_ = false;     // the picture came from the clipboard
  std::string sourceName_;  // the picture's name in a recipe
  // The source fitted into kViewSide x kViewSide: 32-bit BGR rows, top row
  // first, laid over white.
  int previewWidth_ = 0;
  int previewHeight_ = 0;
  std::vector<std::uint8_t> preview_;
  emblemix::RgbaImage view_;           // the decoded picture fitted, as decoded (not turned)
  std::vector<std::uint8_t> encoded_;  // the picture's file, for the decodings below
  // The decoding the dialog opens with, until OnInitDialog takes it.
  std::future<emblemix::ConverterDecoding> opening_;
  std::exception_ptr failure_;
  // The placements (in the order of emblemix::Placement) for the current
  // shape and the levels they are placed from; those still being decoded
  // come from rest_. (The destructor waits for both decodings.)
  emblemix::ConverterDecoding decoding_;
  std::future<emblemix::ConverterDecoding> rest_;
  int otsu_ = 128;
  emblemix::ConversionOptions options_;
  emblemix::EditHistory<emblemix::ConversionOptions> history_{emblemix::ConversionOptions{}};
  HHOOK keyFilter_ = nullptr;
  // The stroke of the touch-up under way: the colour it paints, the last dot
  // it touched (none while the pointer is off the dots).
  bool stroking_ = false;
  bool strokeBlack_ = false;
  std::optional<POINT> strokeAt_;
  std::wstring blackShareShown_;
  // The caption's font (read once the first caption is typed) and its
  // layout for options_.caption; why the text typed cannot be drawn.
  std::shared_ptr<const emblemix::TextFont> captionFont_;
  std::vector<std::uint8_t> captionFontBytes_;
  std::string captionFontName_;
  emblemix::CaptionLayout layout_;
  std::string captionProblemText_;
  bool writingCaption_ = false;  // EN_CHANGE of our own writing

  win::Control sourceView_;
  LogoResultView result_;
  win::RadioGroup placement_;  // in the order of emblemix::Placement
  win::Button rotate_;
  win::Button mirrorLeftRight_;
  win::Button mirrorTopBottom_;
  win::CheckBox trim_;
  std::array<win::TrackBar, kToneControls> toneBar_;
  std::array<win::Edit, kToneControls> toneText_;
  bool writingToneText_ = false;  // EN_CHANGE of our own writing is not a person's typing
  win::ComboBox method_;          // in the order of emblemix::TwoLevelMethod
  win::CheckBox serpentine_;
  win::CheckBox auto_;
  win::CheckBox invert_;
  win::Control levelLabel_;
  win::TrackBar level_;
  win::Control levelValue_;
  win::Control blackWarning_;
  win::Button undo_;
  win::Button redo_;
  win::Button resetTouches_;
  win::Button paste_;
  win::Button openRecipe_;
  win::Edit caption_;
  win::Control captionProblem_;
};

// The shape after a press of "Повернуть на 90°" (kRotate) or of an
// "Отразить" button: what the result shows is turned a quarter clockwise
// or mirrored as it is shown, whatever turns and mirrors came before. The
// shape keeps at most one mirror (both are a half turn).
enum class ShapePress { kRotate, kMirrorLeftRight, kMirrorTopBottom };
emblemix::PictureShape PressedShape(emblemix::PictureShape shape, ShapePress press);

// A tone value typed as emblemix-cli takes it: a whole number from -100 to
// 100 (brightness, contrast), or for gamma digits with at most one point (a
// comma is taken for one) from 0.1 to 10, read as the CLI reads it; none
// for other text.
std::optional<int> ToneLevelText(const std::wstring& text);
std::optional<double> GammaText(const std::wstring& text);

// Decodes the picture at `source` and runs the converter over it, owned by
// `owner`; returns the path of the saved logo, or "" when the user cancels.
// A picture that cannot be decoded is not opened: a message box says why
// (the texts of the string table), and "" is returned. A file that cannot
// be read raises emblemix::FileError.
std::string RunConverter(HWND owner, const std::string& source);

// The bytes of a BMP file holding the packed DIB `dib` (a BITMAPINFOHEADER
// or a later header, its masks and colours, then the pixels), as the
// clipboard's CF_DIB and CF_DIBV5 give it; empty when it is too short to
// hold its own header.
std::vector<std::uint8_t> BmpFileOfDib(const std::vector<std::uint8_t>& dib);

// The system's open-file dialog for a picture to convert, owned by `owner`;
// the chosen path, or "" on Cancel.
std::string ChoosePictureToConvert(HWND owner);
