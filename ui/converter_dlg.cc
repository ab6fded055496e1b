// The converter dialog: decoding once, the staged recomputation, drawing the
// two pictures and saving the logo.
#include "ui/converter_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

#include "base/fill_in.h"
#include "base/utf.h"
#include "engine/file.h"
#include "engine/logo_job.h"
#include "engine/logo_slots.h"
#include "res/resource.h"
#include "ui/file_chooser.h"
#include "ui/logo_bitmap.h"
#include "ui/output_guard.h"
#include "ui/win/app.h"
#include "ui/win/message_box.h"

namespace {

using emblemix::PictureError;
using emblemix::PictureProblem;

std::string Text(UINT id) { return win::App::Current().LoadText(id); }

std::string TextOf(const PictureError& e) {
  switch (e.problem()) {
    case PictureProblem::NotAPicture:
      return Text(IDS_PICTURE_NOT_A_PICTURE);
    case PictureProblem::Damaged:
      return Text(IDS_PICTURE_DAMAGED);
    case PictureProblem::TooLarge:
      if (e.width() == 0) return Text(IDS_PICTURE_TOO_LARGE_FILE);
      return emblemix::FillIn(Text(IDS_PICTURE_TOO_LARGE),
                              {std::to_string(e.width()), std::to_string(e.height())});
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

// A framed view: the window colour inside a one-pixel frame.
void DrawFrame(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOWFRAME));
}

}  // namespace

const win::MapEntry<CConverterDlg> CConverterDlg::messageMap[] = {
    win::OnCommand(IDC_CONV_FIT, BN_CLICKED, &CConverterDlg::OnPlacement),
    win::OnCommand(IDC_CONV_FILL, BN_CLICKED, &CConverterDlg::OnPlacement),
    win::OnCommand(IDC_CONV_CENTER, BN_CLICKED, &CConverterDlg::OnPlacement),
    win::OnCommand(IDC_CONV_THRESHOLD, BN_CLICKED, &CConverterDlg::OnMethod),
    win::OnCommand(IDC_CONV_FLOYD, BN_CLICKED, &CConverterDlg::OnMethod),
    win::OnCommand(IDC_CONV_ATKINSON, BN_CLICKED, &CConverterDlg::OnMethod),
    win::OnCommand(IDC_CONV_AUTO, BN_CLICKED, &CConverterDlg::OnAuto),
    win::OnCommand(IDC_CONV_INVERT, BN_CLICKED, &CConverterDlg::OnInvert),
    win::OnMessage(WM_HSCROLL, &CConverterDlg::OnLevelScroll),
    win::OnMessage(WM_DRAWITEM, &CConverterDlg::OnDrawItem),
};

bool CConverterDlg::Route(win::Message& m) { return win::RouteByMap(*this, messageMap, m); }

CConverterDlg::CConverterDlg(const std::string& source)
    : win::Dialog(IDD_CONVERTER), source_(source) {
  emblemix::RgbaImage picture = emblemix::NativePictureDecoder().Decode(
      emblemix::ReadPictureFile(source, emblemix::NativeFileSystem()));
  // The source view: the picture fitted into the square, over white, as
  // the 32-bit BGR rows of a DIB.
  const emblemix::RgbaImage view = emblemix::FitForView(picture, kViewSide);
  previewWidth_ = static_cast<int>(view.width);
  previewHeight_ = static_cast<int>(view.height);
  preview_.resize(std::size_t{view.width} * view.height * 4);
  for (std::size_t i = 0, j = 0; i < preview_.size(); i += 4, j += 3) {
    preview_[i] = view.pixels.data()[j + 2];
    preview_[i + 1] = view.pixels.data()[j + 1];
    preview_[i + 2] = view.pixels.data()[j];
  }
  // The picture placed in every way at once; the grey picture itself is not kept.
  placed_ = emblemix::PlacedLogos(emblemix::ToGrey(std::move(picture)));
}

void CConverterDlg::AttachControls() {
  sourceView_.Attach(Handle(), IDC_CONV_SOURCE);
  resultView_.Attach(Handle(), IDC_CONV_RESULT);
  level_.Attach(Handle(), IDC_CONV_LEVEL);
  levelValue_.Attach(Handle(), IDC_CONV_LEVEL_VALUE);
}

