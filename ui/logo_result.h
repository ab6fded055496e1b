// What the picture converter and the text logo dialog share: the result
// view (the 128 x 128 logo as it will be written, each dot a square of
// whole screen pixels inside a one-pixel frame, sized for the DPI; the
// converter's dots are larger, to be touched up one by one), the growing of
// a dialog to hold views sized in pixels, and "Сохранить...".
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/logo_slots.h"
#include "ui/win/controls.h"

class LogoResultView {
 public:
  // Attaches to the owner-drawn static `id` of `dialog` and sizes it: each
  // dot Zoom() x Zoom() pixels, `dotPixels` at 96 DPI and in step with the
  // DPI above; the label `labelId` over it says so.
  void Attach(HWND dialog, int id, int labelId, int dotPixels = 2);
  HWND Handle() const { return view_.Handle(); }
  int Zoom() const { return zoom_; }

  const emblemix::LogoSlotImage& Dots() const { return dots_; }
  // Shows `dots`, redrawn before this returns.
  void Show(const emblemix::LogoSlotImage& dots);
  // The dot (column, row) under `point` of the dialog's client area; none
  // outside the dots.
  std::optional<POINT> DotAt(POINT point) const;
  bool Black(int x, int y) const;
  // Sets one dot, only its square redrawn before this returns.
  void SetDot(int x, int y, bool black);
  // Draws the view when `item` is its WM_DRAWITEM; false for another control.
  bool Draw(const DRAWITEMSTRUCT& item) const;

 private:
  win::Control view_;
  int zoom_ = 2;
  emblemix::LogoSlotImage dots_{};
};

// The pixels of a dot of the views at the DPI of `window`.
int ViewZoom(HWND window);

// Draws an owner-drawn view's background: the window colour inside a
// one-pixel frame.
void DrawViewFrame(const DRAWITEMSTRUCT& item);

// Grows `dialog` downwards where it has less than its bottom margin (7
// dialog units) under `lowest`: the views, sized in pixels, may be taller
// than the template's boxes where the dialog's font is small for the DPI.
void GrowToHold(HWND dialog, HWND lowest);

// "Сохранить...": the save dialog owned by `owner` with `suggested` as the
// name, then the logo of `dots` written in one step, unless the path chosen
// is `input` (the picture converted) or a firmware (MayWriteOutput says
// why). The path written; "" when the person cancels or it is refused. A
// file error is raised as emblemix::FileError.
std::string SaveLogo(HWND owner, const std::string& suggested, const std::string& input,
                     const emblemix::LogoSlotImage& dots);

// SaveLogo with the offer to keep the logo's recipe beside it: a check box
// in the save dialog ("Сохранить рядом рецепт NAME.emblemix.json"), checked
// as `keepRecipe` says, which keeps what the person chose. When checked,
// the recipe (`recipe()`) is written to emblemix::RecipePathFor(path) after
// the logo, both refused first as SaveLogo refuses one.
std::string SaveLogoAndRecipe(HWND owner, const std::string& suggested, const std::string& input,
                              const emblemix::LogoSlotImage& dots,
                              const std::function<std::string()>& recipe, bool& keepRecipe);
