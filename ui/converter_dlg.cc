// The converter dialog: decoding as the CLI's conversion does, the staged recomputation, drawing
// the two pictures and saving the logo; the text page's font and redraw.
#include "ui/converter_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <exception>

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
using emblemix::TextLogoError;
using emblemix::TextProblem;
using emblemix::Utf8ToWide;
using emblemix::WideToUtf8;

std::string Text(UINT id) { return win::App::Current().LoadText(id); }

std::string TextOf(const PictureError& e) {
  switch (e.problem()) {
    case PictureProblem::NotAPicture:
      return Text(IDS_PICTURE_NOT_A_PICTURE);
    case PictureProblem::Damaged:
      return Text(IDS_PICTURE_DAMAGED);
    case PictureProblem::Unsupported:
      return Text(IDS_PICTURE_UNSUPPORTED);
    case PictureProblem::TooLarge:
      if (e.width() == 0) return Text(IDS_PICTURE_TOO_LARGE_FILE);
      return emblemix::FillIn(Text(IDS_PICTURE_TOO_LARGE),
                              {std::to_string(e.width()), std::to_string(e.height())});
  }
  return "";
}

std::string TextOf(const TextLogoError& e) {
  switch (e.problem()) {
    case TextProblem::NotAFont:
      return Text(IDS_TEXT_NOT_A_FONT);
    case TextProblem::MissingGlyphs:
      return emblemix::FillIn(Text(IDS_TEXT_MISSING_GLYPHS), {e.missing()});
    case TextProblem::DoesNotFit:
      return Text(IDS_TEXT_DOES_NOT_FIT);
    case TextProblem::NoText:
      return Text(IDS_TEXT_EMPTY);
    case TextProblem::TooManyLines:
      return Text(IDS_TEXT_TOO_MANY_LINES);
  }
  return "";
}

// The picture page's controls, hidden on the text page, and the text page's.
constexpr int kPictureControls[] = {
    IDC_CONV_SOURCE,   IDC_CONV_PLACEMENT_GROUP, IDC_CONV_FIT,       IDC_CONV_FILL,
    IDC_CONV_CENTER,   IDC_CONV_METHOD_GROUP,    IDC_CONV_THRESHOLD, IDC_CONV_FLOYD,
    IDC_CONV_ATKINSON, IDC_CONV_LEVEL_LABEL,     IDC_CONV_LEVEL,     IDC_CONV_LEVEL_VALUE,
    IDC_CONV_AUTO,     IDC_CONV_INVERT};
constexpr int kTextControls[] = {IDC_CONV_TEXT,        IDC_CONV_TEXT_PROBLEM, IDC_CONV_FONT,
                                 IDC_CONV_FONT_NAME,   IDC_CONV_ALIGN_GROUP,  IDC_CONV_LEFT,
                                 IDC_CONV_CENTRED,     IDC_CONV_RIGHT,        IDC_CONV_BOLD,
                                 IDC_CONV_FRAME_LABEL, IDC_CONV_FRAME};

// The whole file of the font `font` names, as the system has it: the
// collection for a face of a .ttc (whose first face TextFont draws, which
// need not be the face chosen), else the font file; empty when the system
// has no such data for it (a bitmap or vector font).
std::vector<std::uint8_t> FontFileBytes(const LOGFONTW& font) {
  constexpr DWORD kCollectionTag = 0x66637474;  // 'ttcf', as GetFontData takes tags
  std::vector<std::uint8_t> bytes;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT handle = CreateFontIndirectW(&font);
  const HGDIOBJ old = SelectObject(dc, handle);
  for (const DWORD table : {kCollectionTag, DWORD{0}}) {
    const DWORD size = GetFontData(dc, table, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0 || size > emblemix::TEXT_FONT_FILE_LIMIT) continue;
    bytes.resize(size);
    if (GetFontData(dc, table, 0, bytes.data(), size) == size) break;
    bytes.clear();
  }
  SelectObject(dc, old);
  DeleteObject(handle);
  DeleteDC(dc);
  return bytes;
}

