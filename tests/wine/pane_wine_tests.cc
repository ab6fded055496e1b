// The Wine cases of the dialog's preview pane: what slot N of the chosen
// firmware holds, read back from the screen dot by dot; the strip of
// thumbnails as a way to set the number; "Извлечь..."; the .bak check box;
// the warning for a picture whose palette is the other way round. Also
// prints how long the pane and the OK command take under Wine ("[ timing ]"
// lines, for a look: the goals are shown by benchmarks, never failed here).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/firmware_image.h"
#include "engine/logo_slots.h"
#include "tests/support/firmware_layout.h"
#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/stopwatch.h"
#include "tests/wine/suite.h"
#include "tools/sample_files.h"

namespace wt {

using emblemix::Bytes;
using namespace emblemix::testing::layout;

namespace {

constexpr int kSide = 128;
const std::wstring kExtractTitle = L"Сохранить логотип из слота";
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kLight = 0xAAAAAA;  // an empty slot's frame and cross

std::uint32_t Rgb(COLORREF colour) {
  return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
}

}  // namespace

// The drawings of the fixture's slots: slot 1 a ring, slot 2 diagonal
// stripes, slot 3 all 0x00 and slot 4 all 0xFF (both empty); the other
// slots keep the sample firmware's random bytes.
const Drawing kRing = [](int x, int y) {
  const int dx = x - 64, dy = y - 64, r2 = dx * dx + dy * dy;
  return r2 < 50 * 50 && r2 >= 30 * 30;
};
namespace {
const Drawing kStripes = [](int x, int y) { return (x + y) / 8 % 2 == 0; };
const Drawing kNoDots = [](int, int) { return false; };
const Drawing kAllDots = [](int, int) { return true; };

}  // namespace

Bytes SlotBytes(const Drawing& black) {
  Bytes slot(kSlotSize, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (black(x, y)) slot[static_cast<std::size_t>(y * kSide + x) / 8] |= 0x80 >> (x % 8);
    }
  }
  return slot;
}

PaneFixture MakePaneFixture(const std::string& name) {
  PaneFixture fixture{CaseFolder(name), "", emblemix::MakeSampleFirmware(41)};
  fixture.firmware = fixture.folder + "\\fw.dat";
  const Drawing* slots[] = {&kRing, &kStripes, &kNoDots, &kAllDots};
  for (int n = 1; n <= 4; ++n) {
    const Bytes slot = SlotBytes(*slots[n - 1]);
    std::copy(slot.begin(), slot.end(), fixture.firmwareBytes.begin() + SlotOffset(n));
  }
  emblemix::FixChecksum(fixture.firmwareBytes);
  REQUIRE(emblemix::CheckFirmwareImage(fixture.firmwareBytes, 1).nVerdict ==
          emblemix::FirmwareVerdict::Valid);
  emblemix::WriteFileBytes(fixture.firmware, fixture.firmwareBytes);
  return fixture;
}

namespace {

// The 128 x 128 dots inside the one-pixel frame of a pane picture, as the
// screen shows them now at `zoom` screen pixels a dot; empty when the
// picture is not 128 x zoom pixels inside its frame or a dot is not a
// square of one colour.
ScreenPixels PictureOnScreen(const Program& program, int id, int zoom = 1) {
  const ScreenPixels framed = CaptureWindow(program.Item(id));
  ScreenPixels inside;
  if (framed.width != kSide * zoom + 2 || framed.height != kSide * zoom + 2) return inside;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::uint32_t dot = framed.At(1 + x * zoom, 1 + y * zoom);
      for (int dy = 0; dy < zoom; ++dy) {
        for (int dx = 0; dx < zoom; ++dx) {
          if (framed.At(1 + x * zoom + dx, 1 + y * zoom + dy) != dot) return ScreenPixels{};
        }
      }
      inside.rgb.push_back(dot);
    }
  }
  inside.width = inside.height = kSide;
  return inside;
}

// True when the picture is `black` at 1:1, black dots on white.
bool ShowsDrawing(const ScreenPixels& shown, const Drawing& black) {
  if (shown.width != kSide) return false;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (shown.At(x, y) != (black(x, y) ? kBlack : kWhite)) return false;
    }
  }
  return true;
}

// True when the picture holds a text in the grey of disabled text ("Слот
// пуст", "Рисунок не подходит") and no black dot.
bool ShowsGreyText(const ScreenPixels& shown) {
  const std::uint32_t rgb = Rgb(GetSysColor(COLOR_GRAYTEXT));
  bool text = false;
  for (std::uint32_t pixel : shown.rgb) {
    if (pixel == kBlack && rgb != kBlack) return false;
    text |= pixel == rgb;
  }
  return text;
}

