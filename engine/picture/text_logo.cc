// Text logos: the font check, the lines, the choice of size and the dots.
#include "engine/picture/text_logo.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <utility>

#include "base/utf.h"
#include "engine/picture/byte_reader.h"
#include "engine/picture/logo_conversion.h"

namespace emblemix {

namespace {

const char* WhatOf(TextProblem problem) {
  switch (problem) {
    case TextProblem::NotAFont:
      return "not a font";
    case TextProblem::MissingGlyphs:
      return "the font lacks characters";
    case TextProblem::DoesNotFit:
      return "the text does not fit";
    case TextProblem::NoText:
      return "no text";
    case TextProblem::TooManyLines:
      return "too many lines";
  }
  return "";
}

// Big-endian fields of a font file, bounds checked: a field past the end
// reads as a file that is not a font.
class FontBytes {
 public:
  explicit FontBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t U16(std::uint64_t at) const {
    Need(at, 2);
    return DecodeBe16(bytes_.data() + static_cast<std::size_t>(at));  // within the bytes
  }
  std::uint32_t U8(std::uint64_t at) const {
    Need(at, 1);
    return bytes_[static_cast<std::size_t>(at)];
  }
  std::uint32_t U32(std::uint64_t at) const { return U16(at) << 16 | U16(at + 2); }
  void Need(std::uint64_t at, std::uint64_t length) const {
    if (at > bytes_.size() || length > bytes_.size() - at)
      throw TextLogoError(TextProblem::NotAFont);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

constexpr std::uint32_t Tag(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

struct Table {
  std::uint64_t offset = 0, length = 0;
};

// Where the tables stb_truetype reads without checking them lie.
struct FontLayout {
  std::uint32_t start = 0;  // the first font of a collection
  std::uint32_t glyphs = 0;
  bool longOffsets = false;
  Table loca, glyf, kern;
};

// Checks what stb_truetype reads without checking it: the table directory,
// the tables it needs, and the metrics and glyph offsets within their
// tables. Raises TextLogoError(NotAFont).
FontLayout CheckFontTables(const FontBytes& font) {
  FontLayout layout;
  if (font.U32(0) == Tag("ttcf")) layout.start = font.U32(12);
  const std::uint32_t version = font.U32(layout.start);
  if (version != 0x00010000 && version != Tag("true") && version != Tag("OTTO")) {
    throw TextLogoError(TextProblem::NotAFont);
  }
  std::map<std::uint32_t, Table> tables;
  const std::uint32_t count = font.U16(layout.start + 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = layout.start + 12ull + 16ull * i;
    const Table table{font.U32(entry + 8), font.U32(entry + 12)};
    font.Need(table.offset, table.length);
    tables.emplace(font.U32(entry), table);  // the first of a tag, as stb_truetype takes it
  }
  const auto table = [&](const char(&name)[5], std::uint64_t least) {
    const auto found = tables.find(Tag(name));
    if (found == tables.end() || found->second.length < least) {
      throw TextLogoError(TextProblem::NotAFont);
    }
    return found->second;
  };
  const Table head = table("head", 54), hhea = table("hhea", 36), maxp = table("maxp", 6);
  const Table cmap = table("cmap", 4);
  table("cmap", 4 + 8ull * font.U16(cmap.offset + 2));  // its directory of subtables
  layout.glyphs = font.U16(maxp.offset + 4);
  const std::uint32_t longMetrics = font.U16(hhea.offset + 34);
  if (longMetrics == 0 || longMetrics > layout.glyphs) throw TextLogoError(TextProblem::NotAFont);
  table("hmtx", 4ull * longMetrics + 2ull * (layout.glyphs - longMetrics));
  if (tables.count(Tag("kern")) != 0) layout.kern = tables[Tag("kern")];
  // TrueType outlines only: stb_truetype reads CFF outlines as if the
  // table were 512 MiB long.
  if (tables.count(Tag("glyf")) == 0) throw TextLogoError(TextProblem::NotAFont);

  layout.longOffsets = font.U16(head.offset + 50) != 0;
  layout.loca = table("loca", (layout.glyphs + 1ull) * (layout.longOffsets ? 4 : 2));
  layout.glyf = table("glyf", 0);
  std::uint64_t previous = 0;
  for (std::uint32_t g = 0; g <= layout.glyphs; ++g) {
    const std::uint64_t at = layout.longOffsets ? font.U32(layout.loca.offset + 4ull * g)
                                                : 2ull * font.U16(layout.loca.offset + 2ull * g);
    if (at < previous || at > layout.glyf.length) throw TextLogoError(TextProblem::NotAFont);
    previous = at;
  }
  return layout;
}

// Checks the character map stb_truetype chose (at `map`): its header and
// the arrays its lookup reads lie within it. Raises TextLogoError(NotAFont).
void CheckCharacterMap(const FontBytes& font, std::uint64_t map) {
  const std::uint32_t format = font.U16(map);
  const auto notAFont = [] { throw TextLogoError(TextProblem::NotAFont); };
  if (format == 0) {
    font.Need(map, std::max<std::uint64_t>(6, font.U16(map + 2)));  // as long as it says
  } else if (format == 6) {
    font.Need(map, 10 + 2ull * font.U16(map + 8));
  } else if (format == 12 || format == 13) {
    font.Need(map, 16 + 12ull * font.U32(map + 12));
  } else if (format == 4) {
    const std::uint32_t segCountX2 = font.U16(map + 6), segCount = segCountX2 / 2;
    if (segCount == 0 || segCountX2 % 2 != 0) notAFont();
    // The binary search stb_truetype runs takes these three as they are.
    std::uint32_t searchRange = 2;
    while (searchRange * 2 <= segCountX2) searchRange *= 2;
    std::uint32_t entrySelector = 0;
    while ((2u << entrySelector) < searchRange) ++entrySelector;
    if (font.U16(map + 8) != searchRange || font.U16(map + 10) != entrySelector ||
        font.U16(map + 12) != segCountX2 - searchRange) {
      notAFont();
    }
    const std::uint64_t ends = map + 14, starts = ends + segCountX2 + 2,
                        rangeOffsets = starts + 2ull * segCountX2;
    font.Need(ends, 4ull * segCountX2 + 2);
    for (std::uint32_t i = 0; i < segCount; ++i) {
      const std::uint32_t end = font.U16(ends + 2ull * i), first = font.U16(starts + 2ull * i);
      const std::uint32_t rangeOffset = font.U16(rangeOffsets + 2ull * i);
      if (first > end) notAFont();
      if (rangeOffset != 0)
        font.Need(rangeOffsets + 2ull * i + rangeOffset, 2ull * (end - first + 1));
    }
  } else {
    notAFont();  // formats stb_truetype does not look up
  }
}

// Checks that stb_truetype can place the points of `glyph` (checked) as a
// component with the transform `matrix` (a, b, c, d, dx, dy): it turns each
// point and control point into a short after the transform, which is
// undefined outside their range. The points are the ones stb_truetype
// yields, computed as it computes them. Raises TextLogoError(NotAFont).
void CheckComponentPoints(const stbtt_fontinfo& info, std::uint32_t glyph,
                          const float (&matrix)[6]) {
  stbtt_vertex* points = nullptr;
  const int count = stbtt_GetGlyphShape(&info, static_cast<int>(glyph), &points);
  const auto release = [&info](stbtt_vertex* p) { stbtt_FreeShape(&info, p); };
  const std::unique_ptr<stbtt_vertex, decltype(release)> owned(points, release);
  // The same float operations in the same order (this file is built with
  // stb_truetype's float options), so the same roundings: its matrix, and
  // the lengths of its columns, which it multiplies by once more.
  const auto length = [](float a, float b) { return static_cast<float>(std::sqrt(a * a + b * b)); };
  const float m = length(matrix[0], matrix[1]), n = length(matrix[2], matrix[3]);
  const auto fits = [](float v) { return v > -32769.0f && v < 32768.0f; };  // after truncation
  for (int i = 0; i < count; ++i) {
    const stbtt_vertex& v = points[i];
    for (const auto& [x, y] : {std::pair{v.x, v.y}, std::pair{v.cx, v.cy}}) {
      if (!fits(m * (matrix[0] * x + matrix[2] * y + matrix[4])) ||
          !fits(n * (matrix[1] * x + matrix[3] * y + matrix[5]))) {
        throw TextLogoError(TextProblem::NotAFont);
      }
    }
  }
}

// What stb_truetype's expansion of a glyph into its outline costs, as its
// code does it: the vertices it yields (a simple glyph's at most its points
// and two for each contour, a composite glyph's those of its components,
// nesting multiplied), and the vertices it writes on the way (a composite
// glyph copies the vertices it has so far for each component it adds).
// A font of nested composites would otherwise expand to billions: 8 levels
// of 7 copies of a square took 100 s and 1.2 GB to draw. The largest glyph
// of DejaVu, Liberation and the other fonts of a Debian desktop yields 1,055
// vertices and writes as many; the limits leave a wide margin.
struct GlyphCost {
  std::uint64_t vertices = 0, written = 0;
  int height = 0;  // levels of components below the glyph
};
constexpr std::uint64_t kGlyphVertexLimit = 1u << 14;
constexpr std::uint64_t kGlyphWrittenLimit = 1u << 17;
// And what a text's glyphs write in all: 4 lines of the costliest glyph of
// those fonts that fit the logo write 75,816.
constexpr std::uint64_t kTextWrittenLimit = 1u << 18;
// The glyphs checked in one reading or drawing, each once.
using CheckedGlyphs = std::map<std::uint32_t, GlyphCost>;

// Checks the outline of one glyph as stb_truetype reads it: a simple
// glyph's points, flags and coordinates, a composite glyph's components
// (xy offsets only) and theirs, at most kComponentDepth deep, all within
// the glyph's own bytes, what its expansion costs (GlyphCost), within the
// limits before stb_truetype expands it, and the points of each component,
// transformed, within the range stb_truetype keeps them in. Returns the
// cost, kept in `checked`. Raises TextLogoError(NotAFont).
constexpr int kComponentDepth = 8;
GlyphCost CheckGlyph(const FontBytes& font, const FontLayout& layout, const stbtt_fontinfo& info,
                     std::uint32_t glyph, int depth, CheckedGlyphs& checked) {
  const auto notAFont = [] { throw TextLogoError(TextProblem::NotAFont); };
  if (glyph >= layout.glyphs || depth > kComponentDepth) notAFont();
  if (const auto known = checked.find(glyph); known != checked.end()) {
    if (depth + known->second.height > kComponentDepth) notAFont();
    return known->second;
  }
  GlyphCost cost;
  const auto offset = [&](std::uint32_t g) -> std::uint64_t {
    return layout.longOffsets ? font.U32(layout.loca.offset + 4ull * g)
                              : 2ull * font.U16(layout.loca.offset + 2ull * g);
  };
  const std::uint64_t start = layout.glyf.offset + offset(glyph);
  const std::uint64_t end = layout.glyf.offset + offset(glyph + 1);
  if (start == end) return checked[glyph] = cost;  // no outline
  const auto need = [&](std::uint64_t at, std::uint64_t length) {
    if (at > end || length > end - at) notAFont();
  };
  need(start, 10);
  const auto contours = static_cast<std::int16_t>(font.U16(start));
  if (contours > 0) {
    const std::uint64_t endPoints = start + 10;
    need(endPoints, 2ull * contours + 2);
    std::uint32_t points = 0, lastContourStart = 0;
    for (int i = 0; i < contours; ++i) {
      const std::uint32_t last = font.U16(endPoints + 2ull * i) + 1;
      if (last <= points) notAFont();  // contours end in order
      lastContourStart = points;
      points = last;
    }
    cost.vertices = cost.written = points + 2ull * contours;
    if (cost.vertices > kGlyphVertexLimit) notAFont();
    std::uint64_t at = endPoints + 2ull * contours;
    at += 2 + font.U16(at);  // the instructions
    std::uint64_t xBytes = 0, yBytes = 0;
    for (std::uint32_t i = 0; i < points;) {
      need(at, 1);
      const std::uint32_t flags = font.U8(at);
      ++at;
      std::uint32_t repeat = 1;
      if (flags & 8) {
        need(at, 1);
        repeat += font.U8(at);
        ++at;
      }
      repeat = std::min(repeat, points - i);
      // stb_truetype reads one point past a contour that starts off the
      // curve: past its array when that contour is the last point alone.
      if (i + repeat == points && lastContourStart == points - 1 && (flags & 1) == 0) notAFont();
      xBytes += repeat * ((flags & 2) ? 1u : (flags & 16) ? 0u : 2u);
      yBytes += repeat * ((flags & 4) ? 1u : (flags & 32) ? 0u : 2u);
      i += repeat;
    }
    need(at, xBytes + yBytes);
  } else if (contours < 0) {
    std::uint64_t at = start + 10;
    for (bool more = true; more;) {
      need(at, 4);
      const std::uint32_t flags = font.U16(at);
      if ((flags & 2) == 0) notAFont();  // components placed by matching points
      const std::uint32_t component = font.U16(at + 2);
      const GlyphCost part = CheckGlyph(font, layout, info, component, depth + 1, checked);
      // Its vertices are written as it expands, transformed, then copied
      // after the ones so far, which are copied too; a component of no
      // vertices still costs a step.
      cost.written += 1 + part.written + 2 * part.vertices + cost.vertices;
      cost.vertices += part.vertices;
      cost.height = std::max(cost.height, part.height + 1);
      if (cost.vertices > kGlyphVertexLimit || cost.written > kGlyphWrittenLimit) notAFont();
      // The transform as stb_truetype reads it: offsets, then a scale, an x
      // and a y scale or a 2 x 2 matrix (2.14 fixed point).
      const std::uint64_t fields = at + 4;
      at = fields + ((flags & 1) ? 4 : 2);
      const std::uint32_t transform = (flags & 8) ? 1 : (flags & 0x40) ? 2 : (flags & 0x80) ? 4 : 0;
      need(fields, at - fields + 2ull * transform);
      const auto offsetAt = [&](int i) {
        return (flags & 1) ? static_cast<float>(static_cast<std::int16_t>(font.U16(fields + 2 * i)))
                           : static_cast<float>(static_cast<std::int8_t>(font.U8(fields + i)));
      };
      const auto fixed = [&](std::uint32_t i) {
        return static_cast<float>(static_cast<std::int16_t>(font.U16(at + 2ull * i))) / 16384.0f;
      };
      float matrix[6] = {1, 0, 0, 1, offsetAt(0), offsetAt(1)};
      if (transform == 1) {
        matrix[0] = matrix[3] = fixed(0);
      } else if (transform == 2) {
        matrix[0] = fixed(0), matrix[3] = fixed(1);
      } else if (transform == 4) {
        for (std::uint32_t i = 0; i < 4; ++i) matrix[i] = fixed(i);
      }
      at += 2ull * transform;
      CheckComponentPoints(info, component, matrix);
      more = (flags & 0x20) != 0;
    }
  }
  return checked[glyph] = cost;
}

constexpr int kHalfCovered = 128;  // of stb_truetype's 0 to 255
// A line whose glyph boxes reach further than this, in dots, cannot fit the
// logo: a sound font's glyph box hugs its ink. Such a line is measured but
// not drawn, as a damaged font can declare boxes of millions of dots (one
// took seconds to draw at each size tried).
constexpr int kLineReach = 8 * 128;

// One line's dots, trimmed to its ink; left and top are the offsets of the
// first column and row from the pen's start on the baseline.
struct LineDots {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> dots;  // 1 black, rows top first
};

}  // namespace

struct TextFont::Parsed {
  std::vector<std::uint8_t> bytes;
  FontLayout layout;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, gap = 0;  // font units, descent below 0
  int lineSpacing = 0;                   // ascent - descent + line gap
  int capHeight = 0;                     // font units
};

TextLogoError::TextLogoError(TextProblem problem, std::string missing)
    : std::runtime_error(WhatOf(problem)), problem_(problem), missing_(std::move(missing)) {}

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r' || (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n')) {
      if (c == '\\') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  const auto blank = [](const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
  };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  const auto first = std::find_if_not(lines.begin(), lines.end(), blank);
  lines.erase(lines.begin(), first);
  return lines;
}

TextFont::TextFont(std::vector<std::uint8_t> bytes) : parsed_(std::make_unique<Parsed>()) {
  parsed_->bytes = std::move(bytes);
  const auto& data = parsed_->bytes;
  if (data.size() > TEXT_FONT_FILE_LIMIT) throw TextLogoError(TextProblem::NotAFont);
  const FontBytes font(data);
  const FontLayout& layout = parsed_->layout = CheckFontTables(font);
  stbtt_fontinfo& info = parsed_->info;
  if (!stbtt_InitFont(&info, data.data(), static_cast<int>(layout.start)) || info.numGlyphs <= 0 ||
      static_cast<std::uint32_t>(info.numGlyphs) != layout.glyphs || info.glyf == 0) {
    throw TextLogoError(TextProblem::NotAFont);
  }
  CheckCharacterMap(font, static_cast<std::uint32_t>(info.index_map));
  // Kerning from the kern table's pairs, checked; the positioning table
  // (GPOS) is not read.
  info.gpos = 0;
  if (layout.kern.length < 4 ||
      (font.U16(layout.kern.offset + 2) >= 1 &&
       (layout.kern.length < 18 ||
        layout.kern.length - 18 < 6ull * font.U16(layout.kern.offset + 10)))) {
    info.kern = 0;
  }
  stbtt_GetFontVMetrics(&info, &parsed_->ascent, &parsed_->descent, &parsed_->gap);
  parsed_->lineSpacing = parsed_->ascent - parsed_->descent + parsed_->gap;
  parsed_->capHeight = parsed_->ascent;
  CheckedGlyphs checked;
  for (const int capital : {0x0048, 0x041D}) {
    const int glyph = stbtt_FindGlyphIndex(&info, capital);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (glyph > 0 && glyph < info.numGlyphs &&
        (CheckGlyph(font, layout, info, glyph, 0, checked), true) &&
        stbtt_GetGlyphBox(&info, glyph, &x0, &y0, &x1, &y1) && y1 > 0) {
      parsed_->capHeight = y1;
      break;
    }
  }
  if (parsed_->lineSpacing <= 0 || parsed_->capHeight <= 0) {
    throw TextLogoError(TextProblem::NotAFont);
  }
}

TextFont::~TextFont() = default;
TextFont::TextFont(TextFont&&) noexcept = default;
TextFont& TextFont::operator=(TextFont&&) noexcept = default;

namespace {

// Dropout control, as 1-bit font rasterisers do: a stroke thinner than a
// dot that falls across two dots covers neither by half and would vanish.
// Along each column and each row, a run of covered dots none of which is
// black, whose coverage adds up to at least half a dot, gets its most
// covered dot black (the first of equals).
void KeepThinStrokes(const std::vector<std::uint16_t>& coverage, std::vector<std::uint8_t>& dots,
                     int width, int height) {
  const std::vector<std::uint8_t> black = dots;  // runs are judged on the plain threshold
  const auto scan = [&](int lines, int length, auto index) {
    for (int line = 0; line < lines; ++line) {
      for (int at = 0; at < length;) {
        if (coverage[index(line, at)] == 0) {
          ++at;
          continue;
        }
        int sum = 0, most = at;
        bool anyBlack = false;
        for (; at < length && coverage[index(line, at)] != 0; ++at) {
          const std::size_t i = index(line, at);
          sum += coverage[i];
          anyBlack = anyBlack || black[i] != 0;
          if (coverage[i] > coverage[index(line, most)]) most = at;
        }
        if (!anyBlack && sum >= kHalfCovered) dots[index(line, most)] = 1;
      }
    }
  };
  scan(width, height, [&](int x, int y) { return static_cast<std::size_t>(y) * width + x; });
  scan(height, width, [&](int y, int x) { return static_cast<std::size_t>(y) * width + x; });
}

// What rasterising a glyph costs, counted before stb_truetype does it: the
// points it cuts the outline into (a curve into halves, and those into
// halves, until each is within its flatness of the curve, as its code
// does), and for each line and curve the rows of the bitmap it crosses and
// the columns it spans; one that reaches outside the bitmap's columns, or
// above its first row, costs every column of each row and each point
// (stb_truetype clips it column by column). A glyph's curves can reach far
// outside the box it declares: one of 128 curves reaching 32,000 units out
// of a box of 10 took 13 s to draw, one of 512 of them 50 s and 131 MB.
constexpr float kFlatness = 0.35f;  // in dots, as stb_truetype's bitmaps take it
constexpr std::uint64_t kGlyphPointLimit = 1u << 19;
// The drawing of a text at every size tried: 4 lines of the costliest
// glyph of those fonts that fit the logo cost 640,000, a usual text of
// DejaVu Sans or Liberation Sans under 300,000.
constexpr std::uint64_t kTextDrawLimit = 1u << 25;
std::uint64_t RasterCost(const stbtt_vertex* vertices, int count, float scale, float shift,
                         int left, int top, int width, int height) {
  const float flatness = kFlatness / scale, limit = flatness * flatness;
  const auto fromLeft = static_cast<float>(left), fromTop = static_cast<float>(top);
  const auto columns = static_cast<float>(width), lastRow = static_cast<float>(height);
  std::uint64_t points = 0, cost = static_cast<std::uint64_t>(width) * height;
  float x = 0, y = 0;
  for (int i = 0; i < count; ++i) {
    const stbtt_vertex& v = vertices[i];
    const float toX = v.x, toY = v.y;
    std::uint64_t cut = 1;
    float x0 = std::min(x, toX), x1 = std::max(x, toX), y0 = std::min(y, toY),
          y1 = std::max(y, toY);
    if (v.type == STBTT_vcurve) {
      // Each half of a curve is a quarter as far from its chord as the curve
      // from its chord; past 16 halvings stb_truetype gives up.
      const float dx = (x - 2.0f * v.cx + toX) / 4, dy = (y - 2.0f * v.cy + toY) / 4;
      float far = dx * dx + dy * dy;
      int halvings = 0;
      while (far > limit && halvings < 16) far /= 16, ++halvings;
      cut = std::uint64_t{1} << halvings;
      x0 = std::min<float>(x0, v.cx), x1 = std::max<float>(x1, v.cx);
      y0 = std::min<float>(y0, v.cy), y1 = std::max<float>(y1, v.cy);
    }
    x = toX, y = toY;
    points += cut;
    if (v.type == STBTT_vmove) continue;
    // In the bitmap's dots: rows downwards from its first.
    const float columnFrom = x0 * scale + shift - fromLeft,
                columnTo = x1 * scale + shift - fromLeft;
    const float rowFrom = -y1 * scale - fromTop, rowTo = -y0 * scale - fromTop;
    const auto rows = static_cast<std::uint64_t>(std::clamp(rowTo, 0.0f, lastRow) -
                                                 std::clamp(rowFrom, 0.0f, lastRow)) +
                      1;
    if (columnFrom >= 0 && columnTo <= columns && rowFrom >= 0) {
      cost += cut + rows + static_cast<std::uint64_t>(columnTo - columnFrom);
    } else {
      cost += (cut + rows) * (width + 1ull);
    }
  }
  if (points > kGlyphPointLimit) throw TextLogoError(TextProblem::NotAFont);
  return cost;
}

// Draws one line of glyphs at `scale`: the coverage of its glyphs added
// together, black from half covered and where a thin stroke would vanish,
// thickened when bold. Adds what rasterising them costs to `cost`; raises
// TextLogoError(DoesNotFit) when it passes kTextDrawLimit.
LineDots DrawLine(const stbtt_fontinfo& info, const std::vector<int>& glyphs, float scale,
                  bool bold, std::uint64_t& cost) {
  struct Placed {
    int glyph, x, x0, y0, x1, y1;
    float shift;
  };
  std::vector<Placed> placed;
  float pen = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (i > 0)
      pen += scale * static_cast<float>(stbtt_GetGlyphKernAdvance(&info, glyphs[i - 1], glyphs[i]));
    if (std::fabs(pen) > static_cast<float>(kLineReach)) {
      LineDots line;
      line.width = kLineReach + 1;  // far too wide: measured, not drawn
      return line;
    }
    Placed p{glyphs[i], static_cast<int>(std::floor(pen)), 0, 0, 0, 0, 0};
    p.shift = pen - static_cast<float>(p.x);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, p.glyph, &advance, &bearing);
    pen += scale * static_cast<float>(advance);
    if (stbtt_IsGlyphEmpty(&info, p.glyph)) continue;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, p.glyph, scale, scale, p.shift, 0, &p.x0, &p.y0, &p.x1,
                                    &p.y1);
    if (p.x1 > p.x0 && p.y1 > p.y0) placed.push_back(p);
  }
  LineDots line;
  if (placed.empty()) return line;
  int left = placed[0].x + placed[0].x0, right = left, top = placed[0].y0, bottom = top;
  for (const Placed& p : placed) {
    left = std::min(left, p.x + p.x0);
    right = std::max(right, p.x + p.x1);
    top = std::min(top, p.y0);
    bottom = std::max(bottom, p.y1);
  }
  if (right - left > kLineReach || bottom - top > kLineReach) {
    line.left = left, line.top = top, line.width = right - left, line.height = bottom - top;
    return line;
  }
  const int extra = bold ? 1 : 0;  // the dilation reaches one dot further
  const int width = right - left + extra, height = bottom - top + extra;
  std::vector<std::uint16_t> coverage(static_cast<std::size_t>(width) * height);
  std::vector<std::uint8_t> glyph;
  for (const Placed& p : placed) {
    const int w = p.x1 - p.x0, h = p.y1 - p.y0;
    glyph.assign(static_cast<std::size_t>(w) * h, 0);
    // As stbtt_MakeGlyphBitmapSubpixel draws it, its cost counted first.
    stbtt_vertex* vertices = nullptr;
    const int count = stbtt_GetGlyphShape(&info, p.glyph, &vertices);
    const auto release = [&info](stbtt_vertex* v) { stbtt_FreeShape(&info, v); };
    const std::unique_ptr<stbtt_vertex, decltype(release)> owned(vertices, release);
    cost += RasterCost(vertices, count, scale, p.shift, p.x0, p.y0, w, h);
    if (cost > kTextDrawLimit) throw TextLogoError(TextProblem::DoesNotFit);
    stbtt__bitmap bitmap{w, h, w, glyph.data()};
    stbtt_Rasterize(&bitmap, kFlatness, vertices, count, scale, scale, p.shift, 0, p.x0, p.y0, 1,
                    nullptr);
    for (int y = 0; y < h; ++y) {
      std::uint16_t* row = &coverage[static_cast<std::size_t>(y + p.y0 - top) * width];
      for (int x = 0; x < w; ++x) row[x + p.x + p.x0 - left] += glyph[std::size_t(y) * w + x];
    }
  }
  std::vector<std::uint8_t> dots(coverage.size());
  for (std::size_t i = 0; i < dots.size(); ++i) dots[i] = coverage[i] >= kHalfCovered;
  KeepThinStrokes(coverage, dots, width, height);
  if (bold) {
    // Each black dot also blackens the dot right of it, below it and both.
    for (int y = height - 1; y >= 0; --y) {
      for (int x = width - 1; x >= 0; --x) {
        const auto at = [&](int ax, int ay) {
          return ax >= 0 && ay >= 0 && dots[static_cast<std::size_t>(ay) * width + ax] != 0;
        };
        if (at(x - 1, y) || at(x, y - 1) || at(x - 1, y - 1)) {
          dots[static_cast<std::size_t>(y) * width + x] = 1;
        }
      }
    }
  }
  // Trimmed to the ink.
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (dots[static_cast<std::size_t>(y) * width + x] == 0) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return line;
  line.left = left + x0;
  line.top = top + y0;
  line.width = x1 - x0 + 1;
  line.height = y1 - y0 + 1;
  line.dots.resize(static_cast<std::size_t>(line.width) * line.height);
  for (int y = 0; y < line.height; ++y) {
    std::copy_n(&dots[static_cast<std::size_t>(y + y0) * width + x0], line.width,
                &line.dots[static_cast<std::size_t>(y) * line.width]);
  }
  return line;
}

