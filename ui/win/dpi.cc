// Dialog templates read for their rectangles, dialog units, and the DPI
// functions looked up at run time.
#include "ui/win/dpi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/win/app.h"

namespace win {
namespace {

// Reads the template's data front to back; a read past its end marks it bad.
class TemplateReader {
 public:
  TemplateReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }

  std::uint32_t Read(std::size_t bytes) {
    if (!ok_ || at_ + bytes > size_) {
      ok_ = false;
      return 0;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value |= std::uint32_t{data_[at_ + i]} << (8 * i);
    at_ += bytes;
    return value;
  }
  std::int16_t ReadShort() { return static_cast<std::int16_t>(Read(2)); }
  // A text or a resource ordinal (0xFFFF and a 16-bit number), or nothing (0).
  void SkipTextOrOrdinal() {
    const std::uint32_t first = Read(2);
    if (first == 0xFFFF) {
      Read(2);
      return;
    }
    for (std::uint32_t c = first; ok_ && c != 0;) c = Read(2);
  }
  void SkipText() {
    for (std::uint32_t c = 1; ok_ && c != 0;) c = Read(2);
  }
  void Skip(std::size_t bytes) {
    for (; ok_ && bytes > 0; --bytes) Read(1);
  }
  void AlignTo4() { Skip((4 - at_ % 4) % 4); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

template <typename Fn>
Fn User32Function(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

std::vector<TemplateItem> ReadTemplateItems(int templateId) {
  const HINSTANCE instance = App::Current().Instance();
  const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(templateId), RT_DIALOG);
  const HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  TemplateReader reader(static_cast<const std::uint8_t*>(data), SizeofResource(instance, found));
  // DLGTEMPLATEEX: version 1, signature 0xFFFF, help id, extended style,
  // style, count, x, y, cx, cy, menu, class, title, then the font when
  // DS_SETFONT is set.
  if (reader.Read(2) != 1 || reader.Read(2) != 0xFFFF) return {};
  reader.Read(4);
  reader.Read(4);
  const std::uint32_t style = reader.Read(4);
  const std::uint32_t count = reader.Read(2);
  reader.Skip(8);
  reader.SkipTextOrOrdinal();
  reader.SkipTextOrOrdinal();
  reader.SkipText();
  if (style & DS_SETFONT) {
    reader.Skip(6);  // point size, weight, italic, character set
    reader.SkipText();
  }
  std::vector<TemplateItem> items;
  for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
    // DLGITEMTEMPLATEEX, on a 4-byte boundary: help id, extended style,
    // style, x, y, cx, cy, 32-bit id, class, title, extra data.
    reader.AlignTo4();
    reader.Skip(12);
    TemplateItem item;
    const int x = reader.ReadShort();
    const int y = reader.ReadShort();
    const int cx = reader.ReadShort();
    const int cy = reader.ReadShort();
    item.dialogUnits = RECT{x, y, x + cx, y + cy};
    item.id = static_cast<int>(reader.Read(4));
    reader.SkipTextOrOrdinal();
    reader.SkipTextOrOrdinal();
    reader.Skip(reader.Read(2));
    items.push_back(item);
  }
  if (!reader.ok()) return {};
  return items;
}

SIZE DialogBaseUnits(HFONT font) {
  static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE letters{};
  GetTextExtentPoint32W(dc, kLetters, 52, &letters);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

RECT DialogUnitsToPixels(const RECT& rect, SIZE baseUnits) {
  return RECT{MulDiv(rect.left, baseUnits.cx, 4), MulDiv(rect.top, baseUnits.cy, 8),
              MulDiv(rect.right, baseUnits.cx, 4), MulDiv(rect.bottom, baseUnits.cy, 8)};
}

int WindowDpi(HWND window) {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn getDpiForWindow = User32Function<Fn>("GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

void TakeOverDpiChanges(HWND dialog) {
  using Fn = BOOL(WINAPI*)(HWND, int, int);
  static const Fn setBehavior = User32Function<Fn>("SetDialogDpiChangeBehavior");
  constexpr int kDisableAll = 1;  // DDC_DISABLE_ALL
  if (setBehavior != nullptr) setBehavior(dialog, kDisableAll, kDisableAll);
}

void SetClientSize(HWND window, POINT topLeft, SIZE client, int dpi) {
  using Fn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const Fn adjustForDpi = User32Function<Fn>("AdjustWindowRectExForDpi");
  RECT frame{0, 0, client.cx, client.cy};
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  if (adjustForDpi == nullptr ||
      !adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // As far left and up as it takes to stay on its monitor's work area.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromPoint(topLeft, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    topLeft.x = std::max(work.left, std::min(topLeft.x, work.right - width));
    topLeft.y = std::max(work.top, std::min(topLeft.y, work.bottom - height));
  }
  SetWindowPos(window, nullptr, topLeft.x, topLeft.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win
