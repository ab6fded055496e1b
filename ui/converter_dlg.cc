// The converter dialog: decoding as the CLI's conversion does, the staged recomputation, drawing
// the two pictures, the touch-up, undo and redo, pasting and saving the logo.
#include "ui/converter_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <exception>

#include <windowsx.h>

#include "base/utf.h"
#include "engine/file.h"
#include "job/logo_job.h"
#include "job/plain_texts.h"
#include "job/recipe.h"
#include "res/resource.h"
#include "ui/file_chooser.h"
#include "ui/logo_bitmap.h"
#include "ui/logo_font.h"
#include "ui/win/app.h"
#include "ui/win/message_box.h"

namespace {

using emblemix::PictureError;
using emblemix::PictureProblem;

std::string PictureProblemText(const PictureError& e) {
  switch (e.problem()) {
    case PictureProblem::NotAPicture:
      return win::LoadText(IDS_PICTURE_NOT_A_PICTURE);
    case PictureProblem::Damaged:
      return win::LoadText(IDS_PICTURE_DAMAGED);
    case PictureProblem::Unsupported:
      return win::LoadText(IDS_PICTURE_UNSUPPORTED);
    case PictureProblem::TooLarge:
      if (e.width() == 0) return win::LoadText(IDS_PICTURE_TOO_LARGE_FILE);
      return emblemix::FillInTooLarge(win::LoadText(IDS_PICTURE_TOO_LARGE), e);
  }
  return "";
}

// "C:\photos\photo.jpg" -> "C:\photos\photo-128.bmp".
std::string SuggestedLogoPath(const std::string& source) {
  const std::size_t name = source.find_last_of("/\\");
  const std::size_t dot = source.rfind('.');
  const bool hasExtension =
      dot != std::string::npos && (name == std::string::npos || dot > name + 1);
  return source.substr(0, hasExtension ? dot : source.size()) + "-128.bmp";
}

// The gamma track bar's positions -100..100 stand for 10^(p / 100), to two
// decimals, so that 1 is in the middle and both ends are as far.
constexpr int kGammaSteps = 100;

double GammaAt(int position) {
  return std::round(100 * std::pow(10.0, position / double{kGammaSteps})) / 100;
}

int GammaPosition(double gamma) {
  return std::clamp(static_cast<int>(std::lround(kGammaSteps * std::log10(gamma))), -kGammaSteps,
                    kGammaSteps);
}

// Whether two captions are the same (the font by the file it is).
bool SameCaption(const std::optional<emblemix::Caption>& x,
                 const std::optional<emblemix::Caption>& y) {
  if (!x || !y) return !x && !y;
  return x->text == y->text && x->font == y->font && x->size == y->size && x->bold == y->bold;
}

// Whether two sets of options give the same logo from the same picture.
bool SameOptions(const emblemix::ConversionOptions& a, const emblemix::ConversionOptions& b) {
  return a.placement == b.placement && a.method == b.method && a.threshold == b.threshold &&
         a.invert == b.invert && a.shape == b.shape && a.tone == b.tone &&
         a.serpentine == b.serpentine && SameCaption(a.caption, b.caption) &&
         a.touched == b.touched;
}

// The converter whose keys KeyFilter watches (one is open at a time).
ConverterDialog* g_filtered = nullptr;

// The picture on the clipboard: a PNG as it is, else a DIB as a BMP file's
// bytes (of CF_DIBV5 and CF_DIB the one listed first: what the clipboard's
// owner put there, not what the system made of it); empty when it holds
// none.
std::vector<std::uint8_t> ClipboardPicture(HWND owner) {
  std::vector<std::uint8_t> bytes;
  if (!OpenClipboard(owner)) return bytes;
  const UINT png = RegisterClipboardFormatW(L"PNG");
  UINT format = IsClipboardFormatAvailable(png) ? png : 0;
  for (UINT listed = EnumClipboardFormats(0); format == 0 && listed != 0;
       listed = EnumClipboardFormats(listed)) {
    if (listed == CF_DIBV5 || listed == CF_DIB) format = listed;
  }
  HANDLE data = format ? GetClipboardData(format) : nullptr;
  if (const void* locked = data ? GlobalLock(data) : nullptr) {
    const auto* at = static_cast<const std::uint8_t*>(locked);
    bytes.assign(at, at + GlobalSize(data));
    GlobalUnlock(data);
    if (format != png) bytes = BmpFileOfDib(bytes);
  }
  CloseClipboard();
  return bytes;
}

// "1", "0.1", "2.35": the fewest decimals that give `gamma` to two.
std::wstring GammaShown(double gamma) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%.2f", gamma);
  std::wstring shown = text;
  while (shown.back() == L'0') shown.pop_back();
  if (shown.back() == L'.') shown.pop_back();
  return shown;
}

}  // namespace

