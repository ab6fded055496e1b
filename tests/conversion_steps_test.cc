// The converter's steps against expectations worked out by hand or by a
// simple model written here: turning, mirroring and trimming the picture,
// the tone of the placed levels, ordered and error-diffused dots, the
// share of black dots, the caption under the picture and the dots touched
// by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/picture/exif_orientation.h"
#include "engine/picture/logo_conversion.h"
#include "tools/sample_files.h"

#ifndef EMBLEMIX_PICTURES
#error "EMBLEMIX_PICTURES must name the folder that make_pictures.sh fills"
#endif

namespace emblemix {
namespace {

constexpr int kSide = 128;

GreyImage Grey(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> levels) {
  return {width, height, std::move(levels)};
}

GreyLogo Flat(std::uint8_t level) {
  GreyLogo logo;
  logo.fill(level);
  return logo;
}

bool Black(const LogoSlotImage& dots, int x, int y) {
  return (dots[static_cast<std::size_t>(y * kSide + x) / 8] >> (7 - x % 8)) & 1;
}

// The TextLogoError that `run` raises, none when it raises none.
template <class Run>
std::optional<TextProblem> ProblemOf(const Run& run) {
  try {
    run();
  } catch (const TextLogoError& e) {
    return e.problem();
  }
  return std::nullopt;
}

// A 3 x 2 picture, rows 1 2 3 / 4 5 6, in every turn and mirror, and
// pictures whose near-white margins are trimmed (240 is near white, 239 is
// not; a transposition is a quarter turn and a mirror).
TEST(Reshape, TurnsMirrorsAndTrimsAsDrawn) {
  const GreyImage small = Grey(3, 2, {1, 2, 3, 4, 5, 6});
  const GreyImage margins = Grey(4, 3,
                                 {255, 240, 250, 255,  //
                                  255, 239, 100, 255,  //
                                  241, 255, 255, 240});
  const struct {
    const char* what;
    const GreyImage& picture;
    PictureShape shape;
    GreyImage expected;
  } rows[] = {
      {"nothing", small, {}, Grey(3, 2, {1, 2, 3, 4, 5, 6})},
      {"90", small, {.rotate = 90}, Grey(2, 3, {4, 1, 5, 2, 6, 3})},
      {"180", small, {.rotate = 180}, Grey(3, 2, {6, 5, 4, 3, 2, 1})},
      {"270", small, {.rotate = 270}, Grey(2, 3, {3, 6, 2, 5, 1, 4})},
      {"360", small, {.rotate = 360}, Grey(3, 2, {1, 2, 3, 4, 5, 6})},
      {"left-right", small, {.mirrorLeftRight = true}, Grey(3, 2, {3, 2, 1, 6, 5, 4})},
      {"top-bottom", small, {.mirrorTopBottom = true}, Grey(3, 2, {4, 5, 6, 1, 2, 3})},
      {"both mirrors",
       small,
       {.mirrorLeftRight = true, .mirrorTopBottom = true},
       Grey(3, 2, {6, 5, 4, 3, 2, 1})},
      {"90, then left-right",
       small,
       {.rotate = 90, .mirrorLeftRight = true},
       Grey(2, 3, {1, 4, 2, 5, 3, 6})},
      {"270, then top-bottom",
       small,
       {.rotate = 270, .mirrorTopBottom = true},
       Grey(2, 3, {1, 4, 2, 5, 3, 6})},
      {"180, then left-right",
       small,
       {.rotate = 180, .mirrorLeftRight = true},
       Grey(3, 2, {4, 5, 6, 1, 2, 3})},
      {"trim", margins, {.trim = true}, Grey(2, 1, {239, 100})},
      {"90, then trim", margins, {.rotate = 90, .trim = true}, Grey(1, 2, {239, 100})},
      {"trim, nothing near white", small, {.trim = true}, Grey(3, 2, {1, 2, 3, 4, 5, 6})},
      {"trim, near white everywhere",
       Grey(2, 2, {240, 255, 250, 241}),
       {.trim = true},
       Grey(2, 2, {240, 255, 250, 241})},
      {"trim, one dark corner",
       Grey(3, 3, {255, 255, 255, 255, 255, 255, 255, 255, 0}),
       {.trim = true},
       Grey(1, 1, {0})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const GreyImage got = Reshape(row.picture, row.shape);
    EXPECT_EQ(got.width, row.expected.width);
    EXPECT_EQ(got.height, row.expected.height);
    EXPECT_EQ(got.levels, row.expected.levels);
  }
}

// The converter copies only the centre placement's part of a reshaped
// picture: it places as the whole reshaped picture does, for odd sides on
// either side of the logo's and a trim that leaves an odd box, into the
// whole logo and into an odd area above a caption.
TEST(PlacedLogos, PlaceTheCentreOfAReshapedPictureAsTheWholeOne) {
  for (const auto& [width, height] : {std::pair{301u, 157u}, std::pair{131u, 97u}}) {
    GreyImage grey{width, height, std::vector<std::uint8_t>(std::size_t{width} * height, 255)};
    for (std::uint32_t y = 3; y + 5 < height; ++y) {
      for (std::uint32_t x = 7; x + 2 < width; ++x)
        grey.levels[std::size_t{y} * width + x] =
            static_cast<std::uint8_t>((x * 13 + y * 29) % 240);
    }
    for (const PictureShape shape :
         {PictureShape{.rotate = 90}, PictureShape{.rotate = 270, .trim = true},
          PictureShape{.mirrorTopBottom = true, .trim = true},
          PictureShape{.rotate = 180, .mirrorLeftRight = true}}) {
      const GreyImage whole = Reshape(grey, shape);
      for (const int rows : {kSide, 99}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << shape.rotate << ", "
                                        << rows << " rows");
        const PlacedLogos placed(grey, shape, rows);
        for (const Placement p : {Placement::Fit, Placement::Fill, Placement::Center})
          EXPECT_EQ(placed[p], PlaceLogo(whole, p, rows)) << static_cast<int>(p);
      }
    }
  }
}

// A decoder that gives an RGBA picture bottom row first, each row in two
// passes (even columns, then odd), as no real one does.
class ScatteringDecoder final : public PictureDecoder {
 public:
  ScatteringDecoder(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}

