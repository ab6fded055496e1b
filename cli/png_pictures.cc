// Drawing the contact sheet and the preview, and encoding them as PNG.
#include "cli/png_pictures.h"

#include <stb_image_write.h>

#include <string>

namespace emblemix::cli {

namespace {

// Draws grey pictures in memory, one byte a pixel, and encodes them as PNG. DrawContactSheet and
// DrawPreview each size a Canvas, fill it with white, draw on it and hand its pixels back with the
// width and height. The caller passes those three values on to EncodePng, which collects the
// encoder's output through Append. Drawing goes through Canvas::Set, which drops points outside
// the picture.
constexpr std::uint8_t kWhite = 255;
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kGrey = 170;

constexpr int kMargin = 16;  // around and between the cells
constexpr int kLabel = 22;   // room for a number above each cell
constexpr int kDigitScale = 3;

// Digits 0 to 9 in a 3 x 5 font, rows top first, 3 bits a row.
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// The pixels must be assigned width * height bytes before the first Set, because Set checks
// coordinates against width and height and not against the vector's size.
struct Canvas {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;

  void Set(int x, int y, std::uint8_t level) {
    if (x >= 0 && y >= 0 && x < width && y < height) {
      pixels[static_cast<std::size_t>(y) * width + x] = level;
    }
  }
  // Here w and h are outer sizes, so the border lies inside them: a frame of w = 130 at x covers
  // columns x to x + 129.
  void Frame(int x, int y, int w, int h, std::uint8_t level) {
    for (int i = 0; i < w; ++i) Set(x + i, y, level), Set(x + i, y + h - 1, level);
    for (int i = 0; i < h; ++i) Set(x, y + i, level), Set(x + w - 1, y + i, level);
  }
  // A digit is 9 pixels wide and 15 high, and the next starts 12 further on, which leaves a
  // 3-pixel gap. n must not be negative, since each character is used as an index into kDigits.
  void Number(int x, int y, int n) {
    const std::string text = std::to_string(n);
    for (char c : text) {
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          // Bit 2 is the left column: a row value of 6, binary 110, lights columns 0 and 1.
          if (!((kDigits[c - '0'][row] >> (2 - col)) & 1)) continue;
          for (int dy = 0; dy < kDigitScale; ++dy) {
            for (int dx = 0; dx < kDigitScale; ++dx) {
              Set(x + col * kDigitScale + dx, y + row * kDigitScale + dy, kBlack);
            }
          }
        }
      }
      x += 4 * kDigitScale;
    }
  }
  void Dots(int x, int y, const LogoSlotImage& dots, int scale) {
    for (int row = 0; row < kLogoSide; ++row) {
      for (int col = 0; col < kLogoSide; ++col) {
        // Dots are packed row after row, eight to a byte, with the highest bit leftmost. With 128
        // dots a row, row 1, column 10 is dot 138: byte 17, bit 5.
        const bool dot =
            (dots[static_cast<std::size_t>(row * kLogoSide + col) / 8] >> (7 - col % 8)) & 1;
        if (!dot) continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx)
            Set(x + col * scale + dx, y + row * scale + dy, kBlack);
        }
      }
    }
  }
};

// Callback for stb_image_write, which may deliver the PNG in several pieces; each is added to the
// end of the vector passed as context.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& grey, int width, int height) {
  std::vector<std::uint8_t> png;
  // The 1 is the number of channels, and the last argument is the bytes from one row to the next,
  // so rows must follow each other without padding.
  stbi_write_png_to_func(Append, &png, width, height, 1, grey.data(), width);
  return png;
}

std::vector<std::uint8_t> DrawContactSheet(
    const std::array<std::optional<LogoSlotImage>, LOGO_SLOT_COUNT>& slots, int& width,
    int& height) {
  constexpr int kColumns = 6;
  // Rounds up, so a partly filled last row still gets its space; twelve slots give (12 + 5) / 6 =
  // 2 rows.
  constexpr int kRows = (LOGO_SLOT_COUNT + kColumns - 1) / kColumns;
  // Each cell: the number above, then the slot inside a one-pixel frame.
  constexpr int kPitchX = kLogoSide + 2 + kMargin;
  constexpr int kPitchY = kLabel + kLogoSide + 2 + kMargin;
  // A pitch includes the margin after its cell, so one more margin is added at the left and top:
  // 16 + 6 * 146 = 892 wide, 16 + 2 * 168 = 352 high.
  Canvas canvas{kMargin + kColumns * kPitchX, kMargin + kRows * kPitchY, {}};
  canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, kWhite);
  for (int i = 0; i < LOGO_SLOT_COUNT; ++i) {
    const int x = kMargin + (i % kColumns) * kPitchX;
    const int y = kMargin + (i / kColumns) * kPitchY;
    canvas.Number(x, y, i + 1);
    const int top = y + kLabel;
    const auto& slot = slots[static_cast<std::size_t>(i)];
    if (slot) {
      canvas.Frame(x, top, kLogoSide + 2, kLogoSide + 2, kBlack);
      // Shifted by one pixel so that the dots fall inside the frame and do not overwrite it.
      canvas.Dots(x + 1, top + 1, *slot, 1);
    } else {
      canvas.Frame(x, top, kLogoSide + 2, kLogoSide + 2, kGrey);
      // Both diagonals stay inside the frame: the second runs from x + 128 back to x + 1 while the
      // first runs forward.
      for (int d = 0; d < kLogoSide; ++d) {
        canvas.Set(x + 1 + d, top + 1 + d, kGrey);
        canvas.Set(x + kLogoSide - d, top + 1 + d, kGrey);
      }
    }
  }
  width = canvas.width;
  height = canvas.height;
  return std::move(canvas.pixels);
}

std::vector<std::uint8_t> DrawPreview(const LogoSlotImage& dots, int& width, int& height) {
  Canvas canvas{4 * kLogoSide, 4 * kLogoSide, {}};
  canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, kWhite);
  canvas.Dots(0, 0, dots, 4);
  width = canvas.width;
  height = canvas.height;
  return std::move(canvas.pixels);
}

}  // namespace emblemix::cli
