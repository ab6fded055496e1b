// Text logos: one to four lines of text drawn into the 128 x 128 logo with a
// font file of TrueType outlines (.ttf, .ttc, OpenType with TrueType
// outlines; stb_truetype, Debian's libstb-dev), for the shop that has a
// name but no logo picture. stb_truetype trusts what it reads; every table,
// character map and glyph outline it reads is checked here first, and CFF
// outlines, which it cannot read safely, are refused. What stb_truetype
// would spend on a glyph (its points, nesting of composite glyphs
// multiplied, and the rows and columns it rasterises) is counted before it
// does it: a font whose glyph costs far more than any real font's is no
// font, and a text that costs far more than any text that fits the logo
// does not fit.
//
// The size is the height of a capital letter in dots (of "H", else "Н",
// else the font's ascent); all lines take the same size unless each line is
// given its own. The lines without a size given share one: the largest from
// TEXT_MIN_SIZE up at which the dots of the whole text fit the box, the box
// being the logo less the frame and a margin on each side. A dot is
// black when at least half of it is covered (coverage 128 of 255 or more,
// the glyphs of a line added together), and where a stroke thinner than a
// dot would otherwise vanish (dropout control: along a row or a column, a
// run of covered dots none of them black, with half a dot of coverage in
// all, gets its most covered dot black). Bold thickens every stroke by one
// dot to the right and downwards. Lines stand at the font's own line
// spacing (between lines of two sizes, the upper one's descent and line
// gap and the lower one's ascent, each at its line's size); the block of
// dots is centred vertically in the box and each line placed by its own
// dots: left, centred (the spare dot, if any, to the right) or right. The
// frame is the outer 1 to 4 dots of the logo.
//
// The same font file, text and options give the same dots everywhere: the
// rasteriser's float arithmetic is built with SSE2 on 32-bit x86 too, never
// with the x87 unit's wider intermediates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/logo_picture.h"

namespace emblemix {

inline constexpr int TEXT_MAX_LINES = 4;
inline constexpr int TEXT_MIN_SIZE = 8;    // the smallest capital letters, in dots
inline constexpr int TEXT_MAX_SIZE = 200;  // the largest
inline constexpr int TEXT_MAX_FRAME = 4;
inline constexpr int TEXT_DEFAULT_MARGIN = 4;
// The largest font file read (a collection of large fonts stays below).
inline constexpr std::uint64_t TEXT_FONT_FILE_LIMIT = 128ull << 20;

enum class TextAlign { Left, Center, Right };

struct TextLogoOptions {
  // TEXT_MIN_SIZE to TEXT_MAX_SIZE, none for the largest that fits: one for
  // every line, or one for each line (TextLines); empty: every line none.
  std::vector<std::optional<int>> sizes;
  TextAlign align = TextAlign::Center;
  bool bold = false;
  int frame = 0;                     // 0 (none) to TEXT_MAX_FRAME dots
  int margin = TEXT_DEFAULT_MARGIN;  // dots between the frame (or the edge) and the text
};

enum class TextProblem {
  NotAFont,       // no font of TrueType outlines, or damaged
  MissingGlyphs,  // the font has no glyph for some characters (missing() says which)
  DoesNotFit,     // not even at TEXT_MIN_SIZE (or at the sizes asked for)
  NoText,         // nothing to draw: no line has a visible character
  TooManyLines,   // more than TEXT_MAX_LINES lines
};

class TextLogoError : public std::runtime_error {
 public:
  explicit TextLogoError(TextProblem problem, std::string missing = {});
  TextProblem problem() const noexcept { return problem_; }
  // The characters the font lacks (MissingGlyphs), UTF-8, each once.
  const std::string& missing() const noexcept { return missing_; }

 private:
  TextProblem problem_;
  std::string missing_;
};

// The lines of a text: separated by a real line feed (CR LF too) or by the
// two characters `\n`; blank lines at the start and the end are dropped,
// blank lines between others kept.
std::vector<std::string> TextLines(std::string_view text);

// A font file in memory, checked once. The first font of a collection
// (.ttc) is used.
class TextFont {
 public:
  // Raises TextLogoError(NotAFont) when the bytes are no font whose tables
  // lie within them.
  explicit TextFont(std::vector<std::uint8_t> bytes);
  ~TextFont();
  TextFont(TextFont&&) noexcept;
  TextFont& operator=(TextFont&&) noexcept;

  struct Parsed;
  const Parsed& parsed() const { return *parsed_; }

 private:
  std::unique_ptr<Parsed> parsed_;
};

struct TextLogo {
  LogoSlotImage dots{};    // a set bit is black, as the converter's result
  std::vector<int> sizes;  // each line's: the height of a capital letter, in dots
};

// Draws the lines of `text` (TextLines) as the options say. Raises
// TextLogoError: TooManyLines, NoText, MissingGlyphs, DoesNotFit (also for
// a text far too costly to draw), and NotAFont when the outline of a glyph
// it needs is damaged or far too costly.
// Raises std::invalid_argument when options.sizes has more than one size
// but not one for each line.
// REQUIRES: options.frame 0 to TEXT_MAX_FRAME, margin >= 0, each size given
// within TEXT_MIN_SIZE to TEXT_MAX_SIZE.
TextLogo RenderTextLogo(const TextFont& font, std::string_view text,
                        const TextLogoOptions& options);

// The lines of `text` laid out as RenderTextLogo lays them out, but in a box
// of boxWidth x boxHeight dots in place of the logo less its frame and
// margins (options.frame and options.margin are not used): the sizes fit
// this box, each line is placed across it as options.align says, and the
// block is as high as its dots (its first and last rows hold black dots).
// Raises as RenderTextLogo. REQUIRES: boxWidth, boxHeight > 0; each size
// given within TEXT_MIN_SIZE to TEXT_MAX_SIZE.
struct TextBlock {
  int width = 0;                   // boxWidth
  int height = 0;                  // the block's rows
  std::vector<std::uint8_t> dots;  // width x height, 1 black, rows top first
  std::vector<int> sizes;          // as TextLogo's
};
TextBlock RenderTextBlock(const TextFont& font, std::string_view text,
                          const TextLogoOptions& options, int boxWidth, int boxHeight);

}  // namespace emblemix