// The face the system uses for `font` (after its substitutions).
std::wstring FaceNameOf(const LOGFONTW& font) {
  wchar_t name[LF_FACESIZE] = {};
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT handle = CreateFontIndirectW(&font);
  const HGDIOBJ old = SelectObject(dc, handle);
  GetTextFaceW(dc, LF_FACESIZE, name);
  SelectObject(dc, old);
  DeleteObject(handle);
  DeleteDC(dc);
  return name;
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

const win::MapEntry<ConverterDialog> ConverterDialog::messageMap[] = {
    win::OnCommand(IDC_CONV_FIT, BN_CLICKED, &ConverterDialog::OnPlacement),
    win::OnCommand(IDC_CONV_FILL, BN_CLICKED, &ConverterDialog::OnPlacement),
    win::OnCommand(IDC_CONV_CENTER, BN_CLICKED, &ConverterDialog::OnPlacement),
    win::OnCommand(IDC_CONV_THRESHOLD, BN_CLICKED, &ConverterDialog::OnMethod),
    win::OnCommand(IDC_CONV_FLOYD, BN_CLICKED, &ConverterDialog::OnMethod),
    win::OnCommand(IDC_CONV_ATKINSON, BN_CLICKED, &ConverterDialog::OnMethod),
    win::OnCommand(IDC_CONV_AUTO, BN_CLICKED, &ConverterDialog::OnAuto),
    win::OnCommand(IDC_CONV_INVERT, BN_CLICKED, &ConverterDialog::OnInvert),
    win::OnMessage(WM_HSCROLL, &ConverterDialog::OnLevelScroll),
    win::OnMessage(WM_DRAWITEM, &ConverterDialog::OnDrawItem),
    win::OnCommand(IDC_CONV_TEXT, EN_CHANGE, &ConverterDialog::OnTextChange),
    win::OnCommand(IDC_CONV_LEFT, BN_CLICKED, &ConverterDialog::OnTextChange),
    win::OnCommand(IDC_CONV_CENTRED, BN_CLICKED, &ConverterDialog::OnTextChange),
    win::OnCommand(IDC_CONV_RIGHT, BN_CLICKED, &ConverterDialog::OnTextChange),
    win::OnCommand(IDC_CONV_BOLD, BN_CLICKED, &ConverterDialog::OnTextChange),
    win::OnCommand(IDC_CONV_FRAME, CBN_SELCHANGE, &ConverterDialog::OnTextChange),
    win::OnCommand(IDC_CONV_FONT, BN_CLICKED, &ConverterDialog::OnFont),
    win::OnMessage(WM_SHOWWINDOW, &ConverterDialog::OnShowWindow),
    win::OnMessage(ConverterDialog::kDecodeRest, &ConverterDialog::OnDecodeRest),
};

bool ConverterDialog::Route(win::Message& m) { return win::RouteByMap(*this, messageMap, m); }

ConverterDialog::ConverterDialog(const std::string& source)
    : win::Dialog(IDD_CONVERTER),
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

ConverterDialog::ConverterDialog() : win::Dialog(IDD_CONVERTER), textPage_(true) {
  font_.lfHeight = -72;
  font_.lfWeight = FW_NORMAL;
  font_.lfCharSet = DEFAULT_CHARSET;
  font_.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  wcscpy(font_.lfFaceName, L"Arial");
}

void ConverterDialog::AttachControls() {
  sourceView_.Attach(Handle(), IDC_CONV_SOURCE);
  resultView_.Attach(Handle(), IDC_CONV_RESULT);
  level_.Attach(Handle(), IDC_CONV_LEVEL);
  levelValue_.Attach(Handle(), IDC_CONV_LEVEL_VALUE);
}

BOOL ConverterDialog::OnInitDialog() {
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
  if (textPage_) {
    ShowTextPage();
    return FALSE;  // the focus is in the text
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
  Place();
  return TRUE;
}

void ConverterDialog::ShowTextPage() {
  SetWindowTextW(Handle(), Utf8ToWide(Text(IDS_TEXT_CAPTION)).c_str());
  SetDlgItemTextW(Handle(), IDC_CONV_SOURCE_LABEL, Utf8ToWide(Text(IDS_TEXT_LABEL)).c_str());
  for (const int id : kPictureControls) ShowWindow(GetDlgItem(Handle(), id), SW_HIDE);
  for (const int id : kTextControls) ShowWindow(GetDlgItem(Handle(), id), SW_SHOW);
  // The text takes the source view's place and size.
  RECT view{};
  GetWindowRect(sourceView_.Handle(), &view);
  MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&view), 2);
  HWND problem = GetDlgItem(Handle(), IDC_CONV_TEXT_PROBLEM);
  RECT problemRect{};
  GetWindowRect(problem, &problemRect);
  const int problemHeight = problemRect.bottom - problemRect.top;
  SetWindowPos(GetDlgItem(Handle(), IDC_CONV_TEXT), nullptr, view.left, view.top,
               view.right - view.left, view.bottom - view.top - problemHeight - 4, SWP_NOZORDER);
  SetWindowPos(problem, nullptr, view.left, view.bottom - problemHeight, view.right - view.left,
               problemHeight, SWP_NOZORDER);
  HWND frame = GetDlgItem(Handle(), IDC_CONV_FRAME);
  SendMessageW(frame, CB_ADDSTRING, 0,
               reinterpret_cast<LPARAM>(Utf8ToWide(Text(IDS_TEXT_NO_FRAME)).c_str()));
  for (int n = 1; n <= emblemix::TEXT_MAX_FRAME; ++n) {
    SendMessageW(frame, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(n).c_str()));
  }
  SendMessageW(frame, CB_SETCURSEL, 0, 0);
  CheckRadioButton(Handle(), IDC_CONV_LEFT, IDC_CONV_RIGHT, IDC_CONV_CENTRED);
  LoadFont();
  RenderText();
  SetFocus(GetDlgItem(Handle(), IDC_CONV_TEXT));
}

