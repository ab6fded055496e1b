// Fuzzes the logo converter: the input is a picture file, decoded by the
// platform's decoder (stb_image here). Decoding either gives a picture
// within the size rule, with exactly the bytes its size and channels say, or
// raises PictureError (TooLarge only with a size the rule refuses); nothing
// else. A decoded picture goes through every stage (the source view, grey
// levels, the three placements, each way to two levels) and must give what
// ConvertPicture gives, with the properties that hold for any picture:
// inverting gives the exact complement, a threshold of 0 no dot, and the
// centre placement of a small picture leaves white around it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/picture/logo_conversion.h"
#include "tests/fuzz/fuzz_support.h"

namespace emblemix::fuzz {
namespace {

// Pictures above this are left alone: decoding them is slow and finds
// nothing a small one does not (the size rule has tests of its own).
constexpr std::uint64_t kMostPixels = 1 << 20;

LogoSlotImage Complement(LogoSlotImage dots) {
  for (auto& byte : dots) byte = static_cast<std::uint8_t>(~byte);
  return dots;
}

void CheckStages(std::span<const std::uint8_t> file, RgbaImage&& picture) {
  const std::uint32_t width = picture.width, height = picture.height;
  FUZZ_CHECK(PictureSizeAllowed(width, height));
  FUZZ_CHECK(picture.channels == 1 || picture.channels == 3 || picture.channels == 4);
  FUZZ_CHECK(picture.pixels.size() ==
             std::size_t{width} * height * static_cast<std::size_t>(picture.channels));

  const RgbaImage view = FitForView(picture, 256);
  FUZZ_CHECK(view.width >= 1 && view.width <= 256 && view.height >= 1 && view.height <= 256);
  FUZZ_CHECK(view.width == 256 || view.height == 256);
  FUZZ_CHECK(view.pixels.size() == std::size_t{view.width} * view.height * 3);

  const GreyImage grey = ToGrey(std::move(picture));
  FUZZ_CHECK(grey.width == width && grey.height == height);
  FUZZ_CHECK(grey.levels.size() == std::size_t{width} * height);
  const PlacedLogos placed(grey);

  // The centre placement pastes a picture no larger than the logo whole,
  // centred, and leaves white around it.
  if (width <= LOGO_SIDE && height <= LOGO_SIDE) {
    const std::uint32_t left = (LOGO_SIDE - width) / 2, top = (LOGO_SIDE - height) / 2;
    const GreyLogo& center = placed[Placement::Center];
    for (std::uint32_t y = 0; y < LOGO_SIDE; ++y) {
      for (std::uint32_t x = 0; x < LOGO_SIDE; ++x) {
        const bool inside = x >= left && x < left + width && y >= top && y < top + height;
        const std::uint8_t expected =
            inside ? grey.levels[std::size_t{y - top} * width + (x - left)] : 255;
        FUZZ_CHECK(center[std::size_t{y} * LOGO_SIDE + x] == expected);
      }
    }
  }

  for (const Placement placement : {Placement::Fit, Placement::Fill, Placement::Center}) {
    const GreyLogo& logo = placed[placement];
    const int otsu = OtsuThreshold(logo);
    FUZZ_CHECK(otsu >= 1 && otsu <= 255);
    ConversionOptions zero{placement, TwoLevelMethod::Threshold, 0, false};
    FUZZ_CHECK(TwoLevels(logo, zero) == LogoSlotImage{});
    for (const TwoLevelMethod method :
         {TwoLevelMethod::Threshold, TwoLevelMethod::FloydSteinberg, TwoLevelMethod::Atkinson}) {
      ConversionOptions options{placement, method, std::nullopt, false};
      const LogoSlotImage dots = TwoLevels(logo, options);
      options.invert = true;
      FUZZ_CHECK(TwoLevels(logo, options) == Complement(dots));
    }
  }
  // The whole conversion, as the CLI does it, for options the input picks.
  const std::uint8_t pick = file.back();
  const ConversionOptions options{
      static_cast<Placement>(pick % 3), static_cast<TwoLevelMethod>(pick / 3 % 3),
      pick & 0x80 ? std::optional<int>(pick) : std::nullopt, (pick & 0x40) != 0};
  FUZZ_CHECK(ConvertPicture(file, options) == TwoLevels(placed[options.placement], options));
}

}  // namespace
}  // namespace emblemix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace emblemix;
  const std::span<const std::uint8_t> file(data, size);
  const StatedSize stated = StatedPictureSize(file);
  if (std::uint64_t{stated.width} * stated.height > fuzz::kMostPixels) return 0;
  RgbaImage picture;
  try {
    picture = NativePictureDecoder().Decode(file);
  } catch (const PictureError& e) {
    if (e.problem() == PictureProblem::TooLarge && e.width() != 0)
      FUZZ_CHECK(!PictureSizeAllowed(e.width(), e.height()));
    FUZZ_CHECK(size > 0 || e.problem() == PictureProblem::NotAPicture);
    return 0;
  }
  if (std::uint64_t{picture.width} * picture.height > fuzz::kMostPixels) return 0;
  fuzz::CheckStages(file, std::move(picture));
  return 0;
}
