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

// The stages of opening the converter on a 12-megapixel JPEG, each the
// median of a few runs: the file read, the decoding, the source view, the
// grey levels and the three placements. The dialog's own figure (from the
// button to the open dialog) is in converter_wine_tests.cc.
void PrintOpeningStages(const std::string& path) {
  if (!std::ifstream(path)) {
    std::printf("[ timing ] %s is missing: no figures\n", path.c_str());
    return;
  }
  constexpr int kRuns = 5;
  const char* const names[] = {"read the file", "decode", "source view", "grey levels",
                               "place three ways"};
  std::vector<double> ms[5];
  std::uint32_t width = 0, height = 0;
  for (int run = 0; run < kRuns; ++run) {
    wt::Moment at[6];
    at[0] = wt::Now();
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    at[1] = wt::Now();
    RgbaImage picture = NativePictureDecoder().Decode(bytes);
    width = picture.width;
    height = picture.height;
    at[2] = wt::Now();
    const RgbaImage view = FitForView(picture, 256);
    at[3] = wt::Now();
    const GreyImage grey = ToGrey(std::move(picture));
    at[4] = wt::Now();
    const PlacedLogos placed(grey);
    at[5] = wt::Now();
    for (int stage = 0; stage < 5; ++stage)
      ms[stage].push_back(wt::MsBetween(at[stage], at[stage + 1]));
  }
  double total = 0;
  for (int stage = 0; stage < 5; ++stage) {
    std::sort(ms[stage].begin(), ms[stage].end());
    const double median = ms[stage][kRuns / 2];
    total += median;
    std::printf("[ timing ] 12-megapixel JPEG (%u x %u), %s: median %.1f ms over %d\n", width,
                height, names[stage], median, kRuns);
  }
  std::printf("[ timing ] 12-megapixel JPEG, all stages: %.1f ms (the dialog's goal < 1000 ms)\n",
              total);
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
