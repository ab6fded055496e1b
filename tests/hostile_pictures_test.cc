// Pictures made to hurt a decoder (tests/data/make_hostile_pictures.py, run
// before the tests): each is refused with the expected verdict, or converts
// to the drawing it holds, the left half black. What they cost in time and
// memory is shown by bench/run_bench.sh, not here.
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
  bool portable;                          // stb_image alone is held to it too
};

const Row kRows[] = {
    // A progressive JPEG of as many scans as a careful encoder makes
    // converts; past 100 scans it is damaged, however few its pixels; one
    // whose coefficients alone would take 200 MB is too large, and the same
    // size as a baseline JPEG converts (at an eighth of its size).
    {"scans-64.jpg", std::nullopt, true},
    {"scans-101.jpg", PictureProblem::Damaged, true},
    {"scans-5000-9999.jpg", PictureProblem::Damaged, true},
    {"scans-10-9999.jpg", PictureProblem::TooLarge, true},
    {"baseline-9999.jpg", std::nullopt, true},
    // Image data inflating to 256 MiB behind a 1 x 1 header; the largest
    // picture allowed, at 16 bits a channel with transparency.
    {"inflate-256m.png", PictureProblem::Damaged, true},
    {"rgba16-9999.png", std::nullopt, false},
    // BMPs cut short are damaged, never filled in.
    {"cut-header.bmp", PictureProblem::Damaged, true},
    {"cut-half.bmp", PictureProblem::Damaged, true},
    {"cut-1000.bmp", PictureProblem::Damaged, true},
    {"whole.bmp", std::nullopt, true},
    // Pixels of a colour past the end of the palette: damaged, never
    // coloured from whatever memory lies there.
    {"palette-short.bmp", PictureProblem::Damaged, true},
    // Thousands of frames after the first cost nothing; a screen of
    // 9,999 x 9,999 would be decoded whole.
    {"frames-5000.gif", std::nullopt, true},
    {"screen-9999.gif", PictureProblem::TooLarge, true},
};

void CheckRows(PictureDecoder& decoder, bool portableOnly) {
  for (const Row& row : kRows) {
    if (portableOnly && !row.portable) continue;
    SCOPED_TRACE(row.file);
    const std::vector<std::uint8_t> bytes = Slurp(row.file);
    ASSERT_FALSE(bytes.empty());
    try {
      const LogoSlotImage dots = ConvertPicture(bytes, {}, decoder);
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

TEST(HostilePictures, AreRefusedOrConvert) { CheckRows(NativePictureDecoder(), false); }

TEST(HostilePictures, ThePortableDecoderRefusesWhatItCanSeeFromTheBytes) {
  CheckRows(StbPictureDecoder(), true);
}

}  // namespace
}  // namespace emblemix