emblemix::PictureShape PressedShape(emblemix::PictureShape shape, ShapePress press) {
  if (shape.mirrorLeftRight && shape.mirrorTopBottom) {
    shape.mirrorLeftRight = shape.mirrorTopBottom = false;
    shape.rotate += 180;
  }
  const bool mirrored = shape.mirrorLeftRight || shape.mirrorTopBottom;
  switch (press) {
    case ShapePress::kRotate:
      // A quarter turn after a mirror is the mirror after the other quarter turn.
      shape.rotate += mirrored ? 270 : 90;
      break;
    case ShapePress::kMirrorLeftRight:
      if (shape.mirrorTopBottom) {
        shape.mirrorTopBottom = false;
        shape.rotate += 180;
      } else {
        shape.mirrorLeftRight = !shape.mirrorLeftRight;
      }
      break;
    case ShapePress::kMirrorTopBottom:
      if (shape.mirrorLeftRight) {
        shape.mirrorLeftRight = false;
        shape.rotate += 180;
      } else {
        shape.mirrorTopBottom = !shape.mirrorTopBottom;
      }
      break;
  }
  shape.rotate %= 360;
  return shape;
}

std::vector<std::uint8_t> BmpFileOfDib(const std::vector<std::uint8_t>& dib) {
  const auto word = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | dib[at + static_cast<std::size_t>(i)];
    return value;
  };
  if (dib.size() < 40) return {};
  const std::uint32_t header = word(0, 4);
  if (header < 40 || header > dib.size()) return {};
  const std::uint32_t bits = word(14, 2);
  const std::uint32_t compression = word(16, 4);
  const std::uint32_t used = word(32, 4);
  // Masks after a header of 40 bytes (BI_BITFIELDS: three, BI_ALPHABITFIELDS:
  // four); colours after the masks.
  std::size_t offset = header;
  if (header == 40 && compression == BI_BITFIELDS) offset += 12;
  if (header == 40 && compression == 6) offset += 16;
  const std::uint32_t colours = used != 0 ? used : bits <= 8 ? 1u << bits : 0;
  offset += std::size_t{colours} * 4;
  const std::size_t fileSize = 14 + dib.size();
  std::vector<std::uint8_t> file(14);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, static_cast<std::uint32_t>(fileSize));
  put(10, static_cast<std::uint32_t>(14 + offset));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

std::optional<int> ToneLevelText(const std::wstring& text) {
  const bool negative = !text.empty() && text[0] == L'-';
  const std::wstring digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return std::nullopt;
  const int n = (negative ? -1 : 1) * std::stoi(digits);
  if (n < -emblemix::kToneLimit || n > emblemix::kToneLimit) return std::nullopt;
  return n;
}

std::optional<double> GammaText(const std::wstring& text) {
  // Digits N with k after the point are N / 10^k, both exact, so the
  // quotient is the nearest double, as the CLI's strtod gives.
  long long n = 0;
  int decimals = -1, digits = 0;
  for (const wchar_t c : text) {
    if ((c == L'.' || c == L',') && decimals < 0 && digits > 0) {
      decimals = 0;
    } else if (c >= L'0' && c <= L'9' && digits < 12) {
      n = n * 10 + (c - L'0');
      ++digits;
      if (decimals >= 0) ++decimals;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || decimals == 0) return std::nullopt;
  const double gamma = static_cast<double>(n) / std::pow(10.0, std::max(decimals, 0));
  if (!(gamma >= emblemix::kMinGamma && gamma <= emblemix::kMaxGamma)) return std::nullopt;
  return gamma;
}

const win::MapEntry<ConverterDialog> ConverterDialog::messageMap[] = {
    win::OnMessage(WM_DRAWITEM, &ConverterDialog::OnDrawItem),
    win::OnMessage(WM_SHOWWINDOW, &ConverterDialog::OnShowWindow),
    win::OnMessage(ConverterDialog::kDecodeRest, &ConverterDialog::OnDecodeRest),
    win::OnMessage(WM_DESTROY, &ConverterDialog::OnDestroy),
    win::OnMessage(WM_LBUTTONDOWN, &ConverterDialog::OnMouseDown),
    // A quick second click is a double click to the system: a click all the same.
    win::OnMessage(WM_LBUTTONDBLCLK, &ConverterDialog::OnMouseDown),
    win::OnMessage(WM_MOUSEMOVE, &ConverterDialog::OnMouseMove),
    win::OnMessage(WM_LBUTTONUP, &ConverterDialog::OnMouseUp),
    win::OnMessage(WM_CAPTURECHANGED, &ConverterDialog::OnCaptureChanged),
};

ConverterDialog::ConverterDialog(const std::string& source)
    : MappedDialog(IDD_CONVERTER),
      source_(source),
      sourceName_(source.substr(source.find_last_of("/\\") + 1)),
      encoded_(emblemix::ReadPictureFile(source, emblemix::NativeFileSystem())) {
  // Decoded as the CLI's conversion decodes it for the first placement (a
  // large JPEG at the reduced size that placement needs): that placement,
  // the others those pixels give as the CLI would, and the source view.
  // Meanwhile the system makes the dialog's window; OnInitDialog waits.
  opening_ = std::async(std::launch::async, [this, placement = options_.placement] {
    return emblemix::DecodeForConverter(encoded_, placement, kViewSide);
  });
}

// The picture as opening_ decoded it; raises what the decoding raised.
void ConverterDialog::TakeOpening() { TakeDecoding(opening_.get()); }

void ConverterDialog::TakeDecoding(emblemix::ConverterDecoding decoded) {
  view_ = std::move(decoded.view);
  decoded.view = {};
  decoding_ = std::move(decoded);
  ShowSource();
}

void ConverterDialog::ShowSource() {
  // The view turned as the picture is (trimming aside), then the 32-bit BGR
  // rows of a DIB.
  const emblemix::RgbaImage shown =
      emblemix::ShapedView(view_, emblemix::UprightShape(encoded_, options_.shape));
  const std::size_t pixels = std::size_t{shown.width} * shown.height;
  previewWidth_ = static_cast<int>(shown.width);
  previewHeight_ = static_cast<int>(shown.height);
  preview_.assign(pixels * 4, 0);
  const std::uint8_t* rgb = shown.pixels.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::size_t c = 0; c < 3; ++c) preview_[4 * i + 2 - c] = rgb[3 * i + c];
  }
  if (sourceView_.Handle()) InvalidateRect(sourceView_.Handle(), nullptr, FALSE);
}