  void DecodeInto(std::span<const std::uint8_t>, PictureSink& sink) override {
    sink.ShrinkAllowed(width_, height_);
    sink.Start(width_, height_, 4);
    std::vector<std::uint8_t> pass;
    for (std::uint32_t y = height_; y-- > 0;) {
      for (std::uint32_t first = 0; first < 2 && first < width_; ++first) {
        pass.clear();
        for (std::uint32_t x = first; x < width_; x += 2) {
          const std::uint8_t* p = &rgba_[(std::size_t{y} * width_ + x) * 4];
          pass.insert(pass.end(), p, p + 4);
        }
        sink.Pixels(y, first, 2, pass.data(), static_cast<std::uint32_t>(pass.size() / 4));
      }
    }
  }

 private:
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> rgba_;
};

// A 200 x 100 picture, transparent black but for an opaque black block of
// 10 x 20 at (90, 40) and one opaque pixel of level 240 at (190, 90):
// trimmed, only the block is left, and the centre placement puts it in the
// middle (turned first, it stands across). The dots are those of the whole
// conversion as the CLI does it, and of the converter's decoding. Turned a
// quarter and not trimmed, the picture is 100 x 200 and placed from (14,
// -36): logo dot (x, y) is source pixel (y + 36, 99 - (x - 14)).
TEST(ConvertPicture, TurnsAndTrimsBeforeItPlaces) {
  std::vector<std::uint8_t> rgba(200 * 100 * 4, 0);
  const auto at = [&](int x, int y) { return &rgba[static_cast<std::size_t>(y * 200 + x) * 4]; };
  for (int y = 40; y < 60; ++y) {
    for (int x = 90; x < 100; ++x) at(x, y)[3] = 255;
  }
  std::fill(at(190, 90), at(190, 90) + 4, 240);
  at(190, 90)[3] = 255;
  ScatteringDecoder decoder(200, 100, rgba);
  const struct {
    const char* what;
    PictureShape shape;
    int width, height;  // of the block in the logo, centred
  } rows[] = {
      {"trim", {.trim = true}, 10, 20},
      {"90, then trim", {.rotate = 90, .trim = true}, 20, 10},
      {"mirrors, then trim",
       {.mirrorLeftRight = true, .mirrorTopBottom = true, .trim = true},
       10,
       20},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ConversionOptions options;
    options.placement = Placement::Center;
    options.shape = row.shape;
    const LogoSlotImage dots = ConvertPicture({}, options, decoder);
    const int left = (kSide - row.width) / 2, top = (kSide - row.height) / 2;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const bool inside = x >= left && x < left + row.width && y >= top && y < top + row.height;
        ASSERT_EQ(Black(dots, x, y), inside) << x << ", " << y;
      }
    }
    const ConverterDecoding decoded =
        DecodeForConverter({}, Placement::Center, row.shape, 0, decoder);
    EXPECT_EQ(TwoLevels(*decoded.placed[static_cast<std::size_t>(Placement::Center)], options),
              dots);
  }
  ConversionOptions turned;
  turned.placement = Placement::Center;
  turned.shape.rotate = 90;
  const LogoSlotImage dots = ConvertPicture({}, turned, decoder);
  int black = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int sx = y + 36, sy = 99 - (x - 14);
      const bool block = sx >= 90 && sx < 100 && sy >= 40 && sy < 60;
      ASSERT_EQ(Black(dots, x, y), block) << x << ", " << y;
      black += block;
    }
  }
  EXPECT_EQ(black, 200);
}

