#include "tests/support/picture_cases.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/picture/logo_conversion.h"

namespace emblemix::testing {

namespace {

std::vector<std::uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Dot(const LogoSlotImage& dots, int x, int y) {
  return (dots[static_cast<std::size_t>(y * 128 + x) / 8] >> (7 - x % 8)) & 1;
}

// The dots a drawing describes: black(x, y) for each of the 128 x 128.
LogoSlotImage Drawn(const std::function<bool(int, int)>& black) {
  LogoSlotImage dots{};
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      if (black(x, y))
        dots[static_cast<std::size_t>(y * 128 + x) / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return dots;
}

// Where two dot images differ first, as text ("" when they are equal).
std::string FirstDifference(const LogoSlotImage& got, const LogoSlotImage& expected) {
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      if (Dot(got, x, y) != Dot(expected, x, y)) {
        return "differs first at x " + std::to_string(x) + ", y " + std::to_string(y) +
               (Dot(got, x, y) ? " (black, expected white)" : " (white, expected black)");
      }
    }
  }
  return "";
}

int CountDots(const LogoSlotImage& dots) {
  int n = 0;
  for (auto byte : dots) n += std::popcount(byte);
  return n;
}

ConversionOptions Placed(Placement placement) {
  ConversionOptions options;
  options.placement = placement;
  return options;
}
ConversionOptions Threshold(int threshold) {
  ConversionOptions options;
  options.threshold = threshold;
  return options;
}
ConversionOptions Diffused(TwoLevelMethod method) {
  ConversionOptions options;
  options.method = method;
  return options;
}
ConversionOptions Inverted() {
  ConversionOptions options;
  options.invert = true;
  return options;
}

}  // namespace

