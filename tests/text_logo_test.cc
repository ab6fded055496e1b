// Text logos as a person checks them: the text stays inside the margin,
// lines are centred, and an OCR engine (tesseract, Debian's tesseract-ocr
// with tesseract-ocr-rus) reads the 4x preview of emblemix-cli text back as
// the typed text, over two fonts from Debian. Then the fonts made to hurt a
// renderer (tests/data/make_hostile_fonts.py, run before the tests): each
// is refused, by the engine and by emblemix-cli text and insert --text, or
// draws. What they cost in time and memory is shown by bench/run_bench.sh.
#include "engine/picture/text_logo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/cli_process.h"
#include "tests/support/expected_patch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_cases.h"
#include "tools/sample_files.h"

#ifndef EMBLEMIX_CLI
#error "EMBLEMIX_CLI must name the emblemix-cli executable"
#endif
#ifndef EMBLEMIX_HOSTILE_FONTS
#error "EMBLEMIX_HOSTILE_FONTS must name the folder that make_hostile_fonts.py fills"
#endif

namespace emblemix {
namespace {

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",                   // fonts-dejavu-core
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",  // fonts-liberation2
};

TextFont LoadFont(const std::string& path) { return TextFont(ReadFileBytes(path)); }

bool Black(const LogoSlotImage& dots, int x, int y) {
  return (dots[static_cast<std::size_t>(y) * 16 + x / 8] >> (7 - x % 8)) & 1;
}

// The ink of one band of rows that holds black dots, between blank rows.
struct Band {
  int top, bottom, left, right;  // inclusive
};

// The bands of black dots inside the square [inset, 127 - inset].
std::vector<Band> BandsOf(const LogoSlotImage& dots, int inset) {
  std::vector<Band> bands;
  bool inBand = false;
  for (int y = inset; y < 128 - inset; ++y) {
    int left = 128, right = -1;
    for (int x = inset; x < 128 - inset; ++x) {
      if (Black(dots, x, y)) left = std::min(left, x), right = std::max(right, x);
    }
    if (right < 0) {
      inBand = false;
      continue;
    }
    if (!inBand) bands.push_back({y, y, left, right});
    Band& band = bands.back();
    band.bottom = y;
    band.left = std::min(band.left, left);
    band.right = std::max(band.right, right);
    inBand = true;
  }
  return bands;
}

// Black dots outside the square [inset, 127 - inset] that are not frame.
int DotsOutside(const LogoSlotImage& dots, int inset, int frame) {
  int count = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const int edge = std::min({x, y, 127 - x, 127 - y});
      if (edge >= frame && edge < inset) count += Black(dots, x, y);
      if (edge < frame) count += !Black(dots, x, y);  // a frame dot missing
    }
  }
  return count;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What tesseract reads in a picture: its lines trimmed, blank ones left out.