void ConverterDialog::TakeRest(emblemix::ConverterDecoding rest) {
  for (std::size_t i = 0; i < decoding_.placed.size(); ++i) {
    if (decoding_.placed[i] || !rest.placed[i]) continue;
    decoding_.placed[i] = rest.placed[i];
    decoding_.pixels[i] = rest.pixels[i];
  }
  if (!(rest.shape == decoding_.shape) || rest.pictureRows != decoding_.pictureRows)
    emblemix::ReshapeDecoding(decoding_, decoding_.shape, decoding_.pictureRows);
}

void ConverterDialog::OnShowWindow(win::Message& m) {
  // Once the dialog shows (not before: its showing would share the
  // processor with the decoding).
  if (m.wParam) PostMessageW(Handle(), kDecodeRest, 0, 0);
}

void ConverterDialog::OnDecodeRest(win::Message&) { DecodeRest(); }

void ConverterDialog::DecodeRest() {
  // A placement that needs the picture at another size (the centre, which
  // does not scale, needs every pixel) is decoded meanwhile, so that a
  // change of placement rarely waits.
  const bool lacking = std::any_of(decoding_.placed.begin(), decoding_.placed.end(),
                                   [](const auto& p) { return !p; });
  if (!lacking || rest_.valid() || encoded_.empty()) return;
  // All but the view, which the dialog keeps apart.
  emblemix::ConverterDecoding rest;
  rest.placed = decoding_.placed;
  rest.shape = decoding_.shape;
  rest.pictureRows = decoding_.pictureRows;
  rest.pixels = decoding_.pixels;
  rest.upright = decoding_.upright;
  rest_ = std::async(std::launch::async, [this, rest = std::move(rest)]() mutable {
    emblemix::DecodeMissingPlacements(encoded_, rest);
    return std::move(rest);
  });
}