BOOL CConverterDlg::OnInitDialog() {
  win::Dialog::OnInitDialog();
  const int framed = kViewSide + 2;
  for (const win::Control* view : {&sourceView_, &resultView_}) {
    SetWindowPos(view->Handle(), nullptr, 0, 0, framed, framed, SWP_NOMOVE | SWP_NOZORDER);
  }
  // Where the dialog's font is small for its size (Wine's at 96 DPI), the
  // dialog grows to hold the views with the template's margin under them.
  RECT view{};
  GetWindowRect(resultView_.Handle(), &view);
  MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&view), 2);
  RECT margin{0, 0, 0, 7};
  MapDialogRect(Handle(), &margin);
  RECT client{};
  GetClientRect(Handle(), &client);
  if (view.bottom + margin.bottom > client.bottom) {
    RECT window{};
    GetWindowRect(Handle(), &window);
    SetWindowPos(Handle(), nullptr, 0, 0, window.right - window.left,
                 window.bottom - window.top + view.bottom + margin.bottom - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  level_.Send(TBM_SETRANGE, FALSE, MAKELPARAM(0, 255));
  level_.Send(TBM_SETPAGESIZE, 0, 16);
  level_.Send(TBM_SETTICFREQ, 32, 0);
  CheckRadioButton(Handle(), IDC_CONV_FIT, IDC_CONV_CENTER, IDC_CONV_FIT);
  CheckRadioButton(Handle(), IDC_CONV_THRESHOLD, IDC_CONV_ATKINSON, IDC_CONV_THRESHOLD);
  CheckDlgButton(Handle(), IDC_CONV_AUTO, BST_CHECKED);
  Place();
  return TRUE;
}

void CConverterDlg::OnPlacement(win::Message& m) {
  const int id = LOWORD(m.wParam);
  const emblemix::Placement placement = id == IDC_CONV_FILL     ? emblemix::Placement::Fill
                                        : id == IDC_CONV_CENTER ? emblemix::Placement::Center
                                                                : emblemix::Placement::Fit;
  if (placement == options_.placement) return;
  options_.placement = placement;
  Place();
}

void CConverterDlg::OnMethod(win::Message& m) {
  const int id = LOWORD(m.wParam);
  options_.method = id == IDC_CONV_FLOYD      ? emblemix::TwoLevelMethod::FloydSteinberg
                    : id == IDC_CONV_ATKINSON ? emblemix::TwoLevelMethod::Atkinson
                                              : emblemix::TwoLevelMethod::Threshold;
  ShowLevel();
  Threshold();
}

void CConverterDlg::OnAuto(win::Message&) {
  if (IsDlgButtonChecked(Handle(), IDC_CONV_AUTO) == BST_CHECKED) {
    options_.threshold.reset();
  } else {
    options_.threshold = otsu_;  // start from the automatic choice
  }
  ShowLevel();
  Threshold();
}

void CConverterDlg::OnInvert(win::Message&) {
  options_.invert = IsDlgButtonChecked(Handle(), IDC_CONV_INVERT) == BST_CHECKED;
  Threshold();
}

// Any move of the track bar (keys, mouse, or TBM_SETPOS followed by a
// notification) sets the threshold; nothing else scrolls in this dialog.
void CConverterDlg::OnLevelScroll(win::Message& m) {
  if (reinterpret_cast<HWND>(m.lParam) != level_.Handle() || !options_.threshold) return;
  const int level = static_cast<int>(level_.Send(TBM_GETPOS));
  if (level == *options_.threshold) return;
  options_.threshold = level;
  ShowLevel();
  Threshold();
}

void CConverterDlg::Place() {
  otsu_ = emblemix::OtsuThreshold(placed_[options_.placement]);
  ShowLevel();
  Threshold();
}

void CConverterDlg::Threshold() {
  dots_ = emblemix::TwoLevels(placed_[options_.placement], options_);
  InvalidateRect(resultView_.Handle(), nullptr, FALSE);
  UpdateWindow(resultView_.Handle());
}

void CConverterDlg::ShowLevel() {
  const bool byThreshold = options_.method == emblemix::TwoLevelMethod::Threshold;
  const int level = options_.threshold.value_or(otsu_);
  EnableWindow(GetDlgItem(Handle(), IDC_CONV_AUTO), byThreshold);
  EnableWindow(GetDlgItem(Handle(), IDC_CONV_LEVEL_LABEL), byThreshold && options_.threshold);
  EnableWindow(level_.Handle(), byThreshold && options_.threshold);
  EnableWindow(levelValue_.Handle(), byThreshold);
  if (level_.Send(TBM_GETPOS) != level) level_.Send(TBM_SETPOS, TRUE, level);
  SetWindowTextW(levelValue_.Handle(), std::to_wstring(level).c_str());
}

void CConverterDlg::OnDrawItem(win::Message& m) {
  const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam);
  m.result = TRUE;
  const int left = item.rcItem.left + 1;
  const int top = item.rcItem.top + 1;
  if (item.hwndItem == sourceView_.Handle()) {
    DrawFrame(item);
    BITMAPINFO info{};
    info.bmiHeader = TopDownDibHeader(previewWidth_, previewHeight_, 32);
    StretchDIBits(item.hDC, left + (kViewSide - previewWidth_) / 2,
                  top + (kViewSide - previewHeight_) / 2, previewWidth_, previewHeight_, 0, 0,
                  previewWidth_, previewHeight_, preview_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  } else if (item.hwndItem == resultView_.Handle()) {
    DrawFrame(item);
    DrawLogoDots(item.hDC, dots_, left, top, kViewSide, kViewSide);
  } else {
    m.handled = false;
  }
}

// "Сохранить...": the save dialog in the source's folder, then the logo
// written in one step. A file error is shown by the dialog base and the
// dialog stays open.
void CConverterDlg::OnOK() {
  const std::string path = ChooseFileToSave(Handle(), IDS_CONVERT_SAVE_TITLE,
                                            IDS_CONVERT_SAVE_FILTER, SuggestedLogoPath(source_));
  if (path.empty() || !MayWriteOutput(Handle(), source_, path)) return;
  emblemix::WriteFileAtomically(path, emblemix::MakeLogoPicture(dots_));
  saved_ = path;
  EndDialog(IDOK);
}

std::string RunConverter(HWND owner, const std::string& source) {
  std::optional<CConverterDlg> dialog;
  {
    // Decoding a large photo takes a moment.
    const HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    try {
      dialog.emplace(source);
    } catch (const PictureError& e) {
      SetCursor(old);
      win::ShowMessageBox(owner, TextOf(e), MB_OK | MB_ICONEXCLAMATION);
      return {};
    }
    SetCursor(old);
  }
  dialog->DoModal(owner);
  return dialog->SavedPath();
}

std::string ChoosePictureToConvert(HWND owner) {
  return ChooseFileToOpen(owner, IDS_CONVERT_OPEN_TITLE, IDS_CONVERT_OPEN_FILTER);
}