std::string Ocr(const std::string& png, const testing::TempDir& dir) {
  const std::string base = dir / "ocr";
  if (RunShell("tesseract '" + png + "' '" + base + "' -l rus --psm 6 >/dev/null 2>&1") != 0) {
    return "(tesseract failed)";
  }
  std::istringstream text(Slurp(base + ".txt"));
  std::string read, line;
  while (std::getline(text, line)) {
    const auto first = line.find_first_not_of(" \t\f");
    if (first == std::string::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\f") - first + 1);
    read += (read.empty() ? "" : "\n") + line;
  }
  return read;
}

struct TextCase {
  const char* typed;     // as given on the command line
  const char* expected;  // the lines, as read back
  int lines;
  bool shrinks = false;  // smaller than a short name
};

const TextCase kTexts[] = {
    {"Весна", "Весна", 1},
    {"Молоко\\nи сыр", "Молоко\nи сыр", 2},
    {"Кафе «Уют»", "Кафе «Уют»", 1},
    {"Тел. 123-45-67", "Тел. 123-45-67", 1},
    // Small: thin strokes (the hyphens) keep their dots.
    {"Пекарня на Садовой\\nтел. 123-45-23", "Пекарня на Садовой\nтел. 123-45-23", 2},
    {"Мясо\nРыба\nОвощи\n24 часа", "Мясо\nРыба\nОвощи\n24 часа", 4},
    // Long enough that it must shrink to fit across.
    {"Пекарня на Садовой", "Пекарня на Садовой", 1, true},
};

TEST(TextLogo, FitsTheMarginCentresEachLineAndReadsBack) {
  testing::TempDir dir;
  for (const char* fontPath : kFonts) {
    const TextFont font = LoadFont(fontPath);
    const int shortSize = RenderTextLogo(font, "Весна", {}).sizes.at(0);
    for (const TextCase& c : kTexts) {
      SCOPED_TRACE(std::string(fontPath) + ": " + c.expected);
      const TextLogo logo = RenderTextLogo(font, c.typed, {});
      EXPECT_EQ(DotsOutside(logo.dots, 4, 0), 0);
      const auto bands = BandsOf(logo.dots, 4);
      ASSERT_EQ(bands.size(), static_cast<std::size_t>(c.lines));
      int wide = 0;
      for (const Band& band : bands) {
        EXPECT_LE(std::abs((band.left - 4) - (123 - band.right)), 1)
            << "rows " << band.top << " to " << band.bottom;
        wide = std::max(wide, band.right - band.left + 1);
      }
      // The size is the largest that fits: the text reaches at least 100 of
      // the box's 120 dots across or down (one size more adds 1/8 at most).
      EXPECT_TRUE(wide >= 100 || bands.back().bottom - bands.front().top + 1 >= 100)
          << "width " << wide;
      if (c.shrinks) {
        EXPECT_LT(logo.sizes.at(0), shortSize);
      }
      EXPECT_THAT(logo.sizes, ::testing::Each(logo.sizes.at(0)));  // one size for all

      // emblemix-cli draws the same dots, and its preview reads back.
      const std::string bmp = dir / "text.bmp", png = dir / "text.png";
      ASSERT_EQ(RunShell(std::string("'") + EMBLEMIX_CLI + "' text '" + c.typed + "' '" + bmp +
                         "' --font '" + fontPath + "' --preview '" + png + "'"),
                0);
      EXPECT_EQ(ReadFileBytes(bmp),
                MakeLogoBmp([&](int x, int y) { return Black(logo.dots, x, y); }));
      EXPECT_EQ(Ocr(png, dir), c.expected);
    }
  }
}

// The kept dots (tests/support/text_cases.h), which the Windows program
// must draw too.
TEST(TextLogo, DrawsTheKeptDots) {
  testing::TempDir dir;
  for (const testing::TextLogoCase& c : testing::TextLogoCases()) {
    std::string command = std::string("'") + EMBLEMIX_CLI + "' text '" + c.text + "' '" +
                          dir / "out.bmp" + "' --font '" + c.font + "'";
    for (const std::string& option : c.options) command += " " + option;
    ASSERT_EQ(RunShell(command), 0) << c.name;
    EXPECT_EQ(ReadFileBytes(dir / "out.bmp"),
              ReadFileBytes(std::string(EMBLEMIX_TEST_DATA) + "/text/" + c.name + ".bmp"))
        << c.name;
  }
}

TEST(TextLogo, AlignsFramesAndBolds) {
  const TextFont font = LoadFont(kFonts[0]);
  const char* const text = "Молоко\nи сыр";
  for (int frame = 1; frame <= 4; ++frame) {
    TextLogoOptions options;
    options.frame = frame;
    for (const auto align : {TextAlign::Left, TextAlign::Right}) {
      options.align = align;
      const TextLogo logo = RenderTextLogo(font, text, options);
      const int inset = frame + 4;
      EXPECT_EQ(DotsOutside(logo.dots, inset, frame), 0) << "frame " << frame;
      const auto bands = BandsOf(logo.dots, inset);
      ASSERT_EQ(bands.size(), 2u);
      for (const Band& band : bands) {
        EXPECT_EQ(align == TextAlign::Left ? band.left : band.right,
                  align == TextAlign::Left ? inset : 127 - inset)
            << "frame " << frame;
      }
    }
  }

  // Bold at one size: every dot of the regular text, and more.
  TextLogoOptions options;
  options.sizes = {20};
  const TextLogo regular = RenderTextLogo(font, text, options);
  options.bold = true;
  const TextLogo bold = RenderTextLogo(font, text, options);
  int regularDots = 0, boldDots = 0, lost = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      regularDots += Black(regular.dots, x, y);
      boldDots += Black(bold.dots, x, y);
      lost += Black(regular.dots, x, y) && !Black(bold.dots, x, y);
    }
  }
  EXPECT_EQ(regular.sizes, std::vector<int>({20, 20}));
  EXPECT_EQ(lost, 0);
  EXPECT_GT(boldDots, regularDots * 5 / 4);
}