// The lines drawn at their sizes and where the block of their dots lies.
struct Layout {
  std::vector<LineDots> lines;
  std::vector<int> baselines;  // each line's row, from the first baseline
  int top = 0, bottom = 0;     // the block's first row and the row past its last,
                               // from the first baseline
  int widest = 0;
};

// Rows from the baseline of a line drawn at scale `upper` to the next
// line's, drawn at `lower`: the font's line spacing at one scale; between
// two, the upper line's descent and line gap and the lower line's ascent.
int Advance(const TextFont::Parsed& font, float upper, float lower) {
  const float rows = upper == lower ? upper * static_cast<float>(font.lineSpacing)
                                    : upper * static_cast<float>(font.gap - font.descent) +
                                          lower * static_cast<float>(font.ascent);
  return std::max(1, static_cast<int>(std::lround(rows)));
}

Layout LayOut(const TextFont::Parsed& font, const std::vector<std::vector<int>>& glyphs,
              const std::vector<int>& sizes, bool bold, std::uint64_t& cost) {
  const auto scaleOf = [&](std::size_t i) {
    return static_cast<float>(sizes[i]) / static_cast<float>(font.capHeight);
  };
  Layout layout;
  bool any = false;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const int baseline =
        i == 0 ? 0 : layout.baselines.back() + Advance(font, scaleOf(i - 1), scaleOf(i));
    layout.baselines.push_back(baseline);
    layout.lines.push_back(DrawLine(font.info, glyphs[i], scaleOf(i), bold, cost));
    const LineDots& line = layout.lines.back();
    if (line.width == 0) continue;
    const int top = baseline + line.top;
    layout.top = any ? std::min(layout.top, top) : top;
    layout.bottom = any ? std::max(layout.bottom, top + line.height) : top + line.height;
    layout.widest = std::max(layout.widest, line.width);
    any = true;
  }
  return layout;
}

}  // namespace