// Each flat level through the tone, by hand: 255 (64 / 255)^(1/2) = 127.75;
// 255 (128 / 255)^2 = 64.25; (129 - 128) 1.5 + 128 = 129.5, and 126.5, round
// up; 100 + 2.55 10 = 125.5; (127.75 - 128) 1.2 + 128 - 25.5 = 102.2.
TEST(Toned, AppliesGammaThenContrastThenBrightnessAndRounds) {
  const struct {
    Tone tone;
    std::uint8_t level, expected;
  } rows[] = {
      {{}, 77, 77},
      {{.gamma = 2}, 64, 128},
      {{.gamma = 0.5}, 128, 64},
      {{.gamma = 10}, 0, 0},
      {{.gamma = 0.1}, 255, 255},
      {{.contrast = 50}, 129, 130},
      {{.contrast = 50}, 127, 127},
      {{.contrast = -100}, 3, 128},
      {{.contrast = 100}, 200, 255},
      {{.contrast = 100}, 10, 0},
      {{.brightness = 10}, 100, 126},
      {{.brightness = -100}, 200, 0},
      {{.brightness = 100}, 1, 255},
      {{.gamma = 2, .contrast = 20, .brightness = -10}, 64, 102},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.tone.gamma << " " << row.tone.contrast << " "
                                    << row.tone.brightness << " on " << int{row.level});
    EXPECT_EQ(Toned(Flat(row.level), row.tone), Flat(row.expected));
  }
}

// Left half 100, right half 200: Otsu's threshold splits them. Darkened by
// 102 (brightness -40) they are 0 and 98; a threshold chosen before the tone
// (101) would make both black. A given threshold applies to toned levels.
TEST(TwoLevels, ChoosesTheThresholdAfterTheTone) {
  GreyLogo logo;
  for (int i = 0; i < kSide * kSide; ++i)
    logo[static_cast<std::size_t>(i)] = i % kSide < 64 ? 100 : 200;
  ConversionOptions options;
  options.tone.brightness = -40;
  const LogoSlotImage dark = TwoLevels(logo, options);
  options.tone.brightness = 20;  // 151 and 251
  options.threshold = 128;
  const LogoSlotImage light = TwoLevels(logo, options);
  for (int y = 0; y < kSide; y += 17) {
    for (int x = 0; x < kSide; ++x) {
      EXPECT_EQ(Black(dark, x, y), x < 64) << x << ", " << y;
      EXPECT_FALSE(Black(light, x, y)) << x << ", " << y;
    }
  }
}

// The Bayer matrix by its closed form: the bits of (x xor y) and y
// interleaved, the lowest bits of the coordinates the highest of the entry.
int BayerModel(int n, int x, int y) {
  int m = 0;
  for (int bit = 1; bit < n; bit *= 2) m = 4 * m + 2 * ((x ^ y) & bit ? 1 : 0) + (y & bit ? 1 : 0);
  return m;
}

TEST(TwoLevels, OrderedDotsFollowTheBayerMatrix) {
  // M4 as it is usually printed.
  constexpr int kM4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) ASSERT_EQ(BayerModel(4, x, y), kM4[y][x]);
  }
  const struct {
    TwoLevelMethod method;
    int n;
  } matrices[] = {
      {TwoLevelMethod::Bayer2, 2}, {TwoLevelMethod::Bayer4, 4}, {TwoLevelMethod::Bayer8, 8}};
  GreyLogo ramp;
  for (int i = 0; i < kSide * kSide; ++i)
    ramp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % kSide * 2 + i / kSide % 2);
  for (const auto& [method, n] : matrices) {
    SCOPED_TRACE(n);
    ConversionOptions options;
    options.method = method;
    // A flat level g is black in the dots whose entry M has g < (M + 0.5) 256 / n^2.
    for (const int g : {0, 1, 31, 32, 127, 128, 160, 254, 255}) {
      const LogoSlotImage dots = TwoLevels(Flat(static_cast<std::uint8_t>(g)), options);
      int black = 0;
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          const double limit = (BayerModel(n, x % n, y % n) + 0.5) * 256 / (n * n);
          ASSERT_EQ(Black(dots, x, y), g < limit) << g << " at " << x << ", " << y;
          black += Black(dots, x, y);
        }
      }
      // Level 0 is all black, 128 half, 255 none.
      const int expected = g == 0     ? kSide * kSide
                           : g == 128 ? kSide * kSide / 2
                           : g == 255 ? 0
                                      : black;
      EXPECT_EQ(black, expected);
    }
    // Serpentine changes nothing here; inverting complements.
    options.serpentine = true;
    const LogoSlotImage dots = TwoLevels(ramp, options);
    options.serpentine = false;
    EXPECT_EQ(TwoLevels(ramp, options), dots);
    options.invert = true;
    const LogoSlotImage inverted = TwoLevels(ramp, options);
    for (std::size_t i = 0; i < dots.size(); ++i)
      EXPECT_EQ(inverted[i], static_cast<std::uint8_t>(~dots[i]));
  }
}

// Error diffusion by a model of its own: each kernel as the 3 x 5 table it
// is printed as (the dot at row 0, column 2), every share truncated toward
// zero, and serpentine rows walked backwards with the table mirrored.
struct Kernel {
  TwoLevelMethod method;
  const char* name;
  int divisor;
  int weights[3][5];
};

