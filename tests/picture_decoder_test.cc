// The portable decoder's own reading of RLE-compressed BMPs, and its
// verdicts on valid pictures of kinds it does not read. Both decoders of the
// Linux build are held to them (the browser page's and Windows' are the
// portable one).
#include "engine/picture/picture_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace emblemix {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP of `width` x `height` (negative: rows top first) at `bits` a pixel
// with a palette of grey levels 0, 40, 80..., compressed as `compression`,
// with `data` after the palette.
Bytes Bmp(int width, int height, int bits, int compression, const Bytes& data, int colours = 0) {
  const int entries = colours != 0 ? colours : 1 << bits;
  Bytes b(54 + 4 * static_cast<std::size_t>(entries), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size() + data.size()));
  Put32(b, 10, static_cast<std::uint32_t>(b.size()));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bits);
  Put32(b, 30, static_cast<std::uint32_t>(compression));
  Put32(b, 34, static_cast<std::uint32_t>(data.size()));
  Put32(b, 46, static_cast<std::uint32_t>(colours));
  for (int i = 0; i < entries; ++i) {
    const auto level = static_cast<std::uint8_t>(40 * i % 256);
    for (int c = 0; c < 3; ++c)
      b[54 + 4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(c)] = level;
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The grey levels (one channel of RGB) of a decoded picture, rows top first.
std::vector<int> Levels(PictureDecoder& decoder, const Bytes& bmp) {
  const RgbaImage image = decoder.Decode(bmp);
  std::vector<int> levels;
  for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i)
    levels.push_back(image.pixels.data()[i * static_cast<std::size_t>(image.channels)]);
  return levels;
}

PictureDecoder* const kDecoders[] = {&NativePictureDecoder(), &StbPictureDecoder()};

// 5 x 3 pixels, rows bottom first in the file: each form of RLE data, and
// the rows stored top first, must give what the uncompressed rows give
// (jumped-over pixels are colour 0).
TEST(RleBmp, GivesWhatTheSameRowsUncompressedGive) {
  // Rows bottom first: 2 3 4 1 1, then 4 5 6 (the rest of the row left),
  // then 2, a jump over two pixels, 3 3.
  const Bytes plain8 = Bmp(5, 3, 8, 0, {2, 3, 4, 1, 1, 0, 0, 0,  //
                                        4, 5, 6, 0, 0, 0, 0, 0,  //
                                        2, 0, 0, 3, 3, 0, 0, 0});
  const Bytes rle8 =
      Bmp(5, 3, 8, 1, {0, 3, 2, 3, 4, 0, 2, 1, 0, 0,  // an odd absolute stretch, a run, end of row
                       0, 3, 4, 5, 6, 0, 0, 0,        // a row ended early
                       1, 2, 0, 2, 2, 0, 2, 3,        // a jump two pixels right
                       0, 1});                        // end of the picture
  // Rows bottom first: 1 1 1 2 3, then 4 5 6 (the rest left), then 2 3 2 3 2.
  const Bytes plain4 = Bmp(5, 3, 4, 0,
                           {0x11, 0x12, 0x30, 0,  //
                            0x45, 0x60, 0x00, 0,  //
                            0x23, 0x23, 0x20, 0});
  const Bytes rle4 = Bmp(5, 3, 4, 2,
                         {3, 0x11, 2, 0x23, 0, 0,  // runs of one colour and of two in turn
                          0, 3, 0x45, 0x60, 0, 0,  // an absolute stretch, a row ended early
                          5, 0x23, 0, 1});
  for (PictureDecoder* decoder : kDecoders) {
    SCOPED_TRACE(decoder == &StbPictureDecoder() ? "portable" : "native");
    const std::vector<int> expected8 = Levels(*decoder, plain8);
    ASSERT_EQ(expected8, (std::vector<int>{80, 0, 0, 120, 120, 160, 200, 240, 0, 0,  //
                                           80, 120, 160, 40, 40}));
    EXPECT_EQ(Levels(*decoder, rle8), expected8);
    // The same rows top first (a negative height), uncompressed.
    EXPECT_EQ(Levels(*decoder, Bmp(5, -3, 8, 0, {2, 0, 0, 3, 3, 0, 0, 0,  //
                                                 4, 5, 6, 0, 0, 0, 0, 0,  //
                                                 2, 3, 4, 1, 1, 0, 0, 0})),
              expected8);
    EXPECT_EQ(Levels(*decoder, rle4), Levels(*decoder, plain4));
  }
}