void ConverterDialog::AttachControls() {
  sourceView_.Attach(Handle(), IDC_CONV_SOURCE);
  // Three pixels a dot at 96 DPI, large enough to touch one.
  result_.Attach(Handle(), IDC_CONV_RESULT, IDC_CONV_RESULT_LABEL, 3);
  undo_.Attach(*this, IDC_CONV_UNDO);
  undo_.OnClick([this] { OnUndo(); });
  redo_.Attach(*this, IDC_CONV_REDO);
  redo_.OnClick([this] { OnRedo(); });
  resetTouches_.Attach(*this, IDC_CONV_RESET_TOUCHES);
  resetTouches_.OnClick([this] { OnResetTouches(); });
  paste_.Attach(*this, IDC_CONV_PASTE);
  paste_.OnClick([this] { OnPaste(); });
  openRecipe_.Attach(*this, IDC_CONV_OPEN_RECIPE);
  openRecipe_.OnClick([this] { OnOpenRecipe(); });
  caption_.Attach(Handle(), IDC_CONV_CAPTION);
  Listen(caption_.Handle(), [this](UINT code) {
    if (code == EN_CHANGE && !writingCaption_) OnCaption();
  });
  captionProblem_.Attach(Handle(), IDC_CONV_CAPTION_PROBLEM);
  placement_.Attach(*this, {IDC_CONV_FIT, IDC_CONV_FILL, IDC_CONV_CENTER});
  placement_.OnChange([this] { OnPlacement(); });
  rotate_.Attach(*this, IDC_CONV_ROTATE);
  rotate_.OnClick([this] { OnShape(PressedShape(options_.shape, ShapePress::kRotate)); });
  mirrorLeftRight_.Attach(*this, IDC_CONV_MIRROR_LR);
  mirrorLeftRight_.OnClick(
      [this] { OnShape(PressedShape(options_.shape, ShapePress::kMirrorLeftRight)); });
  mirrorTopBottom_.Attach(*this, IDC_CONV_MIRROR_TB);
  mirrorTopBottom_.OnClick(
      [this] { OnShape(PressedShape(options_.shape, ShapePress::kMirrorTopBottom)); });
  trim_.Attach(*this, IDC_CONV_TRIM);
  trim_.OnChange([this] {
    emblemix::PictureShape shape = options_.shape;
    shape.trim = trim_.Checked();
    OnShape(shape);
  });
  const int bars[] = {IDC_CONV_BRIGHTNESS, IDC_CONV_CONTRAST, IDC_CONV_GAMMA};
  const int texts[] = {IDC_CONV_BRIGHTNESS_VALUE, IDC_CONV_CONTRAST_VALUE, IDC_CONV_GAMMA_VALUE};
  for (int i = 0; i < kToneControls; ++i) {
    const auto which = static_cast<ToneControl>(i);
    toneBar_[i].Attach(*this, bars[i]);
    toneBar_[i].OnChange([this, which] { OnToneBar(which); });
    toneText_[i].Attach(Handle(), texts[i]);
    Listen(toneText_[i].Handle(), [this, which](UINT code) { OnToneText(which, code); });
  }
  method_.Attach(*this, IDC_CONV_METHOD);
  method_.OnChange([this] { OnMethod(); });
  serpentine_.Attach(*this, IDC_CONV_SERPENTINE);
  serpentine_.OnChange([this] { OnMethod(); });
  auto_.Attach(*this, IDC_CONV_AUTO);
  auto_.OnChange([this] { OnAuto(); });
  invert_.Attach(*this, IDC_CONV_INVERT);
  invert_.OnChange([this] { OnInvert(); });
  levelLabel_.Attach(Handle(), IDC_CONV_LEVEL_LABEL);
  level_.Attach(*this, IDC_CONV_LEVEL);
  level_.OnChange([this] { OnLevel(); });
  levelValue_.Attach(Handle(), IDC_CONV_LEVEL_VALUE);
  blackWarning_.Attach(Handle(), IDC_CONV_BLACK_WARNING);
}