bool AllWhite(const ScreenPixels& shown) {
  return shown.width == kSide && std::all_of(shown.rgb.begin(), shown.rgb.end(),
                                             [](std::uint32_t p) { return p == kWhite; });
}

// The framed thumbnails that the strip shows now, found by their frames
// (black for a logo, light for an empty slot) of 32 x zoom pixels inside,
// in reading order, in the strip's client coordinates.
std::vector<RECT> ThumbnailsOnScreen(const ScreenPixels& strip, int zoom) {
  const int side = 32 * zoom + 2;
  std::vector<RECT> found;
  for (int y = 0; y + side <= strip.height; ++y) {
    for (int x = 0; x + side <= strip.width; ++x) {
      const std::uint32_t colour = strip.At(x, y);
      if (colour != kBlack && colour != kLight) continue;
      bool frame = true;
      for (int i = 0; i < side && frame; ++i) {
        frame = strip.At(x + i, y) == colour && strip.At(x + i, y + side - 1) == colour &&
                strip.At(x, y + i) == colour && strip.At(x + side - 1, y + i) == colour;
      }
      const RECT rect{x, y, x + side, y + side};
      RECT overlap{};
      if (frame && std::none_of(found.begin(), found.end(), [&](const RECT& other) {
            return IntersectRect(&overlap, &other, &rect) != FALSE;
          })) {
        found.push_back(rect);
      }
    }
  }
  return found;
}

}  // namespace

void CheckPaneAtZoom(const Program& program, int zoom) {
  Context note(Numbered("zoom ", zoom));
  CHECK(WaitUntil([&] {
    return ShowsDrawing(PictureOnScreen(program, IDC_SLOT_NOW, zoom), kRing) &&
           ShowsDrawing(PictureOnScreen(program, IDC_WRITE_PREVIEW, zoom), kRing);
  }));
  ScreenPixels strip;
  std::vector<RECT> thumbs;
  CHECK(WaitUntil([&] {
    strip = CaptureWindow(program.Item(IDC_SLOT_STRIP));
    thumbs = ThumbnailsOnScreen(strip, zoom);
    return thumbs.size() == 12u;
  }));
  REQUIRE(thumbs.size() == 12u);
  const int side = 32 * zoom + 2;
  const std::uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
  const std::uint32_t text = Rgb(GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < 12; ++i) {
    const int n = i + 1;
    Context slot(Numbered("thumbnail ", n));
    const RECT& at = thumbs[static_cast<std::size_t>(i)];
    // Two rows of six, columns aligned, gaps between them.
    const RECT& first = thumbs[static_cast<std::size_t>(i % 6)];
    CHECK_EQ(at.left, first.left);
    CHECK_EQ(at.top, thumbs[static_cast<std::size_t>(i / 6 * 6)].top);
    if (i % 6 > 0) CHECK(at.left > thumbs[static_cast<std::size_t>(i - 1)].right);
    if (i >= 6) CHECK(at.top > thumbs[static_cast<std::size_t>(i - 6)].bottom);
    // Empty slots: a light frame with a cross of zoom-wide dots, no dot.
    const bool empty = n == 3 || n == 4;
    CHECK_EQ(strip.At(at.left, at.top), empty ? kLight : kBlack);
    if (empty) {
      bool cross = true;
      for (int y = 0; y < side - 2; ++y) {
        for (int x = 0; x < side - 2; ++x) {
          const bool onCross = x / zoom == y / zoom || x / zoom == 31 - y / zoom;
          cross = cross && strip.At(at.left + 1 + x, at.top + 1 + y) == (onCross ? kLight : kWhite);
        }
      }
      CHECK(cross);
    }
    // The current slot, 1, framed in the gap around it.
    CHECK_EQ(strip.At(at.left - 1, at.top - 1) == highlight, n == 1);
    // Its number above it.
    bool number = false;
    for (int y = std::max(0, static_cast<int>(at.top) - 12 * zoom); y < at.top - 2 * zoom; ++y) {
      for (int x = at.left; x < at.right; ++x) number = number || strip.At(x, y) == text;
    }
    CHECK(number);
  }
  // Slot 1's ring: dots around a white middle.
  const RECT& ring = thumbs[0];
  CHECK_EQ(strip.At((ring.left + ring.right) / 2, (ring.top + ring.bottom) / 2), kWhite);
  CHECK(strip.At(ring.left + 1 + 6 * zoom, (ring.top + ring.bottom) / 2) != kWhite);
}

