// Fuzzes the logo converter: the input is a picture file (up to 1 MiB, run
// with a time and a memory limit: a picture that takes longer or more is a
// finding). The whole conversion, as the CLI does it, for options the input
// picks (placement, way to two levels, turn, mirrors, trim, tone,
// serpentine, invert, a caption, touched dots), either gives dots or raises
// PictureError, for any size; a caption that cannot be drawn raises the
// TextLogoError its layout raises, before the picture is read. Decoding a small picture whole by
// the platform's decoder (libjpeg-turbo, libpng and stb_image here) either gives a picture within
// the size rule, with exactly the bytes its size and channels say, or raises
// PictureError (TooLarge only with a size the rule refuses); nothing else.
// It goes through every stage (the source view, grey levels, the three
// placements, each way to two levels, the reshaped picture) and must give
// what the conversion gives (unless the conversion read a JPEG at a reduced
// scale), with the properties that hold for any picture: inverting gives
// the exact complement, a threshold of 0 no dot, the centre placement of a
// small picture leaves white around it, a turn keeps or swaps the sides and
// a trim never grows them; under a caption the rows below the picture's area
// hold the caption's dots alone, and each touched dot has its last colour. A JPEG is also read by
// the portable decoder at an eighth of its size, each pixel it gives in the picture it announced. A
// PNG is also decoded whole by the portable decoder's PNG reader, which
// must give what libpng gives: the same pixels, or the same verdict.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/picture/exif_orientation.h"
#include "engine/picture/logo_conversion.h"
#include "engine/picture/png_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/libpng_reference.h"

namespace emblemix::fuzz {
namespace {

// The logo's side, written out as the tests write the layout.
constexpr std::uint32_t kSide = 128;

// Pictures above this are not decoded whole: that takes memory in
// proportion (the size rule has tests of its own).
constexpr std::uint64_t kMostPixels = 1 << 20;

// Takes what a decoder gives when each side may shrink by 8 (a JPEG comes
// from the portable decoder at an eighth of its size), and checks that
// every pixel lies in the picture it was told of.
class EighthSink final : public PictureSink {
 public:
  std::uint32_t ShrinkAllowed(std::uint32_t, std::uint32_t) override { return 8; }
  void Start(std::uint32_t width, std::uint32_t height, int channels) override {
    FUZZ_CHECK(!started_ && (channels == 1 || channels == 3 || channels == 4));
    started_ = true;
    width_ = width;
    height_ = height;
    channels_ = static_cast<std::uint32_t>(channels);
  }
  void Pixels(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* pixels,
              std::uint32_t count) override {
    FUZZ_CHECK(started_ && y < height_ && count > 0 && step > 0);
    FUZZ_CHECK(x + std::uint64_t{count - 1} * step < width_);
    // Every byte given is read (the sanitizers see one that is not there).
    for (std::uint32_t i = 0; i < count * channels_; ++i) levels_ += pixels[i];
  }

