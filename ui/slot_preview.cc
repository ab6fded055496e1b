// The preview pane: reading the chosen files for a look, and drawing slots.
#include "ui/slot_preview.h"

#include <algorithm>

#include "base/utf.h"
#include "engine/logo_slots.h"
#include "res/resource.h"
#include "ui/logo_bitmap.h"
#include "ui/win/app.h"

namespace {

constexpr int kPictureSize = 128;  // dots, and pixels on the screen

// A framed 128 x 128 picture, or a text in the middle of the frame.
void DrawPicture(const DRAWITEMSTRUCT& item, const emblemix::LogoSlotImage* dots,
                 const std::string& text) {
  const HDC dc = item.hDC;
  RECT box = item.rcItem;
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
  if (dots != nullptr)
    DrawLogoDots(dc, *dots, box.left + 1, box.top + 1, kPictureSize, kPictureSize);
  if (!text.empty()) {
    const std::wstring wide = emblemix::Utf8ToWide(text);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

std::string Text(UINT id) { return win::App::Current().LoadText(id); }

// Reads a whole small file for a look: no lock, closed at once.
std::optional<emblemix::LogoPicture> LookAtPicture(const std::string& path) {
  try {
    emblemix::File file;
    file.Open(path, emblemix::OpenMode::ReadUnlocked);
    return emblemix::ReadLogoPicture(file);
  } catch (const emblemix::FileError&) {
    return std::nullopt;
  }
}

}  // namespace

void SlotPreviewPane::Attach(HWND dialog) {
  dialog_ = dialog;
  nowLabel_.Attach(dialog, IDC_SLOT_NOW_LABEL);
  now_.Attach(dialog, IDC_SLOT_NOW);
  toWrite_.Attach(dialog, IDC_WRITE_PREVIEW);
  strip_.Attach(dialog, IDC_SLOT_STRIP);
  warning_.Attach(dialog, IDC_POLARITY_WARNING);
  extract_.Attach(dialog, IDC_EXTRACT);
  convert_.Attach(dialog, IDC_CONVERT);
  const int framed = kPictureSize + 2;
  for (const win::Control* picture : {&now_, &toWrite_}) {
    SetWindowPos(picture->Handle(), nullptr, 0, 0, framed, framed, SWP_NOMOVE | SWP_NOZORDER);
  }
  SetWindowPos(strip_.Handle(), nullptr, 0, 0, kThumbPitch * emblemix::LOGO_SLOT_COUNT + 1,
               kThumbSize + 2, SWP_NOMOVE | SWP_NOZORDER);
  Refresh();
}

void SlotPreviewPane::ShowFirmware(const std::string& path) {
  slots_.reset();
  try {
    emblemix::File file;
    file.Open(path, emblemix::OpenMode::ReadUnlocked);
    const std::vector<std::uint8_t> image = emblemix::ReadFirmwareImage(file);
    file.Close();
    if (emblemix::CheckFirmwareImage(image, 1).nVerdict == emblemix::FirmwareVerdict::Valid) {
      slots_.emplace();
      for (int n = 1; n <= emblemix::LOGO_SLOT_COUNT; ++n) {
        (*slots_)[static_cast<std::size_t>(n - 1)] = emblemix::LogoSlotOf(image, n);
      }
    }
  } catch (const emblemix::FileError&) {
    // Not readable now: the pane stays empty; OK will say why.
  }
  Refresh();
}

void SlotPreviewPane::ShowPicture(const std::string& path) {
  pictureState_ = PictureState::None;
  invertedPalette_ = false;
  if (const auto picture = LookAtPicture(path)) {
    if (emblemix::IsLogoPicture(*picture)) {
      pictureState_ = PictureState::Fits;
      picture_ = emblemix::ConvertLogo(*picture).image;
      invertedPalette_ = emblemix::HasInvertedPalette(*picture);
    } else {
      pictureState_ = PictureState::Unfit;
    }
  }
  Refresh();
}

void SlotPreviewPane::ShowNumber(int n) {
  number_ = n;
  Refresh();
}

void SlotPreviewPane::Refresh() const {
  std::string label = Text(IDS_SLOT_NOW);
  const std::size_t at = label.find("%1");
  if (at != std::string::npos) label.replace(at, 2, std::to_string(number_));
  SetWindowTextW(nowLabel_.Handle(), emblemix::Utf8ToWide(label).c_str());
  ShowWindow(warning_.Handle(), invertedPalette_ ? SW_SHOWNA : SW_HIDE);
  EnableWindow(extract_.Handle(), slots_.has_value());
  // "Преобразовать рисунок..." under the logo number, or, while the chosen
  // picture does not fit, right under that picture (dialog units; the
  // warning's place, free then).
  RECT place =
      pictureState_ == PictureState::Unfit ? RECT{429, 117, 525, 131} : RECT{264, 117, 360, 131};
  MapDialogRect(dialog_, &place);
  SetWindowPos(convert_.Handle(), nullptr, place.left, place.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const win::Control* control : {&now_, &toWrite_, &strip_}) {
    InvalidateRect(control->Handle(), nullptr, FALSE);
  }
}

bool SlotPreviewPane::Draw(const DRAWITEMSTRUCT& item) const {
  if (item.hwndItem == now_.Handle()) {
    const emblemix::LogoSlotImage* slot =
        slots_ ? &(*slots_)[static_cast<std::size_t>(number_ - 1)] : nullptr;
    const bool empty = slot && emblemix::SummarizeSlot(*slot).state == emblemix::SlotState::Empty;
    DrawPicture(item, empty ? nullptr : slot, empty ? Text(IDS_SLOT_EMPTY) : "");
    return true;
  }
  if (item.hwndItem == toWrite_.Handle()) {
    DrawPicture(item, pictureState_ == PictureState::Fits ? &picture_ : nullptr,
                pictureState_ == PictureState::Unfit ? Text(IDS_PICTURE_UNFIT) : "");
    return true;
  }
  if (item.hwndItem != strip_.Handle()) return false;
  const HDC dc = item.hDC;
  FillRect(dc, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  const auto cellLeft = [&](int n) { return item.rcItem.left + (n - 1) * kThumbPitch; };
  for (int n = 1; n <= emblemix::LOGO_SLOT_COUNT; ++n) {
    const int x = cellLeft(n) + 1;
    const int y = item.rcItem.top + 1;
    RECT inside{x, y, x + kThumbSize, y + kThumbSize};
    FillRect(dc, &inside, GetSysColorBrush(COLOR_WINDOW));
    if (slots_)
      DrawLogoDots(dc, (*slots_)[static_cast<std::size_t>(n - 1)], x, y, kThumbSize, kThumbSize);
  }
  // The current slot is framed, in the gaps around its thumbnail.
  RECT frame{cellLeft(number_), item.rcItem.top, cellLeft(number_) + kThumbSize + 2,
             item.rcItem.top + kThumbSize + 2};
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_HIGHLIGHT));
  return true;
}

int SlotPreviewPane::SlotAtScreenPoint(POINT screen) const {
  ScreenToClient(strip_.Handle(), &screen);
  if (screen.x < 0 || screen.y < 0 || screen.y >= kThumbSize + 2) return 0;
  const int n = screen.x / kThumbPitch + 1;
  return n <= emblemix::LOGO_SLOT_COUNT ? n : 0;
}
