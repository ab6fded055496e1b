// The layout rules of every screen, over the probe's measures.
#include "tests/wine/layout_check.h"

#include <cstdio>

#include "tests/wine/check.h"
#include "tests/wine/suite.h"

namespace wt {
namespace {

constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* kLogPixels = L"LogPixels";

bool IsGroupBox(const ControlLayout& c) {
  return c.windowClass == L"Button" && (c.style & BS_TYPEMASK) == BS_GROUPBOX;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The room beside a button's text that the button draws in (its edges and
// focus rectangle, a check box or radio circle, a group box's indent), at
// `dpi`; -1 for a button that draws itself.
int ButtonMargin(LONG style, int dpi) {
  switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
      return MulDiv(6, dpi, 96);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
      return MulDiv(20, dpi, 96);  // the box or circle and the gap after it
    case BS_GROUPBOX:
      return MulDiv(16, dpi, 96);
    default:
      return -1;
  }
}

// Whether the control's text shows whole: a static that breaks its lines
// holds them broken at its width, any other static and a button hold it on
// one line beside what the button draws.
void CheckTextFits(const ControlLayout& control, int dpi) {
  if (control.text.cx == 0) return;
  bool fits = true;
  if (control.windowClass == L"Static") {
    switch (control.style & SS_TYPEMASK) {
      case SS_LEFT:
      case SS_CENTER:
      case SS_RIGHT:
        fits = control.wrapped.cx <= control.client.cx && control.wrapped.cy <= control.client.cy;
        break;
      case SS_SIMPLE:
      case SS_LEFTNOWORDWRAP:
        fits = control.text.cx <= control.client.cx && control.text.cy <= control.client.cy;
        break;
      default:
        return;  // a picture, or drawn by the dialog
    }
  } else if (control.windowClass == L"Button") {
    const int margin = ButtonMargin(control.style, dpi);
    if (margin < 0) return;
    fits = control.text.cx + margin <= control.client.cx && control.text.cy <= control.client.cy;
  } else {
    return;
  }
  if (!fits) {
    char what[160];
    std::snprintf(what, sizeof what,
                  "text cut: %ld x %ld on one line, %ld x %ld broken, in %ld x %ld",
                  control.text.cx, control.text.cy, control.wrapped.cx, control.wrapped.cy,
                  control.client.cx, control.client.cy);
    Fail(__FILE__, __LINE__, what);
  }
}

}  // namespace

LogPixelsSetting::LogPixelsSetting(DWORD dpi) {
  DWORD size = sizeof old_;
  had_ = RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, RRF_RT_REG_DWORD, nullptr, &old_,
                      &size) == ERROR_SUCCESS;
  set_ = RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &dpi, sizeof dpi) ==
         ERROR_SUCCESS;
}

LogPixelsSetting::~LogPixelsSetting() {
  if (had_) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &old_, sizeof old_);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
  }
}

std::string ShowRect(const RECT& r) {
  char text[80];
  std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
  return text;
}

void CheckLayout(HWND window, const DialogLayout& layout, int dpi, const std::vector<int>& hidden) {
  RECT client{};
  GetClientRect(window, &client);
  for (const int id : hidden) {
    const ControlLayout* control = layout.Find(id);
    if (control && control->visible) Fail(__FILE__, __LINE__, Numbered("shown: control ", id));
  }
  for (std::size_t i = 0; i < layout.controls.size(); ++i) {
    const ControlLayout& control = layout.controls[i];
    if (!control.visible) continue;
    Context note(Numbered("control ", control.id) + " (" + Show(control.windowClass) + ")");
    CheckTextFits(control, dpi);
    if (control.windowClass == L"Edit") CHECK(control.fontHeight <= control.client.cy);
    if (!Inside(control.window, client)) {
      Fail(__FILE__, __LINE__,
           "outside the client area " + ShowRect(client) + ": " + ShowRect(control.window));
    }
    for (std::size_t j = i + 1; j < layout.controls.size(); ++j) {
      const ControlLayout& other = layout.controls[j];
      RECT overlap{};
      if (!other.visible || !IntersectRect(&overlap, &control.window, &other.window)) continue;
      if (IsGroupBox(control) && Inside(other.window, control.window)) continue;
      if (IsGroupBox(other) && Inside(control.window, other.window)) continue;
      Fail(__FILE__, __LINE__,
           Numbered("overlaps control ", other.id) + ": " + ShowRect(control.window) + " and " +
               ShowRect(other.window));
    }
  }
}

void CheckScreen(const Program& program, HWND window, const std::string& name, int dpi,
                 const std::vector<int>& hidden) {
  Context note(Numbered(name + " at ", dpi) + " DPI");
  if (!CHECK(window != nullptr)) return;
  const auto layout = ReadLayout(program, window);
  if (!CHECK(layout.has_value())) return;
  CHECK_EQ(layout->logPixels, dpi);
  CheckLayout(window, *layout, dpi, hidden);
  // Shot as a person sees the window they work in: active.
  SetForegroundWindow(window);
  WaitUntil([window] { return GetForegroundWindow() == window; }, 1000);
  CreateDirectoryW((g_work + L"\\screens").c_str(), nullptr);
  CHECK(SaveWindowScreenshot(
      window, g_work + L"\\screens\\" + W(name) + L"-" + std::to_wstring(dpi) + L".bmp"));
}

}  // namespace wt