std::vector<std::string> CheckPictureTable(const std::string& folder, PictureDecoder& decoder) {
  std::vector<std::string> failures;
  const auto convert = [&](const std::string& file,
                           ConversionOptions options) -> std::optional<LogoSlotImage> {
    const auto bytes = Slurp(folder + "/" + file);
    if (bytes.empty()) {
      failures.push_back(file + ": cannot read the fixture");
      return std::nullopt;
    }
    try {
      return ConvertPicture(bytes, options, decoder);
    } catch (const PictureError& e) {
      failures.push_back(file + ": refused (" + e.what() + ")");
      return std::nullopt;
    }
  };
  const auto expect = [&](const std::string& what, const std::string& file,
                          ConversionOptions options, const LogoSlotImage& expected) {
    if (const auto got = convert(file, options)) {
      const std::string difference = FirstDifference(*got, expected);
      if (!difference.empty()) failures.push_back(what + " " + file + ": " + difference);
    }
  };

  // The left half black, in every format: under "fit" the left 64 columns.
  const LogoSlotImage leftHalf = Drawn([](int x, int) { return x < 64; });
  for (const char* file :
       {"half-rgb.png", "half-palette.png", "half-alpha.png", "half-grey.jpg", "half-colour.jpg",
        "half-progressive.jpg", "half-interlaced-16.png", "half-2048.jpg", "half.gif",
        "half-24.bmp", "half-8.bmp", "half-1.bmp", "half-1-swapped.bmp"}) {
    expect("fit", file, {}, leftHalf);
  }
  // Invert is the exact complement.
  LogoSlotImage rightHalf = leftHalf;
  for (auto& byte : rightHalf) byte = static_cast<std::uint8_t>(~byte);
  expect("invert", "half-rgb.png", Inverted(), rightHalf);

  // A colour key (tRNS) is transparency too.
  expect("threshold 128", "half-key.png", Threshold(128), leftHalf);

  // Fit keeps the aspect: a black 200 x 100 or 64 x 32 picture is the 64
  // middle rows; centre does not scale; fill covers the square.
  const LogoSlotImage middleRows = Drawn([](int, int y) { return y >= 32 && y < 96; });
  expect("fit", "black-200x100.png", {}, middleRows);
  expect("fit", "black-64x32.png", {}, middleRows);
  expect("center", "black-64x32.png", Placed(Placement::Center),
         Drawn([](int x, int y) { return x >= 32 && x < 96 && y >= 48 && y < 80; }));
  expect("center", "half-rgb.png", Placed(Placement::Center),
         Drawn([](int x, int) { return x < 64; }));  // the middle 128 of 256: its left half
  expect("fill", "half-200x100.png", Placed(Placement::Fill), leftHalf);

  // Otsu splits two levels; a threshold below both gives nothing black.
  expect("otsu", "two-levels.png", {}, leftHalf);
  expect("threshold 50", "two-levels.png", Threshold(50), Drawn([](int, int) { return false; }));
  expect("threshold 201", "two-levels.png", Threshold(201), Drawn([](int, int) { return true; }));

  // Error diffusion of 50 % grey: about half the dots.
  for (const auto method : {TwoLevelMethod::FloydSteinberg, TwoLevelMethod::Atkinson}) {
    if (const auto got = convert("grey50.png", Diffused(method))) {
      const double fraction = CountDots(*got) / 16384.0;
      if (fraction < 0.45 || fraction > 0.55) {
        failures.push_back("dither of grey50.png: " + std::to_string(fraction) + " black");
      }
    }
  }

  // JPEG decoders round differently: placed in every way, photo.jpg lies
  // within kJpegTolerance grey levels of photo.png (the same pixels as
  // ImageMagick's decoder gives them) at every dot. stb_image and the
  // Windows decoder under Wine both come within 1.
  constexpr int kJpegTolerance = 2;
  const auto placed = [&](const std::string& file) -> std::optional<PlacedLogos> {
    const auto bytes = Slurp(folder + "/" + file);
    try {
      return PlacedLogos(ToGrey(decoder.Decode(bytes)));
    } catch (const PictureError& e) {
      failures.push_back(file + ": refused (" + e.what() + ")");
      return std::nullopt;
    }
  };
  const auto jpeg = placed("photo.jpg");
  const auto lossless = placed("photo.png");
  if (jpeg && lossless) {
    for (const auto& [placement, name] :
         {std::pair{Placement::Fit, "fit"}, std::pair{Placement::Fill, "fill"},
          std::pair{Placement::Center, "center"}}) {
      int most = 0;
      for (std::size_t i = 0; i < (*jpeg)[placement].size(); ++i)
        most = std::max(most, std::abs((*jpeg)[placement][i] - (*lossless)[placement][i]));
      if (most > kJpegTolerance) {
        failures.push_back(std::string(name) + " photo.jpg: " + std::to_string(most) +
                           " grey levels from photo.png (at most " +
                           std::to_string(kJpegTolerance) + ")");
      }
    }
  }

  // Refusals: a clear reason, never a crash.
  const struct {
    const char* file;
    PictureProblem problem;
  } refusals[] = {
      {"empty.png", PictureProblem::NotAPicture}, {"text.png", PictureProblem::NotAPicture},
      {"cut.png", PictureProblem::Damaged},       {"cut.jpg", PictureProblem::Damaged},
      {"bad-table.jpg", PictureProblem::Damaged}, {"huge.png", PictureProblem::TooLarge},
  };
  for (const auto& r : refusals) {
    const auto bytes = Slurp(folder + "/" + r.file);
    try {
      ConvertPicture(bytes, {}, decoder);
      failures.push_back(std::string(r.file) + ": accepted");
    } catch (const PictureError& e) {
      if (e.problem() != r.problem) failures.push_back(std::string(r.file) + ": " + e.what());
      if (r.problem == PictureProblem::TooLarge && (e.width() != 100000 || e.height() != 100000)) {
        failures.push_back(std::string(r.file) + ": size not reported");
      }
    }
  }
  return failures;
}

}  // namespace emblemix::testing