constexpr Kernel kKernels[] = {
    {TwoLevelMethod::FloydSteinberg,
     "floyd-steinberg",
     16,
     {{0, 0, 0, 7, 0}, {0, 3, 5, 1, 0}, {0, 0, 0, 0, 0}}},
    {TwoLevelMethod::Atkinson, "atkinson", 8, {{0, 0, 0, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}}},
    {TwoLevelMethod::Jarvis, "jarvis", 48, {{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}},
    {TwoLevelMethod::Stucki, "stucki", 42, {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}},
    {TwoLevelMethod::Sierra, "sierra", 32, {{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}},
};

std::vector<bool> DiffusionModel(const GreyLogo& logo, const Kernel& kernel, bool serpentine) {
  std::vector<std::vector<int>> level(kSide, std::vector<int>(kSide));
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) level[y][x] = logo[static_cast<std::size_t>(y * kSide + x)];
  }
  std::vector<bool> black(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    const bool back = serpentine && y % 2 == 1;
    for (int step = 0; step < kSide; ++step) {
      const int x = back ? kSide - 1 - step : step;
      const bool dot = level[y][x] < 128;
      black[static_cast<std::size_t>(y * kSide + x)] = dot;
      const int error = level[y][x] - (dot ? 0 : 255);
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
          const int weight = kernel.weights[row][column];
          const int tx = back ? x - (column - 2) : x + (column - 2), ty = y + row;
          if (weight == 0 || tx < 0 || tx >= kSide || ty >= kSide) continue;
          level[ty][tx] += error * weight / kernel.divisor;
        }
      }
    }
  }
  return black;
}

TEST(TwoLevels, ErrorDiffusionMatchesItsKernelAndRunsSerpentine) {
  // Levels that leave errors of both signs and odd sizes, that no kernel
  // turns into a plain pattern.
  GreyLogo picture;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x)
      picture[static_cast<std::size_t>(y * kSide + x)] =
          static_cast<std::uint8_t>((x * 3 + y * 5 + (x * y) % 7) % 256);
  }
  for (const Kernel& kernel : kKernels) {
    for (const bool serpentine : {false, true}) {
      SCOPED_TRACE(std::string(kernel.name) + (serpentine ? ", serpentine" : ""));
      ConversionOptions options;
      options.method = kernel.method;
      options.serpentine = serpentine;
      const LogoSlotImage dots = TwoLevels(picture, options);
      const std::vector<bool> expected = DiffusionModel(picture, kernel, serpentine);
      int wrong = 0;
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
          wrong += Black(dots, x, y) != expected[static_cast<std::size_t>(y * kSide + x)];
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(LargeBlackShare, WarnsOnlyAboveHalfWithTheRoundedShare) {
  const struct {
    int black;
    std::optional<int> share;
  } rows[] = {
      {0, std::nullopt}, {8192, std::nullopt},  // exactly half
      {8193, 50},                               // 50.006
      {8274, 51},                               // 50.5005
      {10240, 63},                              // 62.5 rounds up
      {12288, 75},       {16384, 100},
  };
  for (const auto& row : rows) {
    LogoSlotImage dots{};
    for (int i = 0; i < row.black; ++i)
      dots[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    EXPECT_EQ(LargeBlackShare(dots), row.share) << row.black;
  }
}

// A font from Debian (fonts-dejavu-core), read once.
std::shared_ptr<const TextFont> DejaVu() {
  static const auto font = std::make_shared<const TextFont>(
      ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  return font;
}

Caption CaptionOf(std::string text, std::optional<int> size = std::nullopt, bool bold = false) {
  return {std::move(text), DejaVu(), size, bold};
}

// The first row holding a black dot and the row past the last (0, 0: none).
std::pair<int, int> BlackRows(const LogoSlotImage& dots) {
  int first = -1, past = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (!Black(dots, x, y)) continue;
      if (first < 0) first = y;
      past = y + 1;
    }
  }
  return {std::max(first, 0), past};
}

// The caption's lines are the text logo's at the same size (no frame, no
// margin) moved down, so that the last row of dots is row 125; the picture's
// area ends kCaptionGap rows above the first; the size chosen is the
// largest whose block fits 124 x 42 (one more does not fit).
TEST(LayOutCaption, DrawsTheTextLogosLinesAtTheBottom) {
  const struct {
    const char* text;
    bool bold;
  } rows[] = {
      {"Ёлка", false},
      {"ООО Ромашка\nтел. 22-33-44", false},
      {"Hi", true},  // short and wide: its size is set by the height
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const CaptionLayout layout = LayOutCaption(CaptionOf(row.text, std::nullopt, row.bold));
    ASSERT_EQ(layout.sizes.size(), TextLines(row.text).size());
    const auto [top, past] = BlackRows(layout.dots);
    EXPECT_EQ(past, kSide - kCaptionGap);
    EXPECT_LE(past - top, kSide / 3);
    EXPECT_EQ(layout.pictureRows, top - kCaptionGap);
    TextLogoOptions asText;
    asText.sizes = {layout.sizes[0]};
    asText.bold = row.bold;
    asText.margin = 0;
    const LogoSlotImage text = RenderTextLogo(*DejaVu(), row.text, asText).dots;
    const int down = top - BlackRows(text).first;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const bool expected = y - down >= 0 && y - down < kSide && Black(text, x, y - down);
        ASSERT_EQ(Black(layout.dots, x, y), expected) << x << ", " << y;
      }
    }
    EXPECT_EQ(ProblemOf([&] { LayOutCaption(CaptionOf(row.text, layout.sizes[0] + 1, row.bold)); }),
              TextProblem::DoesNotFit);
    EXPECT_EQ(LayOutCaption(CaptionOf(row.text, layout.sizes[0], row.bold)).dots, layout.dots);
  }
}

