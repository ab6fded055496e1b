// SlotPreviewPane: the right-hand pane of the main dialog, which shows what
// the OK command is about to do: what slot N of the chosen firmware holds
// now, the chosen picture as it will be written, the twelve slots as a strip
// of thumbnails (the current number framed), and a warning when the
// picture's palette is the other way round.
//
// It reads the chosen files for a look only (no lock, never held open) and
// says nothing about a file it cannot read: the pane just stays empty. Only
// the OK command reports errors. Every picture is drawn with plain GDI, one
// screen pixel per printed dot.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "engine/firmware_image.h"
#include "engine/logo_picture.h"
#include "ui/win/controls.h"

class SlotPreviewPane {
 public:
  // The size of a thumbnail in the strip, and its pitch (a one-pixel gap, in
  // which the current one's frame is drawn), in pixels.
  static constexpr int kThumbSize = 16;
  static constexpr int kThumbPitch = kThumbSize + 1;

  // Attaches the pane's controls and sizes the two pictures to 128 x 128
  // pixels inside a one-pixel frame, and the strip to its twelve cells.
  void Attach(HWND dialog);

  // Reads the firmware at `path` ("" for none) and shows its slots; a
  // firmware that cannot be read or is not valid leaves the pane empty.
  void ShowFirmware(const std::string& path);
  // Reads the picture at `path` ("" for none) and shows it as it will be
  // written, or says that it does not fit.
  void ShowPicture(const std::string& path);
  // Shows slot n (1 to LOGO_SLOT_COUNT) as the current one.
  void ShowNumber(int n);
  // True when the shown picture was read but is no logo picture: then
  // "Преобразовать рисунок..." sits under it and converts it.
  bool PictureUnfit() const { return pictureState_ == PictureState::Unfit; }

  // The slots of the shown firmware, when it is valid.
  const std::optional<std::array<emblemix::LogoSlotImage, emblemix::LOGO_SLOT_COUNT>>& Slots()
      const {
    return slots_;
  }
  // WM_DRAWITEM of one of the pane's owner-drawn controls; false for any
  // other control.
  bool Draw(const DRAWITEMSTRUCT& item) const;
  // The slot number under a point of the strip given in screen coordinates;
  // 0 when there is none.
  int SlotAtScreenPoint(POINT screen) const;

 private:
  enum class PictureState { None, Unfit, Fits };

  void Refresh() const;

  HWND dialog_ = nullptr;
  win::Control nowLabel_;
  win::Control now_;
  win::Control toWrite_;
  win::Control strip_;
  win::Control warning_;
  win::Control extract_;
  win::Control convert_;
  int number_ = 1;
  std::optional<std::array<emblemix::LogoSlotImage, emblemix::LOGO_SLOT_COUNT>> slots_;
  PictureState pictureState_ = PictureState::None;
  emblemix::LogoSlotImage picture_{};
  bool invertedPalette_ = false;
};
