// Fuzzes text logos from a font file: the input is the file. A font is
// refused (TextLogoError NotAFont), or draws its text, or refuses it with a
// TextLogoError (NotAFont too, for a damaged glyph found when it is drawn);
// nothing else, and never a read outside the file.
// What it draws stays inside the frame and margin, at the sizes asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/picture/text_logo.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
constexpr int kSide = 128;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace emblemix;
  // A copy of its own: the font must not reach past these bytes.
  std::vector<std::uint8_t> bytes(data, data + size);
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
  std::optional<TextFont> font;
  try {
    font.emplace(std::move(bytes));
  } catch (const TextLogoError& e) {
    FUZZ_CHECK(e.problem() == TextProblem::NotAFont);
    return 0;
  }
  TextLogoOptions options;
  options.align = static_cast<TextAlign>(pick % 3);
  options.bold = (pick & 0x04) != 0;
  options.frame = pick >> 3 & 3;
  if (pick & 0x40) {
    options.sizes = {TEXT_MIN_SIZE + (pick & 0x1F)};
    // The first line's size alone: the second as large as fits the rest.
    if (pick & 0x80) options.sizes.push_back(std::nullopt);
  }
  try {
    const TextLogo logo = RenderTextLogo(*font, "HaН-В\nH a", options);
    const int inset = options.frame + options.margin;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const int edge = std::min({x, y, kSide - 1 - x, kSide - 1 - y});
        const bool black = (logo.dots[std::size_t(y) * 16 + std::size_t(x) / 8] >> (7 - x % 8)) & 1;
        if (edge < options.frame) FUZZ_CHECK(black);
        if (edge >= options.frame && edge < inset) FUZZ_CHECK(!black);
      }
    }
    FUZZ_CHECK(logo.sizes.size() == 2);
    for (std::size_t i = 0; i < logo.sizes.size(); ++i) {
      const int drawn = logo.sizes[i];
      FUZZ_CHECK(drawn >= TEXT_MIN_SIZE && drawn <= TEXT_MAX_SIZE);
      if (!options.sizes.empty() && options.sizes[i % options.sizes.size()]) {
        FUZZ_CHECK(drawn == *options.sizes[i % options.sizes.size()]);
      }
    }
  } catch (const TextLogoError& e) {
    FUZZ_CHECK(e.problem() != TextProblem::TooManyLines);
  }
  return 0;
}