TEST(LayOutCaption, RefusesAsTextDoesAndTakesABlankCaptionForNone) {
  const struct {
    const char* what;
    Caption caption;
    TextProblem problem;
  } refused[] = {
      {"three lines", CaptionOf("А\nБ\\nВ"), TextProblem::TooManyLines},
      {"a size too large for a third of the logo", CaptionOf("Ёлка", 40), TextProblem::DoesNotFit},
      {"too wide at the smallest size", CaptionOf("Очень длинная подпись под картинкой"),
       TextProblem::DoesNotFit},
      {"a character the font lacks", CaptionOf("Чай 中"), TextProblem::MissingGlyphs},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ProblemOf([&] { LayOutCaption(row.caption); }), row.problem);
    ConversionOptions options;
    options.caption = row.caption;
    ScatteringDecoder decoder(1, 1, {0, 0, 0, 255});
    EXPECT_EQ(ProblemOf([&] { ConvertPicture({}, options, decoder); }), row.problem);
  }
  for (const char* blank : {"", " \t", "\n \n", "\\n"}) {
    SCOPED_TRACE(testing::Message() << '"' << blank << '"');
    Caption caption = CaptionOf(blank);
    caption.font = nullptr;  // not needed for no line
    const CaptionLayout layout = LayOutCaption(caption);
    EXPECT_EQ(layout.pictureRows, kSide);
    EXPECT_EQ(layout.dots, LogoSlotImage{});
    EXPECT_TRUE(layout.sizes.empty());
  }
  Caption fontless = CaptionOf("Чай");
  fontless.font = nullptr;
  EXPECT_THROW(LayOutCaption(fontless), std::invalid_argument);
}

// Each placement into an area of 100 rows, 128 wide: fit a square to 100 x
// 100 centred across; fill crops the middle 100 of 128 rows (row y of the
// logo is row y + 14 of the picture); centre centres in the area and crops
// at its bottom; the rows below are white.
TEST(PlaceLogo, PlacesIntoThePicturesArea) {
  constexpr int kRows = 100;
  std::vector<std::uint8_t> ramp(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i)
    ramp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / kSide);
  const struct {
    const char* what;
    GreyImage picture;
    Placement placement;
    int left, top, width, height;  // the picture's place in the logo
    int sourceTop;                 // for the ramp: the picture's row at the logo's row 0
  } rows[] = {
      {"fit", Grey(4, 4, std::vector<std::uint8_t>(16, 0)), Placement::Fit, 14, 0, 100, 100, -1},
      {"fit, wide", Grey(8, 2, std::vector<std::uint8_t>(16, 0)), Placement::Fit, 0, 34, 128, 32,
       -1},
      {"fill", Grey(kSide, kSide, ramp), Placement::Fill, 0, 0, 128, 100, 14},
      {"centre", Grey(10, 10, std::vector<std::uint8_t>(100, 0)), Placement::Center, 59, 45, 10, 10,
       -1},
      {"centre, taller than the area", Grey(4, 120, std::vector<std::uint8_t>(480, 0)),
       Placement::Center, 62, 0, 4, 100, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const GreyLogo placed = PlaceLogo(row.picture, row.placement, kRows);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const bool inside =
            x >= row.left && x < row.left + row.width && y >= row.top && y < row.top + row.height;
        const int expected = !inside ? 255 : row.sourceTop < 0 ? 0 : y + row.sourceTop;
        ASSERT_EQ(placed[static_cast<std::size_t>(y * kSide + x)], expected) << x << ", " << y;
      }
    }
    EXPECT_EQ(PlacedLogos(row.picture, {}, kRows)[row.placement], placed);
  }
  // A wide picture filled: only its middle 64 x 50 (the area's aspect) is
  // used, the black columns on either side cropped away.
  std::vector<std::uint8_t> wide(256 * 50, 0);
  for (std::size_t y = 0; y < 50; ++y) std::fill_n(wide.begin() + y * 256 + 96, 64, 255);
  EXPECT_EQ(PlaceLogo(Grey(256, 50, wide), Placement::Fill, kRows), Flat(255));
  wide[96] = 0;
  EXPECT_NE(PlaceLogo(Grey(256, 50, wide), Placement::Fill, kRows), Flat(255));
}

