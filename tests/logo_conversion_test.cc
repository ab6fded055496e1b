// The logo converter over real pictures made by ImageMagick at test time
// (tests/data/make_pictures.sh), and its stages on their own.
#include "engine/logo_conversion.h"

#include <gtest/gtest.h>

#include "tests/support/picture_cases.h"
#include "tools/sample_files.h"

#ifndef EMBLEMIX_PICTURES
#error "EMBLEMIX_PICTURES must name the folder that make_pictures.sh fills"
#endif

namespace emblemix {
namespace {

TEST(ConvertPicture, EveryFormatAndPlacementGivesTheExpectedDots) {
  for (const std::string& failure :
       testing::CheckPictureTable(EMBLEMIX_PICTURES, NativePictureDecoder())) {
    ADD_FAILURE() << failure;
  }
}

TEST(ConvertPicture, AnAcceptedLogoWithAThresholdGivesBackItsPixels) {
  const Bytes bmp = MakeDemoLogo();
  LogoPicture picture;
  std::copy(bmp.begin(), bmp.end(), picture.bytes.begin());
  picture.nCount = bmp.size();
  ConversionOptions options;
  options.threshold = 128;
  EXPECT_EQ(ConvertPicture(bmp, options), ConvertLogo(picture).image);
}

TEST(ToGrey, WeighsColoursAndLaysTransparencyOverWhite) {
  RgbaImage rgba{
      4, 1, 4, {255, 0, 0, 255, /**/ 0, 255, 0, 255, /**/ 0, 0, 255, 255, /**/ 0, 0, 0, 0}};
  const GreyImage grey = ToGrey(std::move(rgba));
  EXPECT_EQ(grey.levels, (std::vector<std::uint8_t>{76, 150, 29, 255}));
}

TEST(OtsuThreshold, OneLevelGives128) {
  GreyLogo flat;
  flat.fill(40);
  EXPECT_EQ(OtsuThreshold(flat), 128);
}

}  // namespace
}  // namespace emblemix