BOOL ConverterDialog::OnInitDialog() {
  MappedDialog::OnInitDialog();
  // The source view two pixels a dot of the logo at 96 DPI, in step above.
  const int sourceSide = 128 * ViewZoom(Handle()) + 2;
  SetWindowPos(sourceView_.Handle(), nullptr, 0, 0, sourceSide, sourceSide,
               SWP_NOMOVE | SWP_NOZORDER);
  GrowToHold(Handle(), result_.Handle());
  level_.SetRange(0, 255, 16, 32);
  auto_.SetChecked(true);
  for (int id = IDS_CONV_METHOD_THRESHOLD; id <= IDS_CONV_METHOD_SIERRA; ++id)
    method_.Add(win::LoadText(id));
  method_.Select(0);
  toneBar_[kBrightness].SetRange(-emblemix::kToneLimit, emblemix::kToneLimit, 10, 50);
  toneBar_[kContrast].SetRange(-emblemix::kToneLimit, emblemix::kToneLimit, 10, 50);
  toneBar_[kGamma].SetRange(-kGammaSteps, kGammaSteps, 10, 50);
  for (int i = 0; i < kToneControls; ++i) {
    toneText_[i].Send(EM_LIMITTEXT, 6);
    ShowToneText(static_cast<ToneControl>(i));
  }
  // The controls are ready: now the decoding begun with the dialog is
  // waited for.
  try {
    TakeOpening();
  } catch (...) {
    // Ended before it shows; RunConverter says why.
    failure_ = std::current_exception();
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // The button is worded by the recipe's row of the texts (IDS_RECIPE_OPEN).
  SetWindowTextW(openRecipe_.Handle(),
                 emblemix::Utf8ToWide(win::LoadText(IDS_RECIPE_OPEN)).c_str());
  history_.Reset(options_);
  ShowSteps();
  g_filtered = this;
  keyFilter_ = SetWindowsHookExW(WH_MSGFILTER, KeyFilter, nullptr, GetCurrentThreadId());
  Place();
  return TRUE;
}

void ConverterDialog::OnDestroy(win::Message& m) {
  m.handled = false;
  if (keyFilter_) UnhookWindowsHookEx(keyFilter_);
  keyFilter_ = nullptr;
  g_filtered = nullptr;
}

LRESULT CALLBACK ConverterDialog::KeyFilter(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  ConverterDialog* dialog = g_filtered;
  if (code == MSGF_DIALOGBOX && dialog && msg->message == WM_CHAR && msg->hwnd &&
      GetAncestor(msg->hwnd, GA_ROOT) == dialog->Handle()) {
    wchar_t name[16] = {};
    GetClassNameW(msg->hwnd, name, 16);
    const bool inEdit = _wcsicmp(name, L"Edit") == 0;
    switch (msg->wParam) {
      case 26:  // Ctrl+Z
        dialog->OnUndo();
        return 1;
      case 25:  // Ctrl+Y
        dialog->OnRedo();
        return 1;
      case 22:  // Ctrl+V
        if (inEdit) break;
        dialog->OnPaste();
        return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ConverterDialog::OnPlacement() {
  options_.placement = static_cast<emblemix::Placement>(placement_.Selected());
  Place();
  Commit();
}

// A turn, mirror or trim: the decoded levels placed again.
void ConverterDialog::OnShape(const emblemix::PictureShape& shape) {
  options_.shape = shape;
  emblemix::ReshapeDecoding(decoding_, shape, layout_.pictureRows);
  ShowSource();
  Place();
  Commit();
}

void ConverterDialog::OnToneBar(ToneControl which) {
  emblemix::Tone& tone = options_.tone;
  const int position = toneBar_[which].Position();
  if (which == kBrightness) tone.brightness = position;
  if (which == kContrast) tone.contrast = position;
  if (which == kGamma) {
    if (GammaPosition(tone.gamma) == position) return;  // already there, perhaps typed finer
    tone.gamma = GammaAt(position);
  }
  ShowToneText(which);
  Place();
  Commit();
}

// Typed text that the CLI would take sets the value and moves the track
// bar; other text waits, and is written over with the value when the box
// loses the focus.
void ConverterDialog::OnToneText(ToneControl which, UINT code) {
  if (code == EN_KILLFOCUS) ShowToneText(which);
  if (code != EN_CHANGE || writingToneText_) return;
  const std::wstring text = toneText_[which].ReadText(16);
  emblemix::Tone tone = options_.tone;
  int position = 0;
  if (which == kGamma) {
    const std::optional<double> gamma = GammaText(text);
    if (!gamma) return;
    tone.gamma = *gamma;
    position = GammaPosition(*gamma);
  } else {
    const std::optional<int> level = ToneLevelText(text);
    if (!level) return;
    (which == kBrightness ? tone.brightness : tone.contrast) = *level;
    position = *level;
  }
  toneBar_[which].SetPosition(position);
  if (tone == options_.tone) return;
  options_.tone = tone;
  Place();
  Commit();
}

void ConverterDialog::ShowToneText(ToneControl which) {
  const emblemix::Tone& tone = options_.tone;
  const std::wstring text = which == kGamma        ? GammaShown(tone.gamma)
                            : which == kBrightness ? std::to_wstring(tone.brightness)
                                                   : std::to_wstring(tone.contrast);
  const int position = which == kGamma        ? GammaPosition(tone.gamma)
                       : which == kBrightness ? tone.brightness
                                              : tone.contrast;
  if (toneBar_[which].Position() != position) toneBar_[which].SetPosition(position);
  // A value typed finer than it is shown ("1.005") keeps its text.
  const std::wstring typed = toneText_[which].ReadText(16);
  const bool same = which == kGamma ? GammaText(typed) == tone.gamma
                                    : ToneLevelText(typed) == ToneLevelText(text);
  if (same) return;
  writingToneText_ = true;
  SetWindowTextW(toneText_[which].Handle(), text.c_str());
  writingToneText_ = false;
}

void ConverterDialog::OnMethod() {
  options_.method = static_cast<emblemix::TwoLevelMethod>(std::max(0, method_.Selected()));
  options_.serpentine = serpentine_.Checked();
  ShowLevel();
  Threshold();
  Commit();
}

void ConverterDialog::OnAuto() {
  if (auto_.Checked()) {
    options_.threshold.reset();
  } else {
    options_.threshold = otsu_;  // start from the automatic choice
  }
  ShowLevel();
  Threshold();
  Commit();
}

void ConverterDialog::OnInvert() {
  options_.invert = invert_.Checked();
  Threshold();
  Commit();
}

// Any move of the track bar sets the threshold, while one is set by hand.
void ConverterDialog::OnLevel() {
  if (!options_.threshold) return;
  const int level = level_.Position();
  if (level == *options_.threshold) return;
  options_.threshold = level;
  ShowLevel();
  Threshold();
  Commit();
}

const emblemix::GreyLogo& ConverterDialog::Placed() {
  auto& placed = decoding_.placed[static_cast<std::size_t>(options_.placement)];
  if (!placed) DecodeRest();
  if (!placed && rest_.valid()) {
    try {
      TakeRest(rest_.get());
    } catch (const std::exception&) {
      // The picture decoded once already; should it fail now (no memory),
      // the placements it lacks show white.
    }
  }
  if (!placed) placed.emplace().fill(255);
  return *placed;
}

void ConverterDialog::Place() {
  // The automatic threshold is chosen after the tone, as TwoLevels chooses it.
  otsu_ = emblemix::OtsuThreshold(emblemix::Toned(Placed(), options_.tone), layout_.pictureRows);
  ShowLevel();
  Threshold();
}

void ConverterDialog::Threshold() {
  result_.Show(emblemix::FinishLogo(Placed(), options_, layout_));
  ShowBlackShare();
}

void ConverterDialog::ShowBlackShare() {
  const std::optional<int> black = emblemix::LargeBlackShare(result_.Dots());
  const std::wstring text =
      black ? emblemix::Utf8ToWide(win::LoadText(IDS_BLACK_SHARE, {std::to_string(*black)})) : L"";
  if (text == blackShareShown_) return;
  blackShareShown_ = text;
  SetWindowTextW(blackWarning_.Handle(), text.c_str());
}

void ConverterDialog::Commit() {
  if (SameOptions(options_, history_.Current())) return;
  history_.Push(options_);
  ShowSteps();
}

void ConverterDialog::ShowSteps() {
  EnableWindow(undo_.Handle(), history_.CanUndo());
  EnableWindow(redo_.Handle(), history_.CanRedo());
  EnableWindow(resetTouches_.Handle(), !options_.touched.empty());
}

void ConverterDialog::OnUndo() {
  if (stroking_ || !history_.CanUndo()) return;
  Restore(history_.Undo());
}

void ConverterDialog::OnRedo() {
  if (stroking_ || !history_.CanRedo()) return;
  Restore(history_.Redo());
}

void ConverterDialog::Restore(const emblemix::ConversionOptions& options) {
  const bool reshaped = !(options.shape == options_.shape);
  const bool recaptioned = !SameCaption(options.caption, options_.caption);
  options_ = options;
  if (recaptioned) {
    // A caption undone or redone was laid out once already.
    layout_ = emblemix::LayOutCaption(options_.caption);
    std::wstring text = options_.caption ? emblemix::Utf8ToWide(options_.caption->text) : L"";
    for (std::size_t at = 0; (at = text.find(L'\n', at)) != std::wstring::npos; at += 2)
      text.insert(at, 1, L'\r');
    writingCaption_ = true;
    SetWindowTextW(caption_.Handle(), text.c_str());
    writingCaption_ = false;
    ShowCaptionProblem({});
  }
  placement_.Select(static_cast<int>(options_.placement));
  trim_.SetChecked(options_.shape.trim);
  for (int i = 0; i < kToneControls; ++i) ShowToneText(static_cast<ToneControl>(i));
  method_.Select(static_cast<int>(options_.method));
  serpentine_.SetChecked(options_.serpentine);
  auto_.SetChecked(!options_.threshold);
  invert_.SetChecked(options_.invert);
  if (reshaped || layout_.pictureRows != decoding_.pictureRows)
    emblemix::ReshapeDecoding(decoding_, options_.shape, layout_.pictureRows);
  if (reshaped) ShowSource();
  Place();
  ShowSteps();
}

void ConverterDialog::OnCaption() {
  // The edit's line breaks as one, so that a recipe keeps the text as typed.
  std::string text =
      emblemix::WideToUtf8(caption_.ReadText(GetWindowTextLengthW(caption_.Handle())));
  std::erase(text, '\r');
  std::optional<emblemix::Caption> caption;
  emblemix::CaptionLayout layout;
  try {
    if (!emblemix::TextLines(text).empty()) {
      LoadCaptionFont();
      caption = emblemix::Caption{text, captionFont_, std::nullopt, false};
      layout = emblemix::LayOutCaption(caption);
    }
  } catch (const emblemix::TextLogoError& e) {
    // The logo stays as it was until the text can be drawn.
    ShowCaptionProblem(emblemix::CaptionTextOf(e));
    return;
  }
  ShowCaptionProblem({});
  options_.caption = std::move(caption);
  const bool moved = layout.pictureRows != layout_.pictureRows;
  layout_ = std::move(layout);
  if (moved) emblemix::ReshapeDecoding(decoding_, options_.shape, layout_.pictureRows);
  Place();
  Commit();
}

void ConverterDialog::LoadCaptionFont() {
  if (captionFont_) return;
  const LOGFONTW font = DefaultLogoFont();
  captionFontBytes_ = FontFileBytes(font);
  captionFont_ = std::make_shared<const emblemix::TextFont>(captionFontBytes_);
  // Its name in a recipe: the face the system gives, as a file of one face
  // or of a collection.
  const bool collection = captionFontBytes_.size() >= 4 &&
                          std::equal(captionFontBytes_.begin(), captionFontBytes_.begin() + 4,
                                     std::string_view("ttcf").begin());
  captionFontName_ = emblemix::WideToUtf8(FaceNameOf(font)) + (collection ? ".ttc" : ".ttf");
}

void ConverterDialog::OnOpenRecipe() {
  if (stroking_) return;
  const std::string path =
      ChooseFileToOpen(Handle(), IDS_RECIPE_OPEN_TITLE, IDS_RECIPE_OPEN_FILTER);
  if (path.empty()) return;
  emblemix::ConversionOptions options;
  try {
    const emblemix::Recipe recipe = emblemix::ReadRecipeFile(path, emblemix::NativeFileSystem());
    emblemix::CheckRecipeSource(recipe, encoded_);
    if (recipe.options.caption) LoadCaptionFont();
    options = emblemix::RecipeOptions(recipe, captionFont_, captionFontBytes_);
    // Laid out once here, so that a caption the font cannot draw is refused
    // before anything changes.
    emblemix::LayOutCaption(options.caption);
  } catch (const emblemix::RecipeError& e) {
    ShowMessageBox(emblemix::TextOf(e), MB_OK | MB_ICONEXCLAMATION);
    return;
  } catch (const emblemix::TextLogoError& e) {
    ShowMessageBox(emblemix::CaptionTextOf(e), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The recipe's options as one step, undone as any other.
  Restore(options);
  Commit();
}

std::string ConverterDialog::Recipe() const {
  return emblemix::WriteRecipe(options_, sourceName_, encoded_,
                               options_.caption ? captionFontName_ : std::string(),
                               options_.caption ? captionFontBytes_ : std::vector<std::uint8_t>());
}

void ConverterDialog::ShowCaptionProblem(const std::string& problem) {
  captionProblemText_ = problem;
  SetWindowTextW(captionProblem_.Handle(), emblemix::Utf8ToWide(problem).c_str());
}

void ConverterDialog::OnResetTouches() {
  if (options_.touched.empty()) return;
  options_.touched.clear();
  Threshold();
  Commit();
}

void ConverterDialog::OnMouseDown(win::Message& m) {
  const std::optional<POINT> dot =
      result_.DotAt(POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
  if (!dot) {
    m.handled = false;
    return;
  }
  // A click turns the dot over; the stroke paints with the colour it got.
  stroking_ = true;
  strokeBlack_ = !result_.Black(dot->x, dot->y);
  strokeAt_ = dot;
  SetCapture(Handle());
  Touch(dot->x, dot->y);
}

void ConverterDialog::OnMouseMove(win::Message& m) {
  if (!stroking_) {
    m.handled = false;
    return;
  }
  const std::optional<POINT> dot =
      result_.DotAt(POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
  if (dot && strokeAt_) TouchTo(dot->x, dot->y);
  if (dot && !strokeAt_) Touch(dot->x, dot->y);
  strokeAt_ = dot;
}

void ConverterDialog::OnMouseUp(win::Message& m) {
  if (!stroking_) {
    m.handled = false;
    return;
  }
  ReleaseCapture();  // WM_CAPTURECHANGED ends the stroke
  if (stroking_) OnCaptureChanged(m);
}

void ConverterDialog::OnCaptureChanged(win::Message& m) {
  if (!stroking_) {
    m.handled = false;
    return;
  }
  stroking_ = false;
  strokeAt_.reset();
  ShowBlackShare();
  Commit();
}

void ConverterDialog::Touch(int x, int y) {
  auto& touched = options_.touched;
  std::erase_if(touched, [&](const emblemix::TouchedDot& d) { return d.x == x && d.y == y; });
  touched.push_back({x, y, strokeBlack_});
  result_.SetDot(x, y, strokeBlack_);
  EnableWindow(resetTouches_.Handle(), TRUE);
}

void ConverterDialog::TouchTo(int x, int y) {
  // Every dot the line from the last one crosses (Bresenham's steps).
  int x0 = strokeAt_->x, y0 = strokeAt_->y;
  const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int error = dx + dy;
  while (x0 != x || y0 != y) {
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
    Touch(x0, y0);
  }
}

void ConverterDialog::OnPaste() {
  if (stroking_) return;
  const std::vector<std::uint8_t> bytes = ClipboardPicture(Handle());
  if (bytes.empty()) {
    ShowMessageBox(win::LoadText(IDS_CONV_NOTHING_TO_PASTE), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  emblemix::ConverterDecoding decoded;
  try {
    decoded = emblemix::DecodeForConverter(bytes, options_.placement, options_.shape,
                                           layout_.pictureRows, kViewSide);
  } catch (const PictureError& e) {
    ShowMessageBox(PictureProblemText(e), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The decoding of the other placements reads encoded_: it ends first.
  if (rest_.valid()) rest_.wait();
  rest_ = {};
  encoded_ = bytes;
  pasted_ = true;
  sourceName_ = bytes[0] == 'B' ? "pasted.bmp" : "pasted.png";
  // A new picture: the dots touched on the last one go, the other options
  // stay, and the steps start again from here.
  options_.touched.clear();
  history_.Reset(options_);
  ShowSteps();
  TakeDecoding(std::move(decoded));
  Place();
  DecodeRest();
}

void ConverterDialog::ShowLevel() {
  const bool byThreshold = options_.method == emblemix::TwoLevelMethod::Threshold;
  const int level = options_.threshold.value_or(otsu_);
  EnableWindow(auto_.Handle(), byThreshold);
  EnableWindow(levelLabel_.Handle(), byThreshold && options_.threshold);
  EnableWindow(level_.Handle(), byThreshold && options_.threshold);
  EnableWindow(levelValue_.Handle(), byThreshold);
  using M = emblemix::TwoLevelMethod;
  const M method = options_.method;
  const bool diffuses =
      method != M::Threshold && method != M::Bayer2 && method != M::Bayer4 && method != M::Bayer8;
  EnableWindow(serpentine_.Handle(), diffuses);
  if (level_.Position() != level) level_.SetPosition(level);
  SetWindowTextW(levelValue_.Handle(), std::to_wstring(level).c_str());
}

void ConverterDialog::OnDrawItem(win::Message& m) {
  const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam);
  m.result = TRUE;
  if (result_.Draw(item)) return;
  if (item.hwndItem != sourceView_.Handle()) {
    m.handled = false;
    return;
  }
  // The source, fitted into kViewSide pixels, two of them a dot of the logo.
  DrawViewFrame(item);
  const int zoom = ViewZoom(Handle());
  const int width = previewWidth_ * zoom / 2;
  const int height = previewHeight_ * zoom / 2;
  const int side = 128 * zoom;
  BITMAPINFO info{};
  info.bmiHeader = TopDownDibHeader(previewWidth_, previewHeight_, 32);
  SetStretchBltMode(item.hDC, HALFTONE);
  StretchDIBits(item.hDC, item.rcItem.left + 1 + (side - width) / 2,
                item.rcItem.top + 1 + (side - height) / 2, width, height, 0, 0, previewWidth_,
                previewHeight_, preview_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// "Сохранить...": the save dialog in the source's folder, then the logo
// written in one step. A file error is shown by the dialog base and the
// dialog stays open.
void ConverterDialog::OnOK() {
  if (!captionProblemText_.empty()) {
    ShowMessageBox(captionProblemText_, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // A pasted picture's logo goes beside the file first opened, by a name of its own.
  const std::string folder = source_.substr(0, source_.find_last_of("/\\") + 1);
  const std::string suggested =
      pasted_ ? folder + win::LoadText(IDS_CONV_PASTED_NAME) : SuggestedLogoPath(source_);
  // The offer to keep the recipe is as the person left it last.
  static bool keepRecipe = false;
  saved_ = SaveLogoAndRecipe(
      Handle(), suggested, source_, result_.Dots(), [this] { return Recipe(); }, keepRecipe);
  if (!saved_.empty()) EndDialog(IDOK);
}

std::string RunConverter(HWND owner, const std::string& source) {
  ConverterDialog dialog(source);
  // Decoding a large photo takes a moment.
  const HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  dialog.DoModal(owner);
  SetCursor(old);
  if (dialog.Failure()) {
    try {
      std::rethrow_exception(dialog.Failure());
    } catch (const PictureError& e) {
      win::ShowMessageBox(owner, PictureProblemText(e), MB_OK | MB_ICONEXCLAMATION);
      return {};
    }
  }
  return dialog.SavedPath();
}

std::string ChoosePictureToConvert(HWND owner) {
  return ChooseFileToOpen(owner, IDS_CONVERT_OPEN_TITLE, IDS_CONVERT_OPEN_FILTER);
}
