// The logo converter: any decoded picture to the 128 x 128 two-level logo.
//
//   RgbaImage --ToGrey--> GreyImage --PlaceLogo--> GreyLogo --TwoLevels--> dots
//
// Grey is Y = 0.299 R + 0.587 G + 0.114 B with transparent pixels laid over
// white. Placement fits the whole picture (aspect kept, centred, white
// margins), fills the square (aspect kept, centred crop) or centres it
// without scaling (cropped when larger); scaling averages areas when
// shrinking (stb_image_resize), and a picture of 128 x 128 is not resampled.
// Two levels come from a threshold T (a dot is black when Y < T; by default
// Otsu's choice on the placed picture) or from error diffusion
// (Floyd–Steinberg, Atkinson); inverting is the last step. Each stage is a
// function of its own, so that an interactive front end keeps the placed
// pictures (PlacedLogos) and redoes only what changed; FitForView gives it
// the picture to show beside the result. DecodeForConverter gives both
// without a whole decoded picture, from the pixels the CLI's conversion
// decodes (a large JPEG at a reduced size), so that a front end shows what
// the CLI makes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/logo_picture.h"
#include "engine/picture/picture_decoder.h"

namespace emblemix {

// Grey levels, rows top first.
struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> levels;
};

using GreyLogo = std::array<std::uint8_t, kLogoSide * kLogoSide>;

enum class Placement { Fit, Fill, Center };
enum class TwoLevelMethod { Threshold, FloydSteinberg, Atkinson };

struct ConversionOptions {
  Placement placement = Placement::Fit;
  TwoLevelMethod method = TwoLevelMethod::Threshold;
  std::optional<int> threshold;  // 0 to 255; none: Otsu's choice
  bool invert = false;
};

// Grey levels of a picture, transparent pixels over white, rounded half
// up. The RGBA pixels are released (the picture is consumed), so that both
// never take memory at once for long.
GreyImage ToGrey(RgbaImage&& picture);

GreyLogo PlaceLogo(const GreyImage& grey, Placement placement);

// The picture placed in each of the three ways, made once: all that an
// interactive front end keeps of a large picture, so that no change of
// options resamples it again. TwoLevels((*this)[p], options) is what
// ConvertPicture gives for the same picture and options.
class PlacedLogos {
 public:
  PlacedLogos() = default;
  explicit PlacedLogos(const GreyImage& grey);
  const GreyLogo& operator[](Placement placement) const;

 private:
  std::array<GreyLogo, 3> logos_{};  // in the order of Placement
};

// The picture fitted into a side x side square for showing (aspect kept,
// at least 1 x 1), laid over white: 3 channels (R, G, B). A large picture
// is averaged in whole blocks before it is resampled.
RgbaImage FitForView(const RgbaImage& picture, int side);

// What an interactive front end keeps of a picture decoded the way the
// CLI's conversion decodes it (DecodeForConverter): the placements that
// decoding gave, each what ConvertPicture gives for that placement and the
// same decoder, and the view.
struct ConverterDecoding {
  std::array<std::optional<GreyLogo>, 3> placed;  // in the order of Placement
  RgbaImage view;  // as FitForView of the pixels decoded; 0 x 0 when not asked for
};

// Decodes `encoded` once, exactly as ConvertPicture(encoded, {first}, decoder)
// does (at the reduced size that placement allows, where the decoder can
// reduce), and places it in `first` and in each other placement that
// ConvertPicture would place from those same pixels; fits the decoded
// pixels into viewSide x viewSide when viewSide > 0. Raises PictureError.
ConverterDecoding DecodeForConverter(std::span<const std::uint8_t> encoded, Placement first,
                                     int viewSide,
                                     PictureDecoder& decoder = NativePictureDecoder());

// Decodes `encoded` again for each placement that `decoded` lacks (once for
// all that share a decoded size), as DecodeForConverter does; the view is
// left. Raises PictureError.
void DecodeMissingPlacements(std::span<const std::uint8_t> encoded, ConverterDecoding& decoded,
                             PictureDecoder& decoder = NativePictureDecoder());

// Otsu's threshold for a placed picture: T that best splits its levels into
// black (Y < T) and white; 128 when it has a single level.
int OtsuThreshold(const GreyLogo& logo);

// The dots of a placed picture (a set bit is black: a printed dot), as
// options say; options.placement is not used here.
LogoSlotImage TwoLevels(const GreyLogo& logo, const ConversionOptions& options);

// The whole conversion of an encoded picture; raises PictureError.
LogoSlotImage ConvertPicture(std::span<const std::uint8_t> encoded,
                             const ConversionOptions& options,
                             PictureDecoder& decoder = NativePictureDecoder());

}  // namespace emblemix