void ConverterDialog::LoadFont() {
  SetDlgItemTextW(Handle(), IDC_CONV_FONT_NAME, FaceNameOf(font_).c_str());
  textFont_.reset();
  try {
    textFont_.emplace(FontFileBytes(font_));
  } catch (const TextLogoError&) {
    // RenderText says why.
  }
}

void ConverterDialog::OnTextChange(win::Message&) {
  const int id = IsDlgButtonChecked(Handle(), IDC_CONV_LEFT) == BST_CHECKED    ? IDC_CONV_LEFT
                 : IsDlgButtonChecked(Handle(), IDC_CONV_RIGHT) == BST_CHECKED ? IDC_CONV_RIGHT
                                                                               : IDC_CONV_CENTRED;
  textOptions_.align = id == IDC_CONV_LEFT    ? emblemix::TextAlign::Left
                       : id == IDC_CONV_RIGHT ? emblemix::TextAlign::Right
                                              : emblemix::TextAlign::Center;
  textOptions_.bold = IsDlgButtonChecked(Handle(), IDC_CONV_BOLD) == BST_CHECKED;
  const LRESULT frame = SendDlgItemMessageW(Handle(), IDC_CONV_FRAME, CB_GETCURSEL, 0, 0);
  textOptions_.frame = frame == CB_ERR ? 0 : static_cast<int>(frame);
  RenderText();
}

// The system's font chooser, started at the current font; only fonts of
// TrueType outlines are offered.
void ConverterDialog::OnFont(win::Message&) {
  LOGFONTW chosen = font_;
  CHOOSEFONTW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = Handle();
  choose.lpLogFont = &chosen;
  choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_TTONLY | CF_NOVERTFONTS;
  if (!ChooseFontW(&choose)) return;
  font_ = chosen;
  LoadFont();
  RenderText();
}

void ConverterDialog::RenderText() {
  const int length = GetWindowTextLengthW(GetDlgItem(Handle(), IDC_CONV_TEXT));
  std::wstring typed(static_cast<std::size_t>(length) + 1, L'\0');
  typed.resize(
      static_cast<std::size_t>(GetDlgItemTextW(Handle(), IDC_CONV_TEXT, typed.data(), length + 1)));
  dots_ = {};
  textProblem_.clear();
  std::string shown;
  try {
    if (!textFont_) throw TextLogoError(TextProblem::NotAFont);
    dots_ = emblemix::RenderTextLogo(*textFont_, WideToUtf8(typed), textOptions_).dots;
  } catch (const TextLogoError& e) {
    textProblem_ = TextOf(e);
    // Nothing typed yet is no fault to point at.
    if (e.problem() != TextProblem::NoText) shown = textProblem_;
  }
  SetDlgItemTextW(Handle(), IDC_CONV_TEXT_PROBLEM, Utf8ToWide(shown).c_str());
  InvalidateRect(resultView_.Handle(), nullptr, FALSE);
  UpdateWindow(resultView_.Handle());
}