// A caption under a flat grey picture, filled: Otsu's threshold is chosen
// from the picture's area, whose single level stays white (counting the
// white rows under it, it would split the grey from them and turn the area
// black). A black square, fitted and inverted: the area is inverted, the
// caption's rows are not. Touched dots come last, over the picture, the
// gap and the caption, a later one of a dot winning.
TEST(FinishLogo, DrawsTheCaptionUnderTheAreaAndTheTouchedDotsLast) {
  const CaptionLayout layout = LayOutCaption(CaptionOf("Чай\nи кофе"));
  const int area = layout.pictureRows;
  ASSERT_LT(area, kSide - 2 * kCaptionGap);
  const auto [captionTop, captionPast] = BlackRows(layout.dots);
  ASSERT_EQ(captionTop, area + kCaptionGap);

  ScatteringDecoder grey(4, 4, [] {
    std::vector<std::uint8_t> rgba(64, 150);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
  }());
  ConversionOptions filled;
  filled.placement = Placement::Fill;
  filled.caption = CaptionOf("Чай\nи кофе");
  EXPECT_EQ(ConvertPicture({}, filled, grey), layout.dots);

  ScatteringDecoder black(4, 4, [] {
    std::vector<std::uint8_t> rgba(64, 0);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
  }());
  ConversionOptions inverted = filled;
  inverted.placement = Placement::Fit;
  inverted.invert = true;
  const int left = (kSide - area) / 2;
  const auto expected = [&](int x, int y) {
    return y < area ? x < left || x >= left + area : Black(layout.dots, x, y);
  };
  const LogoSlotImage dots = ConvertPicture({}, inverted, black);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(Black(dots, x, y), expected(x, y)) << x << ", " << y;
  }

  int captionX = 0;  // a black dot of the caption's first row
  while (!Black(layout.dots, captionX, captionTop)) ++captionX;
  inverted.touched = {{0, 0, false},    {64, 10, true},  {64, 10, false},
                      {64, 11, true},   {5, area, true}, {captionX, captionTop, false},
                      {127, 127, true}, {0, 0, false}};
  const LogoSlotImage touched = ConvertPicture({}, inverted, black);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      bool want = expected(x, y);
      if ((x == 0 && y == 0) || (x == 64 && y == 10) || (x == captionX && y == captionTop))
        want = false;
      if ((x == 64 && y == 11) || (x == 5 && y == area) || (x == 127 && y == 127)) want = true;
      ASSERT_EQ(Black(touched, x, y), want) << x << ", " << y;
    }
  }
  for (const TouchedDot outside : {TouchedDot{-1, 0}, TouchedDot{0, 128}, TouchedDot{128, 5}}) {
    inverted.touched = {outside};
    EXPECT_THROW(ConvertPicture({}, inverted, black), std::invalid_argument);
  }
}

// What an interactive front end does: decode once without a caption, then
// place again for a caption's area (and a turn) from the pixels kept, and
// finish: the dots of the CLI's conversion, for every placement, a JPEG
// decoded at a reduced size, and the area changing back and forth.
TEST(ReshapeDecoding, PlacesAgainForACaptionsAreaAsTheConversionDoes) {
  const std::vector<std::uint8_t> photo =
      ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/photo-1280.jpg");
  const std::optional<Caption> captions[] = {CaptionOf("Ёлка"), std::nullopt,
                                             CaptionOf("ООО Ромашка\nтел. 22-33-44", 9, true)};
  for (const Placement first : {Placement::Fit, Placement::Fill, Placement::Center}) {
    ConverterDecoding decoded = DecodeForConverter(photo, first, 0);
    for (const auto& caption : captions) {
      SCOPED_TRACE(testing::Message()
                   << static_cast<int>(first) << ", " << (caption ? caption->text : "no caption"));
      const CaptionLayout layout = LayOutCaption(caption);
      ReshapeDecoding(decoded, {.rotate = 90}, layout.pictureRows);
      DecodeMissingPlacements(photo, decoded);
      for (const Placement p : {Placement::Fit, Placement::Fill, Placement::Center}) {
        ConversionOptions options;
        options.placement = p;
        options.shape.rotate = 90;
        options.caption = caption;
        options.method = TwoLevelMethod::FloydSteinberg;
        EXPECT_EQ(FinishLogo(*decoded.placed[static_cast<std::size_t>(p)], options, layout),
                  ConvertPicture(photo, options))
            << static_cast<int>(p);
      }
      const ConverterDecoding fresh =
          DecodeForConverter(photo, first, {.rotate = 90}, layout.pictureRows, 0);
      EXPECT_EQ(fresh.placed[static_cast<std::size_t>(first)],
                decoded.placed[static_cast<std::size_t>(first)]);
    }
  }
}