namespace {

// The pane before and after a firmware is chosen, and as the number moves
// over slots with dots and empty ones.
void SlotNowFollowsFirmwareAndNumber() {
  const PaneFixture fixture = MakePaneFixture("pane-slots");
  Program program;
  StartProgram(program);
  // Nothing until a firmware is chosen (polled: the first paint may still
  // be on its way).
  CHECK(WaitUntil([&] { return AllWhite(PictureOnScreen(program, IDC_SLOT_NOW)); }));
  CHECK(!IsWindowEnabled(program.Item(IDC_EXTRACT)));

  REQUIRE(program.ChooseFile(IDC_BROWSE_FIRMWARE, kFirmwareChooser, W(fixture.firmware)));
  const auto chosen = Now();
  CHECK(WaitUntil([&] { return ShowsDrawing(PictureOnScreen(program, IDC_SLOT_NOW), kRing); }));
  std::printf(
      "[ timing ] firmware chosen to slot 1 painted in the pane: %.1f ms (goal well under 100 "
      "ms)\n",
      MsSince(chosen));
  CHECK(IsWindowEnabled(program.Item(IDC_EXTRACT)));

  struct Step {
    int n;
    const Drawing* dots;  // nullptr: the slot is empty
  };
  for (const Step& step :
       {Step{2, &kStripes}, Step{3, nullptr}, Step{4, nullptr}, Step{1, &kRing}}) {
    Context note(Numbered("number ", step.n));
    REQUIRE(program.SetNumber(step.n));
    CHECK(WaitUntil([&] {
      const ScreenPixels shown = PictureOnScreen(program, IDC_SLOT_NOW);
      return step.dots ? ShowsDrawing(shown, *step.dots) : ShowsGreyText(shown);
    }));
    CHECK_EQ(program.Text(IDC_SLOT_NOW_LABEL), W(Numbered("Сейчас в слоте ", step.n)));
  }
}

// A click on thumbnail n of the strip sets the number to n: a real click
// of the mouse at the middle of the thumbnail as the screen shows it.
void ThumbnailClickSetsNumber() {
  const PaneFixture fixture = MakePaneFixture("pane-strip");
  Program program;
  StartProgram(program);
  REQUIRE(program.ChooseFile(IDC_BROWSE_FIRMWARE, kFirmwareChooser, W(fixture.firmware)));
  SetForegroundWindow(program.dialog());
  RECT strip;
  REQUIRE(GetWindowRect(program.Item(IDC_SLOT_STRIP), &strip));
  std::vector<RECT> thumbs;
  REQUIRE(WaitUntil([&] {
    thumbs = ThumbnailsOnScreen(CaptureWindow(program.Item(IDC_SLOT_STRIP)), 1);
    return thumbs.size() == 12u;
  }));
  for (int n : {12, 2, 7, 1}) {
    Context note(Numbered("thumbnail ", n));
    const RECT& thumb = thumbs[static_cast<std::size_t>(n - 1)];
    const int x = strip.left + (thumb.left + thumb.right) / 2;
    const int y = strip.top + (thumb.top + thumb.bottom) / 2;
    const auto click = [&] {
      SetCursorPos(x, y);
      INPUT clicks[2]{};
      clicks[0].type = clicks[1].type = INPUT_MOUSE;
      clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
      return SendInput(2, clicks, sizeof clicks[0]);
    };
    CHECK_EQ(click(), 2u);
    // A click that lands while the dialog is still coming to the front is
    // lost: the same click again now and then (it sets the same number).
    int polls = 0;
    CHECK(WaitUntil([&] {
      if (program.Number() == std::to_wstring(n)) return true;
      if (++polls % 100 == 0) click();
      return false;
    }));
    CHECK_EQ(program.Number(), std::to_wstring(n));
    CHECK(WaitUntil(
        [&] { return program.Text(IDC_SLOT_NOW_LABEL) == W(Numbered("Сейчас в слоте ", n)); }));
  }
  CHECK(WaitUntil([&] { return ShowsDrawing(PictureOnScreen(program, IDC_SLOT_NOW), kRing); }));
}

// "Извлечь..." saves slot N as the 2,110-byte BMP of its drawing, under the
// name that the save dialog suggests or another.
void ExtractWritesSlot() {
  const PaneFixture fixture = MakePaneFixture("pane-extract");
  Program program;
  StartProgram(program);
  REQUIRE(program.ChooseFile(IDC_BROWSE_FIRMWARE, kFirmwareChooser, W(fixture.firmware)));
  struct Row {
    int n;
    const Drawing* drawing;
  };
  for (const Row& row : {Row{2, &kStripes}, Row{1, &kRing}}) {
    Context note(Numbered("slot ", row.n));
    REQUIRE(program.SetNumber(row.n));
    const std::string saved = fixture.folder + "\\" + Numbered("saved", row.n) + ".bmp";
    std::wstring suggested;
    REQUIRE(program.ChooseFile(IDC_EXTRACT, kExtractTitle, W(saved), &suggested));
    CHECK_EQ(suggested, W(Numbered("slot", row.n) + ".bmp"));
    // Under Wine the renamed file may show a moment before it can be read.
    REQUIRE(WaitUntil([&] {
      try {
        return emblemix::ReadFileBytes(saved).size() == kPictureSize;
      } catch (const std::exception&) {
        return false;
      }
    }));
    CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(saved), emblemix::MakeLogoBmp(*row.drawing)),
             std::string());
  }
  CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.firmware), fixture.firmwareBytes),
           std::string());
}