// Sizes given line by line: the capitals of each line (flat, without
// descenders) are as many dots high as its size, and the lines without one
// share the largest size that fits what is left: one more does not fit.
TEST(TextLogo, GivesEachLineItsOwnSize) {
  const TextFont font = LoadFont(kFonts[0]);
  using Sizes = std::vector<std::optional<int>>;
  const struct {
    const char* text;
    Sizes sizes;
  } cases[] = {
      {"ТИП\nНЕТ", {40, std::nullopt}},
      {"ТИП\nНЕТ", {12, std::nullopt}},  // a small line above a large one
      {"ТИП\nНЕТ\nТЕНТ", {std::nullopt, 20, std::nullopt}},
      {"НЕТ\nТИП\nТЕНТ", {30, 16, 24}},
      {"НЕТ\nТИП", {24}},  // one for every line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextLogoOptions options;
    options.sizes = c.sizes;
    const TextLogo logo = RenderTextLogo(font, c.text, options);
    const std::size_t lines = TextLines(c.text).size();
    ASSERT_EQ(logo.sizes.size(), lines);
    EXPECT_EQ(DotsOutside(logo.dots, 4, 0), 0);
    const auto bands = BandsOf(logo.dots, 4);
    ASSERT_EQ(bands.size(), lines);
    std::optional<int> shared;
    for (std::size_t i = 0; i < lines; ++i) {
      const std::optional<int> asked = c.sizes.size() == 1 ? c.sizes[0] : c.sizes[i];
      if (!asked && !shared) shared = logo.sizes[i];
      EXPECT_EQ(logo.sizes[i], asked ? *asked : *shared) << "line " << i + 1;
      EXPECT_EQ(bands[i].bottom - bands[i].top + 1, logo.sizes[i]) << "line " << i + 1;
    }
    if (shared) {
      for (auto& size : options.sizes) size = size.value_or(*shared + 1);
      EXPECT_THAT([&] { RenderTextLogo(font, c.text, options); },
                  ::testing::Throws<TextLogoError>(
                      ::testing::Property(&TextLogoError::problem, TextProblem::DoesNotFit)));
    }
  }

  // emblemix-cli --size takes them separated by commas.
  testing::TempDir dir;
  TextLogoOptions options;
  options.sizes = {40, std::nullopt};
  const TextLogo logo = RenderTextLogo(font, "ТИП\nНЕТ", options);
  const std::string bmp = dir / "text.bmp";
  ASSERT_EQ(RunShell(std::string("'") + EMBLEMIX_CLI + "' text 'ТИП\\nНЕТ' '" + bmp + "' --font '" +
                     kFonts[0] + "' --size 40,auto"),
            0);
  EXPECT_EQ(ReadFileBytes(bmp), MakeLogoBmp([&](int x, int y) { return Black(logo.dots, x, y); }));

  // Two sizes, neither one nor one for each line, are the caller's mistake.
  EXPECT_THROW(RenderTextLogo(font, "ТИП", options), std::invalid_argument);
}

TEST(TextLogo, SplitsLines) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Весна", {"Весна"}},           {"a\\nb", {"a", "b"}},
      {"a\nb\r\nc", {"a", "b", "c"}}, {"\n \\na\n\nb\n\n", {"a", "", "b"}},
      {"a\\b\\", {"a\\b\\"}},         {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TextLines(c.text), c.lines) << c.text;
}

// The offset of a table of a font file (0 when it has none) and where its
// tag is written.
struct TableAt {
  std::size_t tag = 0, offset = 0;
};
TableAt FindTable(const Bytes& font, const char* tag) {
  const auto u16 = [&](std::size_t at) { return std::size_t{font[at]} << 8 | font[at + 1]; };
  for (std::size_t i = 0, entry = 12; i < u16(4); ++i, entry += 16) {
    if (std::equal(tag, tag + 4, font.begin() + static_cast<std::ptrdiff_t>(entry))) {
      return {entry, u16(entry + 8) << 16 | u16(entry + 10)};
    }
  }
  return {};
}