// A TIFF header and one directory holding only the orientation tag, of
// the given type and count, in either byte order.
std::vector<std::uint8_t> Tiff(bool big, int value, int type = 3, int count = 1) {
  const auto word = [&](std::vector<std::uint8_t>& out, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = 8 * (big ? size - 1 - i : i);
      out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  };
  std::vector<std::uint8_t> tiff = {static_cast<std::uint8_t>(big ? 'M' : 'I'),
                                    static_cast<std::uint8_t>(big ? 'M' : 'I')};
  word(tiff, 42, 2);
  word(tiff, 8, 4);  // the first directory
  word(tiff, 1, 2);  // one entry
  word(tiff, 0x0112, 2);
  word(tiff, static_cast<std::uint32_t>(type), 2);
  word(tiff, static_cast<std::uint32_t>(count), 4);
  word(tiff, static_cast<std::uint32_t>(value), 2);
  word(tiff, 0, 2);
  word(tiff, 0, 4);  // no next directory
  return tiff;
}

// The JPEG with an APP1 segment (`length` its stated length, by default
// the true one) holding "Exif\0\0" and `tiff` right after its start.
std::vector<std::uint8_t> Tagged(const std::vector<std::uint8_t>& jpeg,
                                 const std::vector<std::uint8_t>& tiff, int length = 0) {
  const int stated = length ? length : static_cast<int>(2 + 6 + tiff.size());
  // Built up byte by byte: GCC 12 takes an insert after a short list for
  // an overflow.
  std::vector<std::uint8_t> out;
  out.reserve(12 + tiff.size() + jpeg.size());
  const int head[] = {0xFF, 0xD8, 0xFF, 0xE1, stated >> 8, stated & 0xFF, 'E', 'x', 'i', 'f', 0, 0};
  for (const int byte : head) out.push_back(static_cast<std::uint8_t>(byte));
  for (const std::uint8_t byte : tiff) out.push_back(byte);
  for (std::size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);
  return out;
}

// A phone photo's orientation tag turns it upright: the tagged JPEG converts
// exactly as the untagged one with the turns and mirrors that each value
// means, in both byte orders, and before the turns asked for.
TEST(ExifOrientation, TurnsAJpegUprightBeforeTheTurnsAskedFor) {
  const std::vector<std::uint8_t> photo =
      ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/photo.jpg");
  ASSERT_EQ(ExifOrientation(photo), 1);
  const PictureShape upright[] = {
      {},                                        // 1
      {.mirrorLeftRight = true},                 // 2
      {.rotate = 180},                           // 3
      {.mirrorTopBottom = true},                 // 4
      {.rotate = 90, .mirrorLeftRight = true},   // 5
      {.rotate = 90},                            // 6
      {.rotate = 270, .mirrorLeftRight = true},  // 7
      {.rotate = 270},                           // 8
  };
  for (int value = 1; value <= 8; ++value) {
    for (const bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << value << (big ? " MM" : " II"));
      const std::vector<std::uint8_t> tagged = Tagged(photo, Tiff(big, value));
      EXPECT_EQ(ExifOrientation(tagged), value);
      ConversionOptions asTagged, asTurned;
      asTagged.placement = asTurned.placement = Placement::Fill;
      asTurned.shape = upright[value - 1];
      EXPECT_EQ(ConvertPicture(tagged, asTagged), ConvertPicture(photo, asTurned));
      ConverterDecoding decoded = DecodeForConverter(tagged, Placement::Fit, 0);
      asTagged.placement = asTurned.placement = Placement::Fit;
      EXPECT_EQ(TwoLevels(*decoded.placed[0], asTagged), ConvertPicture(photo, asTurned));
      // Placed again with a turn of the user's, the orientation still first.
      ReshapeDecoding(decoded, {.rotate = 90});
      asTagged.shape.rotate = 90;
      EXPECT_EQ(TwoLevels(*decoded.placed[0], asTagged), ConvertPicture(tagged, asTagged));
    }
  }
  // 6 (a quarter clockwise), then a quarter more: a half turn; 5 (a quarter
  // and left-right), then top-bottom: three quarters; 8, then left-right
  // and trimmed; 3, then three quarters and top-bottom: three quarters and
  // left-right; after a mirror a quarter turn goes the other way: 5, then a
  // quarter is left-right, 7, then a quarter top-bottom.
  const struct {
    int value;
    PictureShape asked, plain;
  } after[] = {
      {6, {.rotate = 90}, {.rotate = 180}},
      {5, {.mirrorTopBottom = true}, {.rotate = 270}},
      {8,
       {.mirrorLeftRight = true, .trim = true},
       {.rotate = 270, .mirrorLeftRight = true, .trim = true}},
      {3, {.rotate = 270, .mirrorTopBottom = true}, {.rotate = 270, .mirrorLeftRight = true}},
      {5, {.rotate = 90}, {.mirrorLeftRight = true}},
      {7, {.rotate = 90}, {.mirrorTopBottom = true}},
  };
  for (const auto& row : after) {
    SCOPED_TRACE(row.value);
    ConversionOptions asked, plain;
    asked.shape = row.asked;
    plain.shape = row.plain;
    EXPECT_EQ(ConvertPicture(Tagged(photo, Tiff(true, row.value)), asked),
              ConvertPicture(photo, plain));
  }
}

