// The engine's own figures: the firmware sums and a whole validation from a
// file, the converter's placement and opening of a 12-megapixel picture,
// and a text logo's drawing.
#include <benchmark/benchmark.h>

#include <filesystem>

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
