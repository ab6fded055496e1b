// Pictures made to hurt a decoder (tests/data/make_hostile_pictures.py, run
// before the tests): each is refused with the expected verdict, or converts
// to the drawing it holds, the left half black, by every decoder. What they
// cost in time and memory is shown by bench/run_bench.sh, not here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/picture/logo_conversion.h"

#ifndef EMBLEMIX_HOSTILE_PICTURES
#error "EMBLEMIX_HOSTILE_PICTURES must name the folder that make_hostile_pictures.py fills"
#endif

namespace emblemix {
namespace {

std::vector<std::uint8_t> Slurp(const std::string& name) {
  std::ifstream in(std::string(EMBLEMIX_HOSTILE_PICTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

LogoSlotImage LeftHalfBlack() {
  LogoSlotImage dots{};
  for (std::size_t row = 0; row < 128; ++row)
    for (std::size_t byte = 0; byte < 8; ++byte) dots[row * 16 + byte] = 0xFF;
  return dots;
}

struct Row {
  const char* file;
  std::optional<PictureProblem> refused;  // none: converts to the left half black
  Placement placement = Placement::Fit;
};

const Row kRows[] = {
    // A progressive JPEG of as many scans as a careful encoder makes
    // converts; past 100 scans it is damaged, however few its pixels; one
    // whose coefficients alone would take 200 MB is too large, and the same
    // size as a baseline JPEG converts (at an eighth of its size).
    {"scans-64.jpg", std::nullopt},
    {"scans-101.jpg", PictureProblem::Damaged},
    {"scans-5000-9999.jpg", PictureProblem::Damaged},
    {"scans-10-9999.jpg", PictureProblem::TooLarge},
    {"baseline-9999.jpg", std::nullopt},
    // Image data inflating to 256 MiB behind a 1 x 1 header; the largest
    // pictures allowed, at 16 bits a channel with transparency: each row
    // filtered by the one above, by Paeth's predictor, or interlaced; and
    // the widest (its middle filling the logo).
    {"inflate-256m.png", PictureProblem::Damaged},
    {"rgba16-9999.png", std::nullopt},
    {"rgba16-paeth-9999.png", std::nullopt},
    {"rgba16-adam7-9999.png", std::nullopt},
    {"rgb-30000x3333.png", std::nullopt, Placement::Fill},
    // BMPs cut short are damaged, never filled in.
    {"cut-header.bmp", PictureProblem::Damaged},
    {"cut-half.bmp", PictureProblem::Damaged},
    {"cut-1000.bmp", PictureProblem::Damaged},
    {"whole.bmp", std::nullopt},
    // Pixels of a colour past the end of the palette: damaged, never
    // coloured from whatever memory lies there.
    {"palette-short.bmp", PictureProblem::Damaged},
    // Thousands of frames after the first cost nothing; a screen of
    // 9,999 x 9,999 would be decoded whole.
    {"frames-5000.gif", std::nullopt},
    {"screen-9999.gif", PictureProblem::TooLarge},
};

void CheckRows(PictureDecoder& decoder) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.file);
    const std::vector<std::uint8_t> bytes = Slurp(row.file);
    ASSERT_FALSE(bytes.empty());
    try {
      ConversionOptions options;
      options.placement = row.placement;
      const LogoSlotImage dots = ConvertPicture(bytes, options, decoder);
      EXPECT_FALSE(row.refused) << "accepted";
      if (!row.refused) {
        EXPECT_TRUE(dots == LeftHalfBlack()) << "not the left half black";
      }
    } catch (const PictureError& e) {
      if (!row.refused) {
        ADD_FAILURE() << "refused: " << e.what();
      } else {
        EXPECT_EQ(e.problem(), *row.refused) << e.what();
      }
    }
  }
}

TEST(HostilePictures, AreRefusedOrConvert) { CheckRows(NativePictureDecoder()); }

TEST(HostilePictures, AreRefusedOrConvertByThePortableDecoder) { CheckRows(StbPictureDecoder()); }

}  // namespace
}  // namespace emblemix
