// The preview pane: reading the chosen files for a look, its layout at any
// DPI, and drawing slots.
#include "ui/slot_preview.h"

#include <algorithm>

#include "base/utf.h"
#include "engine/logo_slots.h"
#include "job/logo_job.h"
#include "res/resource.h"
#include "ui/logo_bitmap.h"
#include "ui/win/app.h"
#include "ui/win/dpi.h"

namespace {

// Shows what the chosen firmware's slots hold now and what the chosen picture would put there.
// ShowFirmware, ShowPicture and ShowNumber each store one input and call Refresh, which updates
// the plain controls and invalidates the three owner-drawn ones; Draw later paints those from the
// stored state. Attach must come first, then LayOut, which sets the font, zoom and number height
// that drawing uses. StripGeometry serves both the drawing of the strip and the reading of clicks,
// so the two agree on where a slot is.
constexpr COLORREF kLight = RGB(170, 170, 170);  // an empty slot's frame and cross
constexpr COLORREF kBlack = RGB(0, 0, 0);

// An opaque text call with no text paints the rectangle in the background colour, so there is no
// brush to make or delete. The DC keeps that background colour afterwards.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

// Grows inward: `rect` is a copy that shrinks by a pixel on every side each round. Thickness 2 on
// a 10 x 10 box paints pixels 0 and 9, then 1 and 8.
void Frame(HDC dc, RECT rect, COLORREF colour, int thickness) {
  for (int i = 0; i < thickness; ++i) {
    Fill(dc, {rect.left, rect.top, rect.right, rect.top + 1}, colour);
    Fill(dc, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    Fill(dc, {rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    Fill(dc, {rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
    InflateRect(&rect, -1, -1);
  }
}

// A null `font` leaves the DC's own font in use. A selected font is taken out again at the end,
// but the text colour and the transparent mode stay set in the DC.
void DrawCentredText(HDC dc, HFONT font, RECT box, const std::string& text, COLORREF colour) {
  const std::wstring wide = emblemix::Utf8ToWide(text);
  const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
}

// A text in the middle of a picture's frame, broken between words where one
// line is wider than the frame (the frame grows more slowly than the font
// with the DPI).
void DrawCentredLines(HDC dc, HFONT font, RECT box, const std::string& text, COLORREF colour) {
  const std::wstring wide = emblemix::Utf8ToWide(text);
  const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  InflateRect(&box, -2, -2);
  constexpr UINT kFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  RECT lines = box;
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &lines, kFormat | DT_CALCRECT);
  box.top += std::max(0L, (box.bottom - box.top - (lines.bottom - lines.top)) / 2);
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, kFormat);
  if (old) SelectObject(dc, old);
}

// A framed 128 x 128 picture at `zoom` pixels a dot, or a text in the
// middle of the frame.
void DrawPicture(const DRAWITEMSTRUCT& item, int zoom, HFONT font,
                 const emblemix::LogoSlotImage* dots, const std::string& text) {
  const HDC dc = item.hDC;
  const RECT box = item.rcItem;
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
  if (dots != nullptr) {
    DrawLogoDots(dc, *dots, box.left + 1, box.top + 1, emblemix::kLogoSide * zoom,
                 emblemix::kLogoSide * zoom);
  }
  if (!text.empty()) DrawCentredLines(dc, font, box, text, GetSysColor(COLOR_GRAYTEXT));
}

// "Сейчас в слоте N".
std::string SlotNowText(int n) { return win::LoadText(IDS_SLOT_NOW, {std::to_string(n)}); }

int TextWidth(const std::wstring& wide, HFONT font) {
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

void Place(const win::Control& control, int x, int y, int width, int height) {
  SetWindowPos(control.Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The control's window rectangle in its parent's client coordinates.
RECT PlaceOf(const win::Control& control) {
  RECT rect{};
  GetWindowRect(control.Handle(), &rect);
  // The rectangle is mapped as its two corner points, hence the count of 2.
  MapWindowPoints(nullptr, GetParent(control.Handle()), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

int LineHeight(HFONT font) {
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

// Reads at most 511 characters and the closing null; a longer text is cut. An empty text or a
// failed call gives an empty string.
std::wstring WindowText(const win::Control& control) {
  wchar_t text[512] = {};
  const int length = GetWindowTextW(control.Handle(), text, 512);
  return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The height of `control`'s text wrapped into `width` pixels in `font`.
int WrappedHeight(const win::Control& control, HFONT font, int width) {
  const std::wstring text = WindowText(control);
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  RECT box{0, 0, width, 0};
  // DT_CALCRECT draws nothing: it only moves the bottom of `box` down to fit the wrapped lines.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return box.bottom - box.top;
}

}  // namespace

// Rows are rounded up, so 10 slots in 4 columns would need (10 + 3) / 4 = 3. Gaps lie only between
// cells, while a ring's width is kept free on every outer side, so that the current slot's frame
// fits at the edges too.
SIZE StripGeometry::Size() const {
  const int rows = (emblemix::LOGO_SLOT_COUNT + kColumns - 1) / kColumns;
  return SIZE{2 * Ring() + kColumns * Framed() + (kColumns - 1) * Gap(),
              2 * Ring() + rows * CellHeight() + (rows - 1) * Gap()};
}

// Slots count from 1, row by row. With 4 columns, slot 6 has n - 1 = 5, which is column 1 and row
// 1, both counted from 0.
RECT StripGeometry::NumberRect(int n) const {
  const int left = Ring() + (n - 1) % kColumns * (Framed() + Gap());
  const int top = Ring() + (n - 1) / kColumns * (CellHeight() + Gap());
  return RECT{left, top, left + Framed(), top + numberHeight};
}

// The ring's width left under the number lets the current slot's frame end right below the digits
// without covering them.
RECT StripGeometry::FramedRect(int n) const {
  const RECT number = NumberRect(n);
  const int top = number.bottom + Ring();
  return RECT{number.left, top, number.right, top + Framed()};
}

// A click in a gap goes to the nearer cell, because half a gap is added before dividing. With a
// ring of 2, cells of 34 and gaps of 6, x = 38 gives 39 / 40 = column 0 and x = 39 gives 40 / 40 =
// column 1. The clamps give the outer margin to the nearest cell. A point outside the strip, or on
// a place after the last slot, gives 0.
int StripGeometry::SlotAt(POINT client) const {
  const SIZE size = Size();
  if (client.x < 0 || client.y < 0 || client.x >= size.cx || client.y >= size.cy) return 0;
  const int column = std::clamp(
      static_cast<int>(client.x - Ring() + Gap() / 2) / (Framed() + Gap()), 0, kColumns - 1);
  const int rows = (emblemix::LOGO_SLOT_COUNT + kColumns - 1) / kColumns;
  const int row = std::clamp(
      static_cast<int>(client.y - Ring() + Gap() / 2) / (CellHeight() + Gap()), 0, rows - 1);
  const int n = row * kColumns + column + 1;
  return n <= emblemix::LOGO_SLOT_COUNT ? n : 0;
}

void SlotPreviewPane::Attach(HWND dialog) {
  dialog_ = dialog;
  nowLabel_.Attach(dialog, IDC_SLOT_NOW_LABEL);
  now_.Attach(dialog, IDC_SLOT_NOW);
  writeLabel_.Attach(dialog, IDC_WRITE_LABEL);
  toWrite_.Attach(dialog, IDC_WRITE_PREVIEW);
  stripControl_.Attach(dialog, IDC_SLOT_STRIP);
  warning_.Attach(dialog, IDC_POLARITY_WARNING);
  extract_.Attach(dialog, IDC_EXTRACT);
  backup_.Attach(dialog, IDC_KEEP_BACKUP);
  convert_.Attach(dialog, IDC_CONVERT);
}

// Stacks the controls downwards from `origin`, with `y` as the running top, and returns the right
// and bottom ends. The buttons and the check box must already have their size for this DPI, since
// it is read back from their windows. `font` is kept for later drawing and must live until the
// next layout.
POINT SlotPreviewPane::LayOut(POINT origin, int dpi, HFONT font) {
  font_ = font;
  const auto px = [dpi](int at96) { return win::ScaleToDpi(at96, dpi); };
  // Whole pixels a dot only: 144 DPI still gives 1, 192 gives 2, and anything under 96 is held at
  // 1.
  strip_.zoom = std::max(1, dpi / 96);
  strip_.numberHeight = LineHeight(font);
  const int framed = emblemix::kLogoSide * strip_.zoom + 2;
  const int gap = px(10);
  const int x = origin.x;
  int y = origin.y;

  // Two columns, each as wide as its picture or its label, whichever is
  // wider (the slot label with the largest number).
  const int column = std::max(
      {framed, TextWidth(emblemix::Utf8ToWide(SlotNowText(emblemix::LOGO_SLOT_COUNT)), font),
       TextWidth(WindowText(writeLabel_), font)});
  const int labelHeight = strip_.numberHeight + px(2);
  Place(nowLabel_, x, y, column, labelHeight);
  Place(writeLabel_, x + column + gap, y, column, labelHeight);
  y += labelHeight + px(2);
  Place(now_, x, y, framed, framed);
  Place(toWrite_, x + column + gap, y, framed, framed);
  y += framed + px(8);

  const SIZE strip = strip_.Size();
  Place(stripControl_, x, y, strip.cx, strip.cy);
  y += strip.cy + px(6);

  int right = std::max(x + 2 * column + gap, x + static_cast<int>(strip.cx));
  const RECT extract = PlaceOf(extract_);
  Place(extract_, x, y, extract.right - extract.left, extract.bottom - extract.top);
  y += extract.bottom - extract.top + px(6);

  // The wrapped height depends on the width, so the warning is measured only once the pane's right
  // edge is known.
  const int warningWidth = right - x;
  const int warningHeight = WrappedHeight(warning_, font, warningWidth);
  Place(warning_, x, y, warningWidth, warningHeight);
  // The button's usual place is read from where it stands now. The dialog's LayOut must therefore
  // have just put it back in its template place; otherwise, with an unfit picture, the warning's
  // place would be taken for the usual one.
  const RECT convert = PlaceOf(convert_);
  convertUsual_ = POINT{convert.left, convert.top};
  convertUnfit_ = POINT{x, y};
  // The warning and the moved button share this row, so it is as high as the taller of them and
  // nothing below shifts when they swap.
  y += std::max(warningHeight, static_cast<int>(convert.bottom - convert.top)) + px(6);

  const RECT backup = PlaceOf(backup_);
  Place(backup_, x, y, backup.right - backup.left, backup.bottom - backup.top);
  right = std::max(right, x + static_cast<int>(backup.right - backup.left));
  y += backup.bottom - backup.top;
  Refresh();
  return POINT{right, y};
}

void SlotPreviewPane::ShowFirmware(const std::string& path) {
  // Cleared first, so that a failed read does not leave the former firmware's slots on show.
  slots_.reset();
  try {
    // A look that stands in nobody's way.
    slots_ = emblemix::LoadFirmwareSlots(path, emblemix::NativeFileSystem(),
                                         emblemix::OpenMode::ReadUnlocked)
                 .slots;
  } catch (const emblemix::FileError&) {
    // Not readable now: the pane stays empty; OK will say why.
  }
  Refresh();
}

void SlotPreviewPane::ShowPicture(const std::string& path) {
  look_ = emblemix::LookAtLogoPicture(path, emblemix::NativeFileSystem());
  Refresh();
}

// `n` must be from 1 to LOGO_SLOT_COUNT, because Draw uses n - 1 as an index into the slots
// without a test.
void SlotPreviewPane::ShowNumber(int n) {
  number_ = n;
  Refresh();
}

void SlotPreviewPane::Refresh() const {
  SetWindowTextW(nowLabel_.Handle(), emblemix::Utf8ToWide(SlotNowText(number_)).c_str());
  ShowWindow(warning_.Handle(), look_.invertedPalette ? SW_SHOWNA : SW_HIDE);
  EnableWindow(extract_.Handle(), slots_.has_value());
  // "Преобразовать рисунок..." under the logo number, or, while the chosen
  // picture does not fit, in the warning's place (free then: such a
  // picture has no palette to warn of).
  const POINT place = PictureUnfit() ? convertUnfit_ : convertUsual_;
  // SWP_NOSIZE makes the two zeros ignored: the button moves and keeps its size.
  SetWindowPos(convert_.Handle(), nullptr, place.x, place.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const win::Control* control : {&now_, &toWrite_, &stripControl_}) {
    // No erasing is asked for, since the drawing fills the whole rectangle itself; erasing first
    // would only flicker.
    InvalidateRect(control->Handle(), nullptr, FALSE);
  }
}

bool SlotPreviewPane::Draw(const DRAWITEMSTRUCT& item) const {
  if (item.hwndItem == now_.Handle()) {
    const emblemix::LogoSlotImage* slot =
        slots_ ? &(*slots_)[static_cast<std::size_t>(number_ - 1)] : nullptr;
    const bool empty = slot && emblemix::SummarizeSlot(*slot).state == emblemix::SlotState::Empty;
    DrawPicture(item, strip_.zoom, font_, empty ? nullptr : slot,
                empty ? win::LoadText(IDS_SLOT_EMPTY) : "");
    return true;
  }
  if (item.hwndItem == toWrite_.Handle()) {
    DrawPicture(item, strip_.zoom, font_, look_.state == Look::State::Fits ? &look_.logo : nullptr,
                PictureUnfit() ? win::LoadText(IDS_PICTURE_UNFIT) : "");
    return true;
  }
  if (item.hwndItem != stripControl_.Handle()) return false;
  DrawStrip(item);
  return true;
}

// Each cell: its number, then the thumbnail in a one-pixel frame: a logo's
// dots averaged, in a black frame; an empty slot (all 0x00 or all 0xFF) as
// a light frame with a cross, never as dots; with no firmware, a light
// frame alone. The current slot is framed in the gap around its thumbnail.
void SlotPreviewPane::DrawStrip(const DRAWITEMSTRUCT& item) const {
  const HDC dc = item.hDC;
  FillRect(dc, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  const int zoom = strip_.zoom;
  const int inside = StripGeometry::kThumbPixels * zoom;
  for (int n = 1; n <= emblemix::LOGO_SLOT_COUNT; ++n) {
    DrawCentredText(dc, font_, strip_.NumberRect(n), std::to_string(n), GetSysColor(COLOR_BTNTEXT));
    const RECT framed = strip_.FramedRect(n);
    const int x = framed.left + 1;
    const int y = framed.top + 1;
    Fill(dc, {x, y, x + inside, y + inside}, RGB(255, 255, 255));
    const emblemix::LogoSlotImage* slot =
        slots_ ? &(*slots_)[static_cast<std::size_t>(n - 1)] : nullptr;
    const bool empty =
        slot == nullptr || emblemix::SummarizeSlot(*slot).state == emblemix::SlotState::Empty;
    if (!empty) {
      DrawLogoDots(dc, *slot, x, y, inside, inside);
      Frame(dc, framed, kBlack, 1);
      continue;
    }
    Frame(dc, framed, kLight, 1);
    // No firmware means nothing is known of the slot, so it gets no cross.
    if (slot == nullptr) continue;
    // Both diagonals are drawn at once in squares of `zoom` pixels, one going right from the left
    // edge, the other going left from the right edge.
    for (int d = 0; d < StripGeometry::kThumbPixels; ++d) {
      const int top = y + d * zoom;
      const int across = (StripGeometry::kThumbPixels - 1 - d) * zoom;
      Fill(dc, {x + d * zoom, top, x + d * zoom + zoom, top + zoom}, kLight);
      Fill(dc, {x + across, top, x + across + zoom, top + zoom}, kLight);
    }
  }
  // Widened by the ring and then painted inward by the same amount, the highlight stops just
  // outside the thumbnail's own frame.
  RECT current = strip_.FramedRect(number_);
  InflateRect(&current, strip_.Ring(), strip_.Ring());
  Frame(dc, current, GetSysColor(COLOR_HIGHLIGHT), strip_.Ring());
}

// `screen` is a copy, converted in place to the strip's client coordinates; 0 means that no slot
// was hit.
int SlotPreviewPane::SlotAtScreenPoint(POINT screen) const {
  ScreenToClient(stripControl_.Handle(), &screen);
  return strip_.SlotAt(screen);
}