TEST(TextLogo, RefusesWhatItCannotDraw) {
  const Bytes dejavu = ReadFileBytes(kFonts[0]);
  Bytes farTable = dejavu;
  farTable[12 + 8] = 0x7F;  // the first table's offset far past the end
  // The fuzz seed, a small font of ours: H, a, hyphen, Н (H by reference)
  // and В (H and a).
  const Bytes seed = ReadFileBytes(std::string(EMBLEMIX_FUZZ_CORPUS) + "/text_logo/seed.ttf");
  Bytes cff = seed;  // outlines in a CFF table instead of glyf
  std::copy_n("CFF ", 4, cff.begin() + static_cast<std::ptrdiff_t>(FindTable(cff, "glyf").tag));
  const struct {
    const char* name;
    Bytes bytes;
  } notFonts[] = {
      {"empty", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
      {"a logo picture", MakeLogoBmp([](int x, int) { return x < 64; })},
      {"cut short", Bytes(dejavu.begin(), dejavu.begin() + 1000)},
      {"a table past the end", farTable},
      {"CFF outlines", cff},
  };
  for (const auto& c : notFonts) {
    EXPECT_THAT([&] { TextFont font(c.bytes); },
                ::testing::Throws<TextLogoError>(
                    ::testing::Property(&TextLogoError::problem, TextProblem::NotAFont)))
        << c.name;
  }

  // Damaged composite glyphs of the seed: Н (glyph 5, H by reference) and
  // В (glyph 6, rewritten as one component of its own). Each is refused
  // when it is drawn; the rest of the font still draws.
  const auto glyphAt = [&](std::size_t glyph) {  // the seed has short offsets
    const std::size_t loca = FindTable(seed, "loca").offset + 2 * glyph;
    return FindTable(seed, "glyf").offset + 2 * (std::size_t{seed[loca]} << 8 | seed[loca + 1]);
  };
  const struct {
    const char* name;
    std::size_t glyph;
    std::vector<std::uint8_t> components;  // written after the glyph's header
    const char* text;
    bool drawn;
  } composites[] = {
      {"a glyph the font lacks", 5, {0x01, 0x06, 0x01, 0x02, 0, 0}, "HН", false},
      // stb_truetype multiplies a component's points by its scale twice:
      // H's by 4, with the offset by 2, in Н's place (nested, as given).
      {"scaled within the range", 6, {0x00, 0x0B, 0, 5, 0x1F, 0x40, 0, 0, 0x7F, 0xFF}, "HВ", true},
      {"scaled past the range", 6, {0x00, 0x0B, 0, 5, 0x4E, 0x20, 0, 0, 0x7F, 0xFF}, "HВ", false},
      {"scaled past it downwards",
       6,
       {0x00, 0x0B, 0, 2, 0, 0, 0xB1, 0xE0, 0x80, 0x00},
       "HВ",
       false},
      // x' = x + 2y + 31000 passes 32767 at H's top.
      {"a 2 x 2 matrix past the range",
       6,
       {0x00, 0x83, 0, 2, 0x79, 0x18, 0, 0, 0x40, 0, 0, 0, 0x7F, 0xFF, 0x40, 0},
       "HВ",
       false},
  };
  for (const auto& c : composites) {
    Bytes damaged = seed;
    std::copy(c.components.begin(), c.components.end(),
              damaged.begin() + static_cast<std::ptrdiff_t>(glyphAt(c.glyph) + 10));
    const TextFont font(damaged);
    EXPECT_GT(RenderTextLogo(font, "Ha-H", {}).sizes.at(0), 0) << c.name;
    if (c.drawn) {
      EXPECT_GT(RenderTextLogo(font, c.text, {}).sizes.at(0), 0) << c.name;
    } else {
      EXPECT_THAT([&] { RenderTextLogo(font, c.text, {}); },
                  ::testing::Throws<TextLogoError>(
                      ::testing::Property(&TextLogoError::problem, TextProblem::NotAFont)))
          << c.name;
    }
  }

  const TextFont font(dejavu);
  TextLogoOptions huge;
  huge.sizes = {100};
  TextLogoOptions hugeFirst;
  hugeFirst.sizes = {100, std::nullopt};
  const struct {
    const char* text;
    TextLogoOptions options;
    TextProblem problem;
  } cases[] = {
      {"Торговый дом Северное сияние и партнёры", {}, TextProblem::DoesNotFit},
      {"Весна", huge, TextProblem::DoesNotFit},
      {"Весна\nЛето", hugeFirst, TextProblem::DoesNotFit},
      {"1\n2\n3\n4\n5", {}, TextProblem::TooManyLines},
      {" \n\t", {}, TextProblem::NoText},
      {"Весна \xEE\x80\x80", {}, TextProblem::MissingGlyphs},  // U+E000, private use
  };
  for (const auto& c : cases) {
    EXPECT_THAT(
        [&] { RenderTextLogo(font, c.text, c.options); },
        ::testing::Throws<TextLogoError>(::testing::Property(&TextLogoError::problem, c.problem)))
        << c.text;
  }
  // Each missing character is named once.
  EXPECT_THAT([&] { RenderTextLogo(font, "a\xEE\x80\x80\xEE\x80\x80", {}); },
              ::testing::Throws<TextLogoError>(
                  ::testing::Property(&TextLogoError::missing, "\xEE\x80\x80")));
}

// Each font maps H to a square and A to what its name says ("cap-": H
// too, so that reading the font refuses it).
TEST(TextLogo, RefusesHostileFontsInTimeAndDrawsTheirNeighbours) {
  const struct {
    const char* font;
    std::optional<TextProblem> refused;  // none: draws
    int as = 1;                          // the As after H in the text, as make_hostile_fonts.TEXTS
  } rows[] = {
      // Composite glyphs that expand to millions of points (k copies nested
      // 8 deep) or copy what they have so far 20,000 times.
      {"nested-8x7.ttf", TextProblem::NotAFont},
      {"cap-nested-8x7.ttf", TextProblem::NotAFont},
      {"nested-8x10.ttf", TextProblem::NotAFont},
      {"components-20000.ttf", TextProblem::NotAFont},
      {"cap-components-20000.ttf", TextProblem::NotAFont},
      // 20,000 components of nothing, each a step, in a text of 5,000.
      {"empty-components-20000.ttf", TextProblem::DoesNotFit, 5000},
      // Glyphs of few points that rasterising would cut into too many
      // (curves reaching far outside the bitmap), or 15 glyphs that cross
      // the bitmap with 16,380 lines each.
      {"far-curves-512.ttf", TextProblem::NotAFont},
      {"far-curves-128.ttf", TextProblem::DoesNotFit},
      {"zigzag-16380.ttf", TextProblem::DoesNotFit, 15},
      // Nested and composed deeper and wider than any real font: drawn.
      {"nested-4x3.ttf", std::nullopt},
      {"components-64.ttf", std::nullopt},
  };
  testing::TempDir dir;
  const std::string firmware = dir / "fw.dat", bmp = dir / "logo.bmp";
  const Bytes original = MakeSampleFirmware(24);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.font);
    const std::string path = std::string(EMBLEMIX_HOSTILE_FONTS) + "/" + row.font;
    const std::string text = "H" + std::string(static_cast<std::size_t>(row.as), 'A');
    std::optional<TextProblem> problem;
    try {
      RenderTextLogo(TextFont(ReadFileBytes(path)), text, {});
    } catch (const TextLogoError& e) {
      problem = e.problem();
    }
    EXPECT_EQ(problem, row.refused);

    const std::string refusal = !row.refused ? ""
                                : *row.refused == TextProblem::NotAFont
                                    ? "Файл шрифта не подходит\n"
                                    : "Текст не помещается в логотип\n";
    std::filesystem::remove(bmp);
    WriteFileBytes(firmware, original);
    const int code = row.refused ? 1 : 0;
    const stress::Finished drawn = stress::RunCli(
        stress::Launch({"text", text, bmp, "--font", path}), std::chrono::seconds(20));
    ASSERT_FALSE(drawn.timedOut) << "text did not end within 20 s";
    EXPECT_EQ(drawn.code, code);
    EXPECT_EQ(drawn.err, refusal);
    EXPECT_EQ(std::filesystem::exists(bmp), !row.refused);
    const stress::Finished insert =
        stress::RunCli(stress::Launch({"insert", firmware, "--text", text, "3", "--font", path}),
                       std::chrono::seconds(20));
    ASSERT_FALSE(insert.timedOut) << "insert --text did not end within 20 s";
    EXPECT_EQ(insert.code, code);
    EXPECT_EQ(insert.err, refusal);
    EXPECT_EQ(ReadFileBytes(firmware),
              row.refused ? original : testing::ExpectedPatch(original, ReadFileBytes(bmp), 3));
  }
}

}  // namespace
}  // namespace emblemix