// Damage in RLE data is damage, not a picture filled in; a valid picture
// of a kind not read says so.
TEST(PictureVerdicts, DamageAndKindsNotReadAreToldApart) {
  // A JPEG's start, frame header (3 components) and end: its kind shows
  // before any data.
  const auto jpegWithFrame = [](std::uint8_t marker, std::uint8_t precision,
                                std::uint8_t sampling) {
    Bytes b{0xFF, 0xD8, 0xFF, marker, 0, 17, precision, 0, 16, 0, 16, 3};
    for (const std::uint8_t byte :
         {std::uint8_t{1}, sampling, std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{0x21},
          std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{0x11}, std::uint8_t{0}, std::uint8_t{0xFF},
          std::uint8_t{0xD9}}) {
      b.push_back(byte);
    }
    return b;
  };
  Bytes bmpHoldingPng = Bmp(4, 4, 24, 5, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 0);
  bmpHoldingPng.erase(bmpHoldingPng.begin() + 54, bmpHoldingPng.end() - 8);  // no palette
  Put32(bmpHoldingPng, 10, 54);
  const struct {
    const char* what;
    Bytes bytes;
    PictureProblem problem;
  } cases[] = {
      {"RLE8 cut before its end", Bmp(5, 3, 8, 1, {3, 1, 0, 0, 3}), PictureProblem::Damaged},
      {"RLE8 absolute stretch cut", Bmp(5, 3, 8, 1, {0, 5, 1, 2}), PictureProblem::Damaged},
      {"RLE8 colour past the palette", Bmp(5, 3, 8, 1, {5, 9, 0, 1}, 4), PictureProblem::Damaged},
      {"RLE4 colour past the palette", Bmp(5, 3, 4, 2, {5, 0x1F, 0, 1}, 4),
       PictureProblem::Damaged},
      {"RLE8 rows top first", Bmp(5, -3, 8, 1, {0, 1}), PictureProblem::Damaged},
      {"RLE8 at 4 bits a pixel", Bmp(5, 3, 4, 1, {0, 1}), PictureProblem::Damaged},
      {"TIFF", {'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0}, PictureProblem::Unsupported},
      {"WebP", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}, PictureProblem::Unsupported},
      {"arithmetic-coded JPEG", jpegWithFrame(0xC9, 8, 0x22), PictureProblem::Unsupported},
      {"lossless JPEG", jpegWithFrame(0xC3, 8, 0x22), PictureProblem::Unsupported},
      {"12-bit JPEG", jpegWithFrame(0xC1, 12, 0x22), PictureProblem::Unsupported},
      {"JPEG sampled 3 against 2", jpegWithFrame(0xC0, 8, 0x32), PictureProblem::Unsupported},
      {"BMP holding a PNG", bmpHoldingPng, PictureProblem::Unsupported},
      {"BMP of 2 bits a pixel", Bmp(4, 4, 2, 0, Bytes(16, 0)), PictureProblem::Unsupported},
      {"text", {'h', 'e', 'l', 'l', 'o'}, PictureProblem::NotAPicture},
  };
  for (PictureDecoder* decoder : kDecoders) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (decoder == &StbPictureDecoder() ? " (portable)" : ""));
      try {
        decoder->Decode(c.bytes);
        ADD_FAILURE() << "accepted";
      } catch (const PictureError& e) {
        EXPECT_EQ(e.problem(), c.problem) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace emblemix
