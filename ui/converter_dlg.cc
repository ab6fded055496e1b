// The converter dialog: decoding as the CLI's conversion does, the staged recomputation, drawing
// the two pictures and saving the logo.
#include "ui/converter_dlg.h"

#include <algorithm>
#include <exception>

#include "engine/file.h"
#include "job/logo_job.h"
#include "res/resource.h"
#include "ui/file_chooser.h"
#include "ui/logo_bitmap.h"
#include "ui/win/app.h"
#include "ui/win/message_box.h"

namespace {

using emblemix::PictureError;
using emblemix::PictureProblem;

std::string TextOf(const PictureError& e) {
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

}  // namespace

const win::MapEntry<ConverterDialog> ConverterDialog::messageMap[] = {
    win::OnMessage(WM_DRAWITEM, &ConverterDialog::OnDrawItem),
    win::OnMessage(WM_SHOWWINDOW, &ConverterDialog::OnShowWindow),
    win::OnMessage(ConverterDialog::kDecodeRest, &ConverterDialog::OnDecodeRest),
};

ConverterDialog::ConverterDialog(const std::string& source)
    : MappedDialog(IDD_CONVERTER),
      source_(source),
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
void ConverterDialog::TakeOpening() {
  emblemix::ConverterDecoding decoded = opening_.get();
  // The source view: the picture fitted into the square, over white, as
  // the 32-bit BGR rows of a DIB.
  const emblemix::RgbaImage& view = decoded.view;
  previewWidth_ = static_cast<int>(view.width);
  previewHeight_ = static_cast<int>(view.height);
  preview_.resize(std::size_t{view.width} * view.height * 4);
  for (std::size_t i = 0, j = 0; i < preview_.size(); i += 4, j += 3) {
    preview_[i] = view.pixels.data()[j + 2];
    preview_[i + 1] = view.pixels.data()[j + 1];
    preview_[i + 2] = view.pixels.data()[j];
  }
  placed_ = std::move(decoded.placed);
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
  const bool lacking =
      std::any_of(placed_.begin(), placed_.end(), [](const auto& p) { return !p; });
  if (!lacking || rest_.valid() || encoded_.empty()) return;
  rest_ = std::async(std::launch::async, [this, lacking = placed_] {
    emblemix::ConverterDecoding rest;
    rest.placed = lacking;
    emblemix::DecodeMissingPlacements(encoded_, rest);
    return rest.placed;
  });
}

void ConverterDialog::AttachControls() {
  sourceView_.Attach(Handle(), IDC_CONV_SOURCE);
  result_.Attach(Handle(), IDC_CONV_RESULT, IDC_CONV_RESULT_LABEL);
  placement_.Attach(*this, {IDC_CONV_FIT, IDC_CONV_FILL, IDC_CONV_CENTER});
  placement_.OnChange([this] { OnPlacement(); });
  method_.Attach(*this, {IDC_CONV_THRESHOLD, IDC_CONV_FLOYD, IDC_CONV_ATKINSON});
  method_.OnChange([this] { OnMethod(); });
  auto_.Attach(*this, IDC_CONV_AUTO);
  auto_.OnChange([this] { OnAuto(); });
  invert_.Attach(*this, IDC_CONV_INVERT);
  invert_.OnChange([this] { OnInvert(); });
  levelLabel_.Attach(Handle(), IDC_CONV_LEVEL_LABEL);
  level_.Attach(*this, IDC_CONV_LEVEL);
  level_.OnChange([this] { OnLevel(); });
  levelValue_.Attach(Handle(), IDC_CONV_LEVEL_VALUE);
}

BOOL ConverterDialog::OnInitDialog() {
  MappedDialog::OnInitDialog();
  // The source view as large as the result, just left of it.
  SetWindowPos(sourceView_.Handle(), nullptr, 0, 0, 128 * result_.Zoom() + 2,
               128 * result_.Zoom() + 2, SWP_NOMOVE | SWP_NOZORDER);
  GrowToHold(Handle(), result_.Handle());
  level_.SetRange(0, 255, 16, 32);
  auto_.SetChecked(true);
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
  Place();
  return TRUE;
}

void ConverterDialog::OnPlacement() {
  options_.placement = static_cast<emblemix::Placement>(placement_.Selected());
  Place();
}

void ConverterDialog::OnMethod() {
  options_.method = static_cast<emblemix::TwoLevelMethod>(method_.Selected());
  ShowLevel();
  Threshold();
}

void ConverterDialog::OnAuto() {
  if (auto_.Checked()) {
    options_.threshold.reset();
  } else {
    options_.threshold = otsu_;  // start from the automatic choice
  }
  ShowLevel();
  Threshold();
}

void ConverterDialog::OnInvert() {
  options_.invert = invert_.Checked();
  Threshold();
}

// Any move of the track bar sets the threshold, while one is set by hand.
void ConverterDialog::OnLevel() {
  if (!options_.threshold) return;
  const int level = level_.Position();
  if (level == *options_.threshold) return;
  options_.threshold = level;
  ShowLevel();
  Threshold();
}

const emblemix::GreyLogo& ConverterDialog::Placed() {
  auto& placed = placed_[static_cast<std::size_t>(options_.placement)];
  if (!placed) DecodeRest();
  if (!placed && rest_.valid()) {
    try {
      placed_ = rest_.get();
    } catch (const std::exception&) {
      // The picture decoded once already; should it fail now (no memory),
      // the placements it lacks show white.
    }
  }
  if (!placed) placed.emplace().fill(255);
  return *placed;
}

void ConverterDialog::Place() {
  otsu_ = emblemix::OtsuThreshold(Placed());
  ShowLevel();
  Threshold();
}

void ConverterDialog::Threshold() { result_.Show(emblemix::TwoLevels(Placed(), options_)); }

void ConverterDialog::ShowLevel() {
  const bool byThreshold = options_.method == emblemix::TwoLevelMethod::Threshold;
  const int level = options_.threshold.value_or(otsu_);
  EnableWindow(auto_.Handle(), byThreshold);
  EnableWindow(levelLabel_.Handle(), byThreshold && options_.threshold);
  EnableWindow(level_.Handle(), byThreshold && options_.threshold);
  EnableWindow(levelValue_.Handle(), byThreshold);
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
  // The source, fitted into kViewSide pixels, at the result's scale.
  DrawViewFrame(item);
  const int width = previewWidth_ * result_.Zoom() / 2;
  const int height = previewHeight_ * result_.Zoom() / 2;
  const int side = 128 * result_.Zoom();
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
  saved_ = SaveLogo(Handle(), SuggestedLogoPath(source_), source_, result_.Dots());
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
      win::ShowMessageBox(owner, TextOf(e), MB_OK | MB_ICONEXCLAMATION);
      return {};
    }
  }
  return dialog.SavedPath();
}

std::string ChoosePictureToConvert(HWND owner) {
  return ChooseFileToOpen(owner, IDS_CONVERT_OPEN_TITLE, IDS_CONVERT_OPEN_FILTER);
}