// The view beside the result is turned as the picture is placed: a 3 x 2
// view, pixels 1 2 3 / 4 5 6 of distinct colours (its first column near
// white, which a trim would cut), under each turn and mirror and under a
// JPEG's orientation, then the user's, every channel in its place.
TEST(ShapedView, TurnsTheViewAsThePictureIsPlaced) {
  const std::uint8_t colours[6][3] = {{255, 255, 255}, {10, 20, 30}, {40, 50, 60},
                                      {255, 250, 245}, {70, 80, 90}, {100, 110, 120}};
  const auto view = [&](std::uint32_t width, std::uint32_t height, std::vector<int> labels) {
    RgbaImage image{width, height, 3, PixelBuffer(labels.size() * 3)};
    for (std::size_t i = 0; i < labels.size(); ++i)
      std::copy_n(colours[labels[i] - 1], 3, image.pixels.data() + 3 * i);
    return image;
  };
  const RgbaImage small = view(3, 2, {1, 2, 3, 4, 5, 6});
  const std::vector<std::uint8_t> photo =
      ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/photo.jpg");
  const struct {
    const char* what;
    PictureShape shape;
    RgbaImage expected;
  } rows[] = {
      {"nothing", {}, view(3, 2, {1, 2, 3, 4, 5, 6})},
      {"90", {.rotate = 90}, view(2, 3, {4, 1, 5, 2, 6, 3})},
      {"180", {.rotate = 180}, view(3, 2, {6, 5, 4, 3, 2, 1})},
      {"270", {.rotate = 270}, view(2, 3, {3, 6, 2, 5, 1, 4})},
      {"left-right", {.mirrorLeftRight = true}, view(3, 2, {3, 2, 1, 6, 5, 4})},
      {"top-bottom", {.mirrorTopBottom = true}, view(3, 2, {4, 5, 6, 1, 2, 3})},
      {"both mirrors",
       {.mirrorLeftRight = true, .mirrorTopBottom = true},
       view(3, 2, {6, 5, 4, 3, 2, 1})},
      {"90, then left-right",
       {.rotate = 90, .mirrorLeftRight = true},
       view(2, 3, {1, 4, 2, 5, 3, 6})},
      {"270, then top-bottom",
       {.rotate = 270, .mirrorTopBottom = true},
       view(2, 3, {1, 4, 2, 5, 3, 6})},
      {"90 and a trim (not shown)", {.rotate = 90, .trim = true}, view(2, 3, {4, 1, 5, 2, 6, 3})},
      {"EXIF 6, then top-bottom",
       UprightShape(Tagged(photo, Tiff(false, 6)), {.mirrorTopBottom = true}),
       view(2, 3, {6, 3, 5, 2, 4, 1})},
      {"EXIF 7, then 90", UprightShape(Tagged(photo, Tiff(true, 7)), {.rotate = 90}),
       view(3, 2, {4, 5, 6, 1, 2, 3})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const RgbaImage got = ShapedView(small, row.shape);
    EXPECT_EQ(got.channels, 3);
    ASSERT_EQ(got.width, row.expected.width);
    ASSERT_EQ(got.height, row.expected.height);
    EXPECT_TRUE(std::equal(got.pixels.data(), got.pixels.data() + got.pixels.size(),
                           row.expected.pixels.data(),
                           row.expected.pixels.data() + row.expected.pixels.size()));
  }
}

TEST(ExifOrientation, ADamagedOrStrangeBlockIsUpright) {
  const std::vector<std::uint8_t> photo =
      ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/photo.jpg");
  std::vector<std::uint8_t> badOrder = Tiff(false, 6);
  badOrder[0] = 'X';
  std::vector<std::uint8_t> farDirectory = Tiff(false, 6);
  farDirectory[4] = 0xF0;
  std::vector<std::uint8_t> shortTiff = Tiff(false, 6);
  shortTiff.resize(16);
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
  } rows[] = {
      {"no EXIF", photo},
      {"value 0", Tagged(photo, Tiff(false, 0))},
      {"value 9", Tagged(photo, Tiff(true, 9))},
      {"a LONG", Tagged(photo, Tiff(false, 6, 4))},
      {"two values", Tagged(photo, Tiff(false, 6, 3, 2))},
      {"another byte order mark", Tagged(photo, badOrder)},
      {"a directory past the end", Tagged(photo, farDirectory)},
      {"an entry cut short", Tagged(photo, shortTiff)},
      {"a segment longer than the file",
       Tagged(std::vector<std::uint8_t>{0xFF, 0xD8}, Tiff(false, 6), 4000)},
      {"a PNG", ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/photo.png")},
      {"nothing", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(ExifOrientation(row.file), 1) << row.what;
}

}  // namespace
}  // namespace emblemix