// "Извлечь..." onto the chosen firmware itself: once the save dialog's
// question is answered Yes, a stop box says that the file is the command's
// input, and the firmware stays as it was.
void ExtractRefusesItsOwnFirmware() {
  const PaneFixture fixture = MakePaneFixture("pane-extract-refused");
  Program program;
  StartProgram(program);
  REQUIRE(program.ChooseFile(IDC_BROWSE_FIRMWARE, kFirmwareChooser, W(fixture.firmware)));
  Click(program.Item(IDC_EXTRACT));
  const HWND chooser = program.WaitForDialog(kExtractTitle);
  REQUIRE(chooser != nullptr);
  const HWND nameBox = FindDescendant(chooser, 0x47C, L"Edit");  // the file-name box
  REQUIRE(nameBox != nullptr);
  Send(nameBox, EM_SETSEL, 0, -1);
  TypeInto(nameBox, W(fixture.firmware));
  Click(GetDlgItem(chooser, IDOK));
  HWND question = nullptr;
  REQUIRE(WaitUntil([&] {
    question = program.MessageBoxWindow();
    return question != nullptr && GetDlgItem(question, IDYES) != nullptr;
  }));
  Click(GetDlgItem(question, IDYES));
  HWND box = nullptr;
  REQUIRE(WaitUntil([&] {
    box = program.MessageBoxWindow();
    return box != nullptr && GetDlgItem(box, IDYES) == nullptr;
  }));
  const std::wstring said = program.ReadMessageBox(box).text;
  const std::wstring because = L"fw.dat — входной файл этой же команды; он не перезаписывается";
  CHECK(said.size() > because.size() &&
        said.compare(said.size() - because.size(), because.size(), because) == 0);
  CHECK(SaveWindowScreenshot(box, g_work + L"\\dialog-output-is-input.bmp"));
  CHECK(program.CloseWith(box, IDOK));
  CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(fixture.firmware), fixture.firmwareBytes),
           std::string());
}

// With the check box ticked OK leaves FIRMWARE.bak, the firmware as it was
// before; without it, none. The pane then shows the slot as written.
void BackupCase(bool keep) {
  const PaneFixture fixture = MakePaneFixture(keep ? "pane-backup" : "pane-no-backup");
  const std::string picture = fixture.folder + "\\logo.bmp";
  const Drawing cross = [](int x, int y) {
    return std::abs(x - y) < 6 || std::abs(x + y - 127) < 6;
  };
  emblemix::WriteFileBytes(picture, emblemix::MakeLogoBmp(cross));
  Program program;
  StartProgram(program);
  REQUIRE(program.ChooseFile(IDC_BROWSE_FIRMWARE, kFirmwareChooser, W(fixture.firmware)));
  REQUIRE(program.ChooseFile(IDC_BROWSE_PICTURE, kPictureChooser, W(picture)));
  CHECK(
      WaitUntil([&] { return ShowsDrawing(PictureOnScreen(program, IDC_WRITE_PREVIEW), cross); }));
  if (keep) {
    Click(program.Item(IDC_KEEP_BACKUP));
    REQUIRE(
        WaitUntil([&] { return Send(program.Item(IDC_KEEP_BACKUP), BM_GETCHECK) == BST_CHECKED; }));
  }
  REQUIRE(program.SetNumber(2));
  const auto pressed = Now();
  Click(program.Item(IDOK));
  REQUIRE(WaitUntil([&] { return !program.Status().empty() || program.MessageBoxWindow(); },
                    kOkCommandWaitMs));
  std::printf("[ timing ] OK to its status text (%s .bak): %.1f ms (goal under 100 ms)\n",
              keep ? "with" : "without", MsSince(pressed));
  CHECK_EQ(program.Status(), kWrittenSource);
  const std::string backup = fixture.firmware + ".bak";
  if (keep) {
    REQUIRE(Exists(backup));
    CHECK_EQ(FirstDifference(emblemix::ReadFileBytes(backup), fixture.firmwareBytes),
             std::string());
  } else {
    CHECK(!Exists(backup));
  }
  const Bytes written = emblemix::ReadFileBytes(fixture.firmware);
  REQUIRE(written.size() == fixture.firmwareBytes.size());
  CHECK(std::equal(written.begin() + SlotOffset(2), written.begin() + SlotOffset(2) + kSlotSize,
                   SlotBytes(cross).begin()));
  // The number went on to 3; back on 2 the pane shows what OK wrote.
  REQUIRE(program.SetNumber(2));
  CHECK(WaitUntil([&] { return ShowsDrawing(PictureOnScreen(program, IDC_SLOT_NOW), cross); }));
  if (keep) CHECK(program.SaveScreenshot(g_work + L"\\dialog-pane.bmp"));
}

