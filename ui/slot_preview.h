// SlotPreviewPane: the right-hand pane of the main dialog, which shows what
// the OK command is about to do: what slot N of the chosen firmware holds
// now, the chosen picture as it will be written, the twelve slots as a strip
// of thumbnails (the current number framed), and a warning when the
// picture's palette is the other way round.
//
// It reads the chosen files for a look only (no lock, never held open) and
// says nothing about a file it cannot read: the pane just stays empty. Only
// the OK command reports errors. Every picture is drawn with plain GDI, each
// printed dot a square of whole screen pixels, so that it stays sharp at
// any DPI; an empty slot's thumbnail is a light frame with a cross.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "engine/firmware_image.h"
#include "engine/logo_picture.h"
#include "job/logo_job.h"
#include "ui/win/controls.h"

// Where the strip's twelve cells are: two rows of six, each a number above
// a framed thumbnail (32 x 32 pixels at zoom 1, 4 x 4 dots a pixel), gaps
// between them, and room around each thumbnail for the frame that marks
// the current slot. All in pixels of the strip's client area.
struct StripGeometry {
  static constexpr int kColumns = 6;
  static constexpr int kThumbPixels = 32;  // a thumbnail's side at zoom 1

  int zoom = 1;          // screen pixels a thumbnail pixel
  int numberHeight = 0;  // a line of the dialog's font

  int Ring() const { return 2 * zoom; }  // the current slot's frame
  int Gap() const { return 3 * Ring(); }
  int Framed() const { return kThumbPixels * zoom + 2; }
  int CellHeight() const { return numberHeight + Ring() + Framed(); }
  SIZE Size() const;
  // The band above thumbnail n (1 to 12) that holds its number.
  RECT NumberRect(int n) const;
  // Thumbnail n with its one-pixel frame.
  RECT FramedRect(int n) const;
  // The slot whose cell (with half the gaps around it) holds the point; 0
  // when it is outside the strip.
  int SlotAt(POINT client) const;
};

class SlotPreviewPane {
 public:
  // Attaches the pane's controls.
  void Attach(HWND dialog);
  // Lays the pane out for `dpi` with its top left corner at `origin` in the
  // dialog's client area, with `font` (the dialog's, kept by the dialog) for
  // its texts: the pictures at max(1, dpi / 96) screen pixels a dot, the
  // strip under them, "Извлечь...", the warning and the check box (at the
  // sizes they have now) under that. "Преобразовать рисунок..." keeps the
  // place it has now as its usual one. Returns the bottom right corner of
  // what the pane took.
  POINT LayOut(POINT origin, int dpi, HFONT font);
  // Screen pixels a printed dot in the pictures.
  int Zoom() const { return strip_.zoom; }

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
  bool PictureUnfit() const { return look_.state == Look::State::Unfit; }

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
  using Look = emblemix::PictureLook;

  void Refresh() const;
  void DrawStrip(const DRAWITEMSTRUCT& item) const;

  HWND dialog_ = nullptr;
  HFONT font_ = nullptr;
  StripGeometry strip_;
  POINT convertUsual_{};  // "Преобразовать рисунок..." under the number
  POINT convertUnfit_{};  // and under the picture that does not fit
  win::Control nowLabel_;
  win::Control writeLabel_;
  win::Control now_;
  win::Control toWrite_;
  win::Control stripControl_;
  win::Control warning_;
  win::Control extract_;
  win::Control backup_;
  win::Control convert_;
  int number_ = 1;
  std::optional<std::array<emblemix::LogoSlotImage, emblemix::LOGO_SLOT_COUNT>> slots_;
  Look look_;  // the chosen picture, as OK will take it
};