 private:
  bool started_ = false;
  std::uint32_t width_ = 0, height_ = 0, channels_ = 0;
  std::uint64_t levels_ = 0;
};

// The font captions are drawn with (fonts-dejavu-core), read once.
std::shared_ptr<const TextFont> CaptionFont() {
  static const auto font = std::make_shared<const TextFont>(
      ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  return font;
}

// Captions of one and two lines, one of three (refused) and one too long to
// fit (refused), and one blank (none).
const char* const kCaptions[] = {
    "Ёлка", "Сыр\nи масло", "ООО «Ромашка»", "А\nБ\nВ", "Очень длинная подпись под картинкой",
    " \n "};

// The options the input picks by its last bytes (those it has): four for
// the picture's, one for a caption and up to 17 for touched dots.
ConversionOptions PickedOptions(std::span<const std::uint8_t> file) {
  const auto at = [&](std::size_t back) -> std::uint8_t {
    return file.size() > back ? file[file.size() - 1 - back] : 0;
  };
  const std::uint8_t pick = at(0), method = at(1), shape = at(2), tone = at(3);
  const std::uint8_t caption = at(4), touched = at(5);
  ConversionOptions options;
  options.placement = static_cast<Placement>(pick % 3);
  options.method = static_cast<TwoLevelMethod>(method % 9);
  if (options.method == TwoLevelMethod::Threshold && (pick & 0x80)) options.threshold = pick;
  options.invert = (pick & 0x40) != 0;
  options.serpentine = (method & 0x80) != 0;
  options.shape.rotate = 90 * (shape % 4);
  options.shape.mirrorLeftRight = (shape & 0x04) != 0;
  options.shape.mirrorTopBottom = (shape & 0x08) != 0;
  options.shape.trim = (shape & 0x10) != 0;
  if (tone & 0x80) {
    // Every gamma from 0.1 to 10 on a log scale, and the ends of the ranges.
    options.tone.gamma = std::pow(10.0, (tone % 41 - 20) / 20.0);
    options.tone.contrast = (tone % 3 - 1) * 100 + (tone & 0x20 ? 0 : tone % 17 - 8);
    options.tone.brightness = (tone / 3 % 3 - 1) * 100 + (tone & 0x40 ? 0 : tone % 13 - 6);
    options.tone.contrast = std::clamp(options.tone.contrast, -100, 100);
    options.tone.brightness = std::clamp(options.tone.brightness, -100, 100);
  }
  if (caption & 0x80) {
    const std::size_t count = sizeof kCaptions / sizeof kCaptions[0];
    options.caption =
        Caption{kCaptions[caption % count], CaptionFont(), std::nullopt, (caption & 0x20) != 0};
    if (caption & 0x40) options.caption->size = TEXT_MIN_SIZE + (caption >> 3 & 0x07) * 3;
  }
  // Up to eight dots, the same dot twice when two bytes agree.
  for (std::size_t i = 0; i < (touched & 0x80 ? touched % 9u : 0); ++i) {
    const std::uint8_t a = at(6 + 2 * i), b = at(7 + 2 * i);
    options.touched.push_back({a & 0x7F, b & 0x7F, (a & 0x80) != 0});
  }
  return options;
}

LogoSlotImage Complement(LogoSlotImage dots) {
  for (auto& byte : dots) byte = static_cast<std::uint8_t>(~byte);
  return dots;
}

bool Black(const LogoSlotImage& dots, std::uint32_t x, std::uint32_t y) {
  return (dots[std::size_t{y} * 16 + x / 8] >> (7 - x % 8)) & 1;
}

// `converted`: what ConvertPicture gave for the picture with `options` (the
// ones the input picks, less a caption that cannot be drawn), or none when a
// JPEG may have been read at a reduced scale.
void CheckStages(std::span<const std::uint8_t> file, RgbaImage&& picture,
                 const ConversionOptions& options, const std::optional<LogoSlotImage>& converted) {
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
  if (width <= kSide && height <= kSide) {
    const std::uint32_t left = (kSide - width) / 2, top = (kSide - height) / 2;
    const GreyLogo& center = placed[Placement::Center];
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const bool inside = x >= left && x < left + width && y >= top && y < top + height;
        const std::uint8_t expected =
            inside ? grey.levels[std::size_t{y - top} * width + (x - left)] : 255;
        FUZZ_CHECK(center[std::size_t{y} * kSide + x] == expected);
      }
    }
  }

