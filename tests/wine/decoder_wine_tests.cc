// The converter's picture table (tests/support/picture_cases.h) through the
// Windows decoder under Wine, so that the system's imaging component is held
// to the results the native tests hold stb_image to; and, for
// bench/wine_bench.sh (the argument "timing/"), the figures of opening a
// 12-megapixel JPEG as the converter dialog does, stage by stage.
//
// run_wine_tests.sh runs it as it runs a driver: PROGRAM WORK_DIR, with the
// pictures of tests/data/make_pictures.sh and photo-12mp.jpg in
// WORK_DIR/pictures. It drives no program, so PROGRAM is itself.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/picture/logo_conversion.h"
#include "tests/support/picture_cases.h"
#include "tests/wine/stopwatch.h"

namespace {

using namespace emblemix;

// The size the Windows decoder gives a JPEG at when a sink allows it to
// shrink each side by 8: the picture's own where the system's decoder
// cannot scale it.
class SizeSink final : public PictureSink {
 public:
  std::uint32_t ShrinkAllowed(std::uint32_t, std::uint32_t) override { return 8; }
  void Start(std::uint32_t w, std::uint32_t h, int) override {
    width = w;
    height = h;
  }
  void Pixels(std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*,
              std::uint32_t) override {}
  std::uint32_t width = 0, height = 0;
};

// The median of `runs` timings of `stage`, in ms.
template <class Stage>
double MedianMs(int runs, const Stage& stage) {
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    const wt::Moment start = wt::Now();
    stage();
    ms.push_back(wt::MsBetween(start, wt::Now()));
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The stages of opening the converter on a 12-megapixel JPEG, each the
// median of a few runs: the file read, the decoding the dialog does before
// it opens (for "fit", with the placements that share its decoded size and
// the source view) and the one it does while open (the centre), beside the
// whole-picture decoding and conversion the dialog did before. The
// dialog's own figure (from the button to the open dialog) is in
// converter_wine_tests.cc.
void PrintOpeningStages(const std::string& path) {
  if (!std::ifstream(path)) {
    std::printf("[ timing ] %s is missing: no figures\n", path.c_str());
    return;
  }
  constexpr int kRuns = 5;
  std::vector<std::uint8_t> bytes;
  const double read = MedianMs(kRuns, [&] {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  SizeSink size;
  NativePictureDecoder().DecodeInto(bytes, size);
  const StatedSize stated = StatedPictureSize(bytes);
  std::printf(
      "[ timing ] 12-megapixel JPEG (%u x %u): the decoder allowed 1/8 gives %u x %u (%s)\n",
      stated.width, stated.height, size.width, size.height,
      size.width < stated.width ? "the JPEG decoder scales" : "no scaling: every pixel decoded");
  ConverterDecoding decoded;
  const double opening =
      MedianMs(kRuns, [&] { decoded = DecodeForConverter(bytes, Placement::Fit, 256); });
  int placed = 0;
  for (const auto& p : decoded.placed) placed += p.has_value();
  const double rest = MedianMs(kRuns, [&] {
    ConverterDecoding more;
    more.placed = decoded.placed;
    DecodeMissingPlacements(bytes, more);
  });
  std::printf(
      "[ timing ] 12-megapixel JPEG: read the file %.1f ms, decode for the dialog's "
      "opening (fit, %d placement(s), view) %.1f ms: %.1f ms (goal < 200 ms); the other "
      "placements, while open: %.1f ms; medians over %d\n",
      read, placed, opening, read + opening, rest, kRuns);
  // The dialog's earlier way, for comparison: the whole picture decoded,
  // then viewed, made grey and placed three ways.
  const double whole = MedianMs(kRuns, [&] {
    RgbaImage picture = NativePictureDecoder().Decode(bytes);
    const RgbaImage view = FitForView(picture, 256);
    const PlacedLogos all(ToGrey(std::move(picture)));
  });
  const double decodeOnly = MedianMs(kRuns, [&] { NativePictureDecoder().Decode(bytes); });
  std::printf(
      "[ timing ] 12-megapixel JPEG, the whole picture decoded (%.1f ms), viewed, made "
      "grey and placed three ways: %.1f ms; medians over %d\n",
      decodeOnly, whole, kRuns);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: emblemix_decoder_wine_tests PROGRAM WORK_DIR\n");
    return 2;
  }
  const std::string pictures = std::string(argv[2]) + "/pictures";
  std::printf("[ RUN    ] decoder/picture table\n");
  const std::vector<std::string> failures =
      testing::CheckPictureTable(pictures, NativePictureDecoder());
  for (const std::string& failure : failures) std::printf("FAILED: %s\n", failure.c_str());
  std::printf("[ %s ] decoder/picture table\n", failures.empty() ? "    OK" : "FAILED");
  // The figures only when bench/wine_bench.sh asks for them.
  if (argc > 3 && std::string(argv[3]).rfind("timing/", 0) == 0) {
    PrintOpeningStages(pictures + "/photo-12mp.jpg");
  }
  std::printf("%d passed, %d failed\n", failures.empty() ? 1 : 0, failures.empty() ? 0 : 1);
  std::fflush(stdout);
  return failures.empty() ? 0 : 1;
}