// The warning shows only for a picture whose palette entry 0 is the lighter
// one. "Будет записано" shows what OK writes: the bits as they are, a clear
// bit a dot whatever the palette says, so the inverted file's ring comes
// out as its negative.
void PolarityCase(bool inverted) {
  const std::string folder = CaseFolder(inverted ? "pane-inverted" : "pane-plain");
  Bytes bmp = emblemix::MakeLogoBmp(kRing);  // entry 0 black, entry 1 white
  if (inverted) {
    // The same picture with the palette the other way round: entries swapped
    // and every bit flipped.
    constexpr std::size_t kPalette = 54, kBits = 62;
    std::swap_ranges(bmp.begin() + kPalette, bmp.begin() + kPalette + 4,
                     bmp.begin() + kPalette + 4);
    for (std::size_t i = kBits; i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(~bmp[i]);
  }
  const std::string picture = folder + "\\logo.bmp";
  emblemix::WriteFileBytes(picture, bmp);
  Program program;
  StartProgram(program);
  CHECK(!IsWindowVisible(program.Item(IDC_POLARITY_WARNING)));
  REQUIRE(program.ChooseFile(IDC_BROWSE_PICTURE, kPictureChooser, W(picture)));
  const Drawing negative = [](int x, int y) { return !kRing(x, y); };
  CHECK(WaitUntil([&] {
    return ShowsDrawing(PictureOnScreen(program, IDC_WRITE_PREVIEW), inverted ? negative : kRing);
  }));
  CHECK_EQ(static_cast<bool>(IsWindowVisible(program.Item(IDC_POLARITY_WARNING))), inverted);
}

// A file that is no logo picture: "Будет записано" says so in grey.
void UnfitPicture() {
  const std::string folder = CaseFolder("pane-unfit");
  const std::string picture = folder + "\\not-a-logo.bmp";
  emblemix::WriteFileBytes(picture, Bytes(kPictureSize, 0x42));
  Program program;
  StartProgram(program);
  REQUIRE(program.ChooseFile(IDC_BROWSE_PICTURE, kPictureChooser, W(picture)));
  CHECK(WaitUntil([&] { return ShowsGreyText(PictureOnScreen(program, IDC_WRITE_PREVIEW)); }));
  CHECK(!IsWindowVisible(program.Item(IDC_POLARITY_WARNING)));
}

}  // namespace

void RegisterPaneCases() {
  AddCase("pane/slot now follows the firmware and the number", SlotNowFollowsFirmwareAndNumber);
  AddCase("pane/a thumbnail click sets the number", ThumbnailClickSetsNumber);
  AddCase("pane/Извлечь... writes the slot's BMP", ExtractWritesSlot);
  AddCase("pane/Извлечь... refuses to write over its own firmware", ExtractRefusesItsOwnFirmware);
  AddCase("pane/OK with the .bak box ticked keeps the old firmware", [] { BackupCase(true); });
  AddCase("pane/OK without the .bak box leaves no .bak", [] { BackupCase(false); });
  AddCase("pane/polarity warning for an inverted palette", [] { PolarityCase(true); });
  AddCase("pane/no polarity warning for a plain palette", [] { PolarityCase(false); });
  AddCase("pane/a picture that does not fit", UnfitPicture);
}

}  // namespace wt