  for (const Placement placement : {Placement::Fit, Placement::Fill, Placement::Center}) {
    const GreyLogo& logo = placed[placement];
    const int otsu = OtsuThreshold(logo);
    FUZZ_CHECK(otsu >= 1 && otsu <= 255);
    ConversionOptions zero;
    zero.placement = placement;
    zero.threshold = 0;
    FUZZ_CHECK(TwoLevels(logo, zero) == LogoSlotImage{});
    for (const TwoLevelMethod method :
         {TwoLevelMethod::Threshold, TwoLevelMethod::FloydSteinberg, TwoLevelMethod::Atkinson}) {
      ConversionOptions each;
      each.placement = placement;
      each.method = method;
      const LogoSlotImage dots = TwoLevels(logo, each);
      each.invert = true;
      FUZZ_CHECK(TwoLevels(logo, each) == Complement(dots));
    }
  }
  // A turn swaps the sides or keeps them; a trim never grows the picture,
  // and keeps it whole when nothing in it lies below the trim level.
  const GreyImage reshaped = Reshape(grey, options.shape);
  const bool quarter = options.shape.rotate % 180 != 0;
  const std::uint32_t turnedWidth = quarter ? height : width,
                      turnedHeight = quarter ? width : height;
  FUZZ_CHECK(reshaped.levels.size() == std::size_t{reshaped.width} * reshaped.height);
  if (options.shape.trim) {
    const bool dark = std::any_of(grey.levels.begin(), grey.levels.end(),
                                  [](std::uint8_t g) { return g < kTrimLevel; });
    FUZZ_CHECK(reshaped.width <= turnedWidth && reshaped.height <= turnedHeight);
    FUZZ_CHECK(dark || (reshaped.width == turnedWidth && reshaped.height == turnedHeight));
  } else {
    FUZZ_CHECK(reshaped.width == turnedWidth && reshaped.height == turnedHeight);
  }
  // The caption's dots lie in its rows, under the picture's area; placed
  // from the reshaped picture's parts as from the whole of it, into the
  // area, white below it.
  const CaptionLayout layout = LayOutCaption(options.caption);
  const std::uint32_t rows = static_cast<std::uint32_t>(layout.pictureRows);
  FUZZ_CHECK(options.caption ? rows >= kSide - 2 * kCaptionGap - kCaptionBoxHeight : rows == kSide);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      if (Black(layout.dots, x, y))
        FUZZ_CHECK(y >= rows + kCaptionGap && y < kSide - kCaptionGap && x >= kCaptionGap &&
                   x < kSide - kCaptionGap);
    }
  }
  const PlacedLogos asked(grey, options.shape, layout.pictureRows);
  for (const Placement placement : {Placement::Fit, Placement::Fill, Placement::Center}) {
    FUZZ_CHECK(asked[placement] == PlaceLogo(reshaped, placement, layout.pictureRows));
    FUZZ_CHECK(std::all_of(asked[placement].begin() + std::ptrdiff_t{rows} * kSide,
                           asked[placement].end(), [](std::uint8_t g) { return g == 255; }));
  }
  const PlacedLogos shaped(grey, UprightShape(file, options.shape), layout.pictureRows);
  const LogoSlotImage dots = FinishLogo(shaped[options.placement], options, layout);
  if (converted) FUZZ_CHECK(*converted == dots);
  // Below the area the caption alone, and each touched dot has its last
  // colour, over the caption's too.
  std::array<std::optional<bool>, kSide * kSide> touched;
  for (const TouchedDot& dot : options.touched)
    touched[static_cast<std::size_t>(dot.y) * kSide + static_cast<std::size_t>(dot.x)] = dot.black;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const std::optional<bool>& set = touched[std::size_t{y} * kSide + x];
      if (set) {
        FUZZ_CHECK(Black(dots, x, y) == *set);
      } else if (y >= rows) {
        FUZZ_CHECK(Black(dots, x, y) == Black(layout.dots, x, y));
      }
    }
  }
}

}  // namespace
}  // namespace emblemix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace emblemix;
  const std::span<const std::uint8_t> file(data, size);
  if (file.empty()) return 0;
  ConversionOptions options = fuzz::PickedOptions(file);
  // A caption that cannot be drawn is refused, whatever the picture; the
  // rest is checked without it.
  std::optional<TextProblem> refused;
  try {
    LayOutCaption(options.caption);
  } catch (const TextLogoError& e) {
    refused = e.problem();
    FUZZ_CHECK(*refused == TextProblem::TooManyLines || *refused == TextProblem::DoesNotFit);
  }
  std::optional<LogoSlotImage> converted;
  try {
    converted = ConvertPicture(file, options);
    FUZZ_CHECK(!refused);
  } catch (const PictureError&) {
    FUZZ_CHECK(!refused);
  } catch (const TextLogoError& e) {
    FUZZ_CHECK(refused == e.problem());
    options.caption.reset();
    try {
      converted = ConvertPicture(file, options);
    } catch (const PictureError&) {
    }
  }
  const bool jpeg = SniffPictureFormat(file) == PictureFormat::Jpeg;
  const StatedSize stated = StatedPictureSize(file);
  // (One that the portable decoder reads whole, a CMYK one, is decoded
  // whole: the size is bounded as below, if less tightly.)
  if (jpeg && std::uint64_t{stated.width} * stated.height <= 16 * fuzz::kMostPixels) {
    fuzz::EighthSink eighth;
    try {
      StbPictureDecoder().DecodeInto(file, eighth);
    } catch (const PictureError&) {
    }
  }
  if (std::uint64_t{stated.width} * stated.height > fuzz::kMostPixels) return 0;
  const bool png = IsPng(file);
  RgbaImage portable;
  std::optional<PictureProblem> portableRefused;
  if (png) {
    try {
      portable = StbPictureDecoder().Decode(file);
    } catch (const PictureError& e) {
      portableRefused = e.problem();
    }
  }
  RgbaImage picture;
  try {
    // A PNG is held to libpng's pixels and verdict.
    picture = (png ? testing::LibpngDecoder() : NativePictureDecoder()).Decode(file);
  } catch (const PictureError& e) {
    if (png) FUZZ_CHECK(portableRefused == e.problem());
    // (A decoder's budget for a picture decoded whole refuses only sizes far
    // above those decoded here.)
    if (e.problem() == PictureProblem::TooLarge && e.width() != 0 &&
        std::uint64_t{e.width()} * e.height() <= fuzz::kMostPixels)
      FUZZ_CHECK(!PictureSizeAllowed(e.width(), e.height()));
    return 0;
  }
  if (png) {
    FUZZ_CHECK(!portableRefused && portable.width == picture.width &&
               portable.height == picture.height && portable.channels == picture.channels &&
               portable.pixels.size() == picture.pixels.size());
    FUZZ_CHECK(std::equal(picture.pixels.data(), picture.pixels.data() + picture.pixels.size(),
                          portable.pixels.data()));
  }
  if (std::uint64_t{picture.width} * picture.height > fuzz::kMostPixels) return 0;
  // The conversion read a large JPEG at a reduced scale: its dots may differ.
  if (jpeg && std::max(picture.width, picture.height) >= 4 * fuzz::kSide) {
    converted.reset();
  } else {
    FUZZ_CHECK(converted.has_value());
  }
  fuzz::CheckStages(file, std::move(picture), options, converted);
  return 0;
}
