// Laying a dialog out at any DPI: the rectangles its template gives each
// control, in dialog units; the dialog units of a font; and the DPI
// functions of newer Windows versions, looked up at run time so that the
// program still starts where they are missing.
#pragma once

#include <windows.h>

#include <vector>

namespace win {

// One control of a dialog template, where the template puts it.
struct TemplateItem {
  int id = 0;
  RECT dialogUnits{};  // left, top, right, bottom
};

// The controls of the extended (DIALOGEX) template `templateId` in the
// program's resources, in template order; empty when there is no such
// template or it is not an extended one.
std::vector<TemplateItem> ReadTemplateItems(int templateId);

// The horizontal and vertical base units of `font` (the dialog's font), as
// the dialog manager takes them: the average width of the Latin letters and
// the line height.
SIZE DialogBaseUnits(HFONT font);
// `rect` in dialog units, in pixels for those base units.
RECT DialogUnitsToPixels(const RECT& rect, SIZE baseUnits);

// The DPI that `window` is drawn at: GetDpiForWindow where Windows has it,
// else the screen's.
int WindowDpi(HWND window);
// Pixels at `dpi` of a length given in pixels at 96 DPI.
inline int ScaleToDpi(int pixelsAt96, int dpi) { return MulDiv(pixelsAt96, dpi, 96); }

// Keeps the dialog manager from rescaling `dialog` by itself when it moves
// to a monitor of another DPI (Windows 10 1703 and later): the dialog lays
// itself out on WM_DPICHANGED.
void TakeOverDpiChanges(HWND dialog);

// Resizes `window` so that its client area is `client` at `dpi`, its top
// left corner at `topLeft` (screen coordinates), or as far left and up from
// there as it takes to keep the window on that monitor's work area.
void SetClientSize(HWND window, POINT topLeft, SIZE client, int dpi);

}  // namespace win
