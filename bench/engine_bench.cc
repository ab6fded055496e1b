// The engine's own figures: the firmware sums and a whole validation from a
// file, the converter's placement and opening of a 12-megapixel picture,
// its placing again after a turn or trim and the two levels with every
// option, and a text logo's drawing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/firmware_image.h"
#include "engine/picture/logo_conversion.h"
#include "engine/picture/text_logo.h"
#include "tools/sample_files.h"

namespace {

using namespace emblemix;

void BM_WordSum(benchmark::State& state) {
  const Bytes image = MakeSampleFirmware(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        WordSum({image.data() + FIRMWARE_SUM_START, FIRMWARE_SIZE - FIRMWARE_SUM_START},
                FIRMWARE_SUM_SEED));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          (FIRMWARE_SIZE - FIRMWARE_SUM_START));
}
BENCHMARK(BM_WordSum);

void BM_CheckFirmwareImage(benchmark::State& state) {
  const Bytes image = MakeSampleFirmware(1);
  for (auto _ : state) benchmark::DoNotOptimize(CheckFirmwareImage(image, 1));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FIRMWARE_SIZE);
}
BENCHMARK(BM_CheckFirmwareImage);

// Open, read and check a firmware file (from the page cache).
void BM_ValidateFirmware(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "emblemix-bench.dat").string();
  WriteFileBytes(path, MakeSampleFirmware(1));
  for (auto _ : state) {
    File file;
    file.Open(path, OpenMode::Read);
    benchmark::DoNotOptimize(ValidateFirmware(file, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FIRMWARE_SIZE);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ValidateFirmware);

// Placing a 12-megapixel grey picture into the logo: what the converter
// dialog redoes when the placement changes.
void BM_PlaceLogo12Megapixels(benchmark::State& state) {
  GreyImage grey;
  grey.width = 4000;
  grey.height = 3000;
  grey.levels.resize(std::size_t{grey.width} * grey.height);
  for (std::size_t i = 0; i < grey.levels.size(); ++i)
    grey.levels[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const auto placement = static_cast<Placement>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(PlaceLogo(grey, placement));
}
BENCHMARK(BM_PlaceLogo12Megapixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 12-megapixel RGB photo as the decoder gives it.
RgbaImage Photo12Megapixels() {
  RgbaImage photo{4000, 3000, 3, PixelBuffer(std::size_t{4000} * 3000 * 3)};
  for (std::size_t i = 0; i < photo.pixels.size(); ++i)
    photo.pixels.data()[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return photo;
}

// What the converter dialog does to a decoded 12-megapixel photo before it
// opens: the source view, the grey levels, the three placements.
void BM_OpenConverter12Megapixels(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RgbaImage photo = Photo12Megapixels();
    state.ResumeTiming();
    benchmark::DoNotOptimize(FitForView(photo, 256));
    benchmark::DoNotOptimize(PlacedLogos(ToGrey(std::move(photo))));
  }
}
BENCHMARK(BM_OpenConverter12Megapixels)->Unit(benchmark::kMillisecond);

// A grey picture of the given size, with detail everywhere.
std::shared_ptr<const GreyImage> GreyPicture(std::uint32_t width, std::uint32_t height) {
  auto grey = std::make_shared<GreyImage>();
  grey->width = width;
  grey->height = height;
  grey->levels.resize(std::size_t{width} * height);
  for (std::size_t i = 0; i < grey->levels.size(); ++i)
    grey->levels[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return grey;
}

// What the converter dialog redoes when a turn or trim changes, from the
// pixels a 12-megapixel JPEG was decoded to: 500 x 375 for fit and fill
// (Arg 0), and also every pixel for the centre (Arg 1).
void BM_ReshapeDecoding12MegapixelJpeg(benchmark::State& state) {
  ConverterDecoding decoded;
  decoded.pixels[0] = decoded.pixels[1] = GreyPicture(500, 375);
  if (state.range(0) == 1) decoded.pixels[2] = GreyPicture(4000, 3000);
  PictureShape shapes[2] = {{.rotate = 90, .trim = true}, {.mirrorLeftRight = true}};
  int turn = 0;
  for (auto _ : state) {
    ReshapeDecoding(decoded, shapes[turn ^= 1]);
    benchmark::DoNotOptimize(decoded.placed[0]);
  }
}
BENCHMARK(BM_ReshapeDecoding12MegapixelJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two levels with every option on: tone, the largest kernel,
// serpentine; what every other change of options redoes.
void BM_TwoLevelsEveryStep(benchmark::State& state) {
  GreyLogo logo;
  for (std::size_t i = 0; i < logo.size(); ++i) logo[i] = static_cast<std::uint8_t>(i * 7 % 251);
  ConversionOptions options;
  options.method = TwoLevelMethod::Stucki;
  options.serpentine = true;
  options.tone = {.gamma = 2.2, .contrast = 20, .brightness = -10};
  for (auto _ : state) benchmark::DoNotOptimize(TwoLevels(logo, options));
}
BENCHMARK(BM_TwoLevelsEveryStep)->Unit(benchmark::kMicrosecond);

// A text logo from a font file in memory, the size found by trying sizes
// (goal: under 20 ms). Arg: the number of lines.
void BM_RenderTextLogo(benchmark::State& state) {
  const TextFont font(ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  const char* const texts[] = {"", "Кафе «Уют»", "Кафе «Уют»\nтел. 123-45-67", "",
                               "ИП Иванов\nМясо, рыба\nОвощи\n№ 12, 24 часа"};
  TextLogoOptions options;
  options.bold = true;
  options.frame = 2;
  for (auto _ : state)
    benchmark::DoNotOptimize(RenderTextLogo(font, texts[state.range(0)], options));
}
BENCHMARK(BM_RenderTextLogo)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