TextBlock RenderTextBlock(const TextFont& font, std::string_view text,
                          const TextLogoOptions& options, int boxWidth, int boxHeight) {
  const TextFont::Parsed& parsed = font.parsed();
  const std::vector<std::string> lines = TextLines(text);
  if (lines.size() > TEXT_MAX_LINES) throw TextLogoError(TextProblem::TooManyLines);
  const std::vector<std::optional<int>>& asked = options.sizes;
  if (asked.size() > 1 && asked.size() != lines.size()) {
    throw std::invalid_argument("RenderTextLogo: neither one size nor one for each line");
  }
  // The glyphs of each line; tabs are spaces, other control characters none.
  std::vector<std::vector<int>> glyphs;
  std::u32string missing;
  bool visible = false;
  CheckedGlyphs checked;
  std::uint64_t written = 0;  // by the expansion of every glyph of the text, once
  for (const std::string& line : lines) {
    glyphs.emplace_back();
    for (char32_t c : Utf8ToUtf32(line)) {
      if (c == U'\t') c = U' ';
      if (c < 0x20 || c == 0x7F) continue;
      const int glyph = stbtt_FindGlyphIndex(&parsed.info, static_cast<int>(c));
      if (glyph <= 0 || glyph >= parsed.info.numGlyphs) {
        if (missing.find(c) == std::u32string::npos) missing += c;
        continue;
      }
      if (written > kTextWrittenLimit) continue;  // too much already: the rest is not read
      written += CheckGlyph(FontBytes(parsed.bytes), parsed.layout, parsed.info,
                            static_cast<std::uint32_t>(glyph), 0, checked)
                     .written;
      visible = visible || !stbtt_IsGlyphEmpty(&parsed.info, glyph);
      glyphs.back().push_back(glyph);
    }
  }
  if (!missing.empty()) {
    std::u16string utf16;
    for (char32_t c : missing) {
      if (c >= 0x10000) {
        utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        utf16 += static_cast<char16_t>(c);
      }
    }
    throw TextLogoError(TextProblem::MissingGlyphs, Utf16ToUtf8(utf16));
  }
  // Far more than the glyphs that fit the logo cost: a text that would
  // take seconds to draw at each size tried.
  if (written > kTextWrittenLimit) throw TextLogoError(TextProblem::DoesNotFit);
  if (!visible) throw TextLogoError(TextProblem::NoText);

  const auto fits = [&](const Layout& layout) {
    return layout.widest <= boxWidth && layout.bottom - layout.top <= boxHeight;
  };
  // Each line's size: its own, else the one size the lines without share.
  bool anyShared = asked.empty();
  for (const auto& size : asked) anyShared = anyShared || !size;
  const auto sizesWith = [&](int shared) {
    std::vector<int> sizes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      sizes.push_back(asked.empty() ? shared : asked[asked.size() == 1 ? 0 : i].value_or(shared));
    }
    return sizes;
  };
  int shared = TEXT_MIN_SIZE;
  std::uint64_t cost = 0;  // of drawing at every size tried
  Layout layout = LayOut(parsed, glyphs, sizesWith(shared), options.bold, cost);
  if (!fits(layout)) throw TextLogoError(TextProblem::DoesNotFit);
  if (anyShared) {
    // The largest size that fits: the dots grow with the size.
    int low = shared, high = TEXT_MAX_SIZE;
    while (low < high) {
      const int mid = (low + high + 1) / 2;
      Layout tried = LayOut(parsed, glyphs, sizesWith(mid), options.bold, cost);
      if (fits(tried)) {
        low = mid;
        layout = std::move(tried);
      } else {
        high = mid - 1;
      }
    }
    shared = low;  // layout holds the lines at this size
  }

  TextBlock block;
  block.sizes = sizesWith(shared);
  block.width = boxWidth;
  block.height = layout.bottom - layout.top;
  block.dots.assign(static_cast<std::size_t>(block.width) * block.height, 0);
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const LineDots& line = layout.lines[i];
    const int spare = boxWidth - line.width;
    const int left = options.align == TextAlign::Left     ? 0
                     : options.align == TextAlign::Center ? spare / 2
                                                          : spare;
    const int top = layout.baselines[i] + line.top - layout.top;
    for (int y = 0; y < line.height; ++y) {
      for (int x = 0; x < line.width; ++x) {
        if (line.dots[static_cast<std::size_t>(y) * line.width + x])
          block.dots[static_cast<std::size_t>(top + y) * block.width + left + x] = 1;
      }
    }
  }
  return block;
}

TextLogo RenderTextLogo(const TextFont& font, std::string_view text,
                        const TextLogoOptions& options) {
  const int inset = options.frame + options.margin;
  const int box = kLogoSide - 2 * inset;
  TextBlock block = RenderTextBlock(font, text, options, box, box);
  TextLogo logo;
  logo.sizes = std::move(block.sizes);
  const auto set = [&](int x, int y) {
    logo.dots[static_cast<std::size_t>(y) * (LOGO_ROW_BYTES) + x / 8] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
  };
  for (int y = 0; y < kLogoSide; ++y) {
    for (int x = 0; x < kLogoSide; ++x) {
      const int edge = std::min({x, y, kLogoSide - 1 - x, kLogoSide - 1 - y});
      if (edge < options.frame) set(x, y);
    }
  }
  const int top = inset + (box - block.height) / 2;
  for (int y = 0; y < block.height; ++y) {
    for (int x = 0; x < block.width; ++x) {
      if (block.dots[static_cast<std::size_t>(y) * block.width + x]) set(inset + x, top + y);
    }
  }
  return logo;
}

}  // namespace emblemix
