// The converters' result view, their growing to hold it and their save.
#include "ui/logo_result.h"

#include <algorithm>

#include "base/utf.h"
#include "engine/file.h"
#include "job/logo_job.h"
#include "job/recipe.h"
#include "res/resource.h"
#include "ui/file_chooser.h"
#include "ui/logo_bitmap.h"
#include "ui/output_guard.h"
#include "ui/win/app.h"
#include "ui/win/dpi.h"

int ViewZoom(HWND window) { return std::max(2, 2 * win::WindowDpi(window) / 96); }

void LogoResultView::Attach(HWND dialog, int id, int labelId, int dotPixels) {
  view_.Attach(dialog, id);
  zoom_ = std::max(dotPixels, dotPixels * win::WindowDpi(dialog) / 96);
  const std::string zoom = std::to_string(zoom_);
  SetDlgItemTextW(dialog, labelId,
                  emblemix::Utf8ToWide(win::LoadText(IDS_RESULT_LABEL, {zoom})).c_str());
  const int framed = 128 * zoom_ + 2;
  SetWindowPos(view_.Handle(), nullptr, 0, 0, framed, framed, SWP_NOMOVE | SWP_NOZORDER);
}

void LogoResultView::Show(const emblemix::LogoSlotImage& dots) {
  dots_ = dots;
  InvalidateRect(view_.Handle(), nullptr, FALSE);
  UpdateWindow(view_.Handle());
}

std::optional<POINT> LogoResultView::DotAt(POINT point) const {
  MapWindowPoints(GetParent(view_.Handle()), view_.Handle(), &point, 1);
  const int side = 128 * zoom_;
  if (point.x < 1 || point.y < 1 || point.x >= 1 + side || point.y >= 1 + side) return {};
  return POINT{(point.x - 1) / zoom_, (point.y - 1) / zoom_};
}

bool LogoResultView::Black(int x, int y) const {
  return (dots_[static_cast<std::size_t>(y) * 16 + x / 8] >> (7 - x % 8)) & 1;
}

void LogoResultView::SetDot(int x, int y, bool black) {
  if (Black(x, y) == black) return;
  auto& byte = dots_[static_cast<std::size_t>(y) * 16 + x / 8];
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  byte = static_cast<std::uint8_t>(black ? byte | bit : byte & ~bit);
  const RECT square{1 + x * zoom_, 1 + y * zoom_, 1 + (x + 1) * zoom_, 1 + (y + 1) * zoom_};
  InvalidateRect(view_.Handle(), &square, FALSE);
  UpdateWindow(view_.Handle());
}

bool LogoResultView::Draw(const DRAWITEMSTRUCT& item) const {
  if (item.hwndItem != view_.Handle()) return false;
  DrawViewFrame(item);
  DrawLogoDots(item.hDC, dots_, item.rcItem.left + 1, item.rcItem.top + 1, 128 * zoom_,
               128 * zoom_);
  return true;
}

void DrawViewFrame(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOWFRAME));
}

void GrowToHold(HWND dialog, HWND lowest) {
  RECT view{};
  GetWindowRect(lowest, &view);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&view), 2);
  RECT margin{0, 0, 0, 7};
  MapDialogRect(dialog, &margin);
  RECT client{};
  GetClientRect(dialog, &client);
  if (view.bottom + margin.bottom <= client.bottom) return;
  RECT window{};
  GetWindowRect(dialog, &window);
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left,
               window.bottom - window.top + view.bottom + margin.bottom - client.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string SaveLogo(HWND owner, const std::string& suggested, const std::string& input,
                     const emblemix::LogoSlotImage& dots) {
  const std::string path =
      ChooseFileToSave(owner, IDS_CONVERT_SAVE_TITLE, IDS_CONVERT_SAVE_FILTER, suggested);
  if (path.empty() || !MayWriteOutput(owner, input, path)) return {};
  emblemix::WriteFileAtomically(path, emblemix::MakeLogoPicture(dots));
  return path;
}

std::string SaveLogoAndRecipe(HWND owner, const std::string& suggested, const std::string& input,
                              const emblemix::LogoSlotImage& dots,
                              const std::function<std::string()>& recipe, bool& keepRecipe) {
  SaveOption offer{[](const std::string& name) {
                     const std::string path = emblemix::RecipePathFor(name);
                     return win::LoadText(IDS_RECIPE_SAVE_OFFER,
                                          {path.substr(path.find_last_of("/\\") + 1)});
                   },
                   keepRecipe};
  const std::string path =
      ChooseFileToSave(owner, IDS_CONVERT_SAVE_TITLE, IDS_CONVERT_SAVE_FILTER, suggested, offer);
  if (path.empty()) return {};
  keepRecipe = offer.checked;
  const std::string recipePath = emblemix::RecipePathFor(path);
  if (!MayWriteOutput(owner, input, path)) return {};
  if (keepRecipe && !MayWriteOutput(owner, input, recipePath)) return {};
  emblemix::WriteFileAtomically(path, emblemix::MakeLogoPicture(dots));
  if (keepRecipe) {
    const std::string text = recipe();
    emblemix::WriteFileAtomically(recipePath, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  return path;
}