void ConverterDialog::OnPlacement(win::Message& m) {
  const int id = LOWORD(m.wParam);
  const emblemix::Placement placement = id == IDC_CONV_FILL     ? emblemix::Placement::Fill
                                        : id == IDC_CONV_CENTER ? emblemix::Placement::Center
                                                                : emblemix::Placement::Fit;
  if (placement == options_.placement) return;
  options_.placement = placement;
  Place();
}

void ConverterDialog::OnMethod(win::Message& m) {
  const int id = LOWORD(m.wParam);
  options_.method = id == IDC_CONV_FLOYD      ? emblemix::TwoLevelMethod::FloydSteinberg
                    : id == IDC_CONV_ATKINSON ? emblemix::TwoLevelMethod::Atkinson
                                              : emblemix::TwoLevelMethod::Threshold;
  ShowLevel();
  Threshold();
}

void ConverterDialog::OnAuto(win::Message&) {
  if (IsDlgButtonChecked(Handle(), IDC_CONV_AUTO) == BST_CHECKED) {
    options_.threshold.reset();
  } else {
    options_.threshold = otsu_;  // start from the automatic choice
  }
  ShowLevel();
  Threshold();
}

void ConverterDialog::OnInvert(win::Message&) {
  options_.invert = IsDlgButtonChecked(Handle(), IDC_CONV_INVERT) == BST_CHECKED;
  Threshold();
}

// Any move of the track bar (keys, mouse, or TBM_SETPOS followed by a
// notification) sets the threshold; nothing else scrolls in this dialog.
void ConverterDialog::OnLevelScroll(win::Message& m) {
  if (reinterpret_cast<HWND>(m.lParam) != level_.Handle() || !options_.threshold) return;
  const int level = static_cast<int>(level_.Send(TBM_GETPOS));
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

void ConverterDialog::Threshold() {
  dots_ = emblemix::TwoLevels(Placed(), options_);
  InvalidateRect(resultView_.Handle(), nullptr, FALSE);
  UpdateWindow(resultView_.Handle());
}

void ConverterDialog::ShowLevel() {
  const bool byThreshold = options_.method == emblemix::TwoLevelMethod::Threshold;
  const int level = options_.threshold.value_or(otsu_);
  EnableWindow(GetDlgItem(Handle(), IDC_CONV_AUTO), byThreshold);
  EnableWindow(GetDlgItem(Handle(), IDC_CONV_LEVEL_LABEL), byThreshold && options_.threshold);
  EnableWindow(level_.Handle(), byThreshold && options_.threshold);
  EnableWindow(levelValue_.Handle(), byThreshold);
  if (level_.Send(TBM_GETPOS) != level) level_.Send(TBM_SETPOS, TRUE, level);
  SetWindowTextW(levelValue_.Handle(), std::to_wstring(level).c_str());
}

void ConverterDialog::OnDrawItem(win::Message& m) {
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
void ConverterDialog::OnOK() {
  if (!textProblem_.empty()) {
    win::ShowMessageBox(Handle(), textProblem_, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const std::string suggested = textPage_ ? Text(IDS_TEXT_SAVE_NAME) : SuggestedLogoPath(source_);
  const std::string path =
      ChooseFileToSave(Handle(), IDS_CONVERT_SAVE_TITLE, IDS_CONVERT_SAVE_FILTER, suggested);
  if (path.empty() || !MayWriteOutput(Handle(), source_, path)) return;
  emblemix::WriteFileAtomically(path, emblemix::MakeLogoPicture(dots_));
  saved_ = path;
  EndDialog(IDOK);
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

std::string RunTextConverter(HWND owner) {
  ConverterDialog dialog;
  dialog.DoModal(owner);
  return dialog.SavedPath();
}

std::string ChoosePictureToConvert(HWND owner) {
  return ChooseFileToOpen(owner, IDS_CONVERT_OPEN_TITLE, IDS_CONVERT_OPEN_FILTER);
}
