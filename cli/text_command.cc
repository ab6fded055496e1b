// emblemix-cli's text logos: the options, the font file and the messages.
#include "cli/text_command.h"

#include <charconv>
#include <string_view>

#include "cli/png_pictures.h"
#include "engine/logo_slots.h"
#include "job/logo_job.h"

namespace emblemix::cli {

namespace {

// A whole decimal number from low to high, else nothing.
std::optional<int> NumberIn(std::string_view text, int low, int high) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  // from_chars stops at the first character that is not part of the number, so comparing with end
  // refuses "12px". Empty text and values too large for an int come back as errors, and leading
  // spaces are not skipped.
  if (error != std::errc() || at != end || n < low || n > high) return std::nullopt;
  return n;
}

// The sizes --size gives for a text of `lines` lines: none, one for every
// line, or one for each line separated by commas; each a number or auto.
std::vector<std::optional<int>> SizesOf(const std::string& flag, std::size_t lines) {
  std::vector<std::optional<int>> sizes;
  if (flag.empty()) return sizes;
  // Each pass takes the piece before the next comma. An empty piece, as in "auto,,auto" or after a
  // trailing comma, is not a number and is refused.
  for (std::string_view rest = flag;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view size = rest.substr(0, comma);
    sizes.push_back(size == "auto" ? std::nullopt : NumberIn(size, TEXT_MIN_SIZE, TEXT_MAX_SIZE));
    // Both auto and a bad number leave nullopt in the list, so the word itself must be checked to
    // tell them apart.
    if (size != "auto" && !sizes.back()) {
      throw TextUsageError{"--size takes a number from " + std::to_string(TEXT_MIN_SIZE) + " to " +
                           std::to_string(TEXT_MAX_SIZE) +
                           ", or auto, for every line or for each line separated by commas"};
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // One size serves any number of lines, but a longer list must match exactly: "auto,auto" is
  // refused for three lines.
  if (sizes.size() > 1 && sizes.size() != lines) {
    throw TextUsageError{"--size gives " + std::to_string(sizes.size()) + " sizes for " +
                         std::to_string(lines) + (lines == 1 ? " line" : " lines")};
  }
  return sizes;
}

TextLogoOptions OptionsOf(const std::string& text, const TextFlags& flags) {
  TextLogoOptions options;
  options.sizes = SizesOf(flags.size, TextLines(text).size());
  if (flags.align == "left") {
    options.align = TextAlign::Left;
  } else if (flags.align == "right") {
    options.align = TextAlign::Right;
  } else if (!flags.align.empty() && flags.align != "center") {
    throw TextUsageError{"--align takes left, center or right"};
  }
  if (!flags.frame.empty()) {
    const auto frame = NumberIn(flags.frame, 1, TEXT_MAX_FRAME);
    if (!frame)
      throw TextUsageError{"--frame takes a number from 1 to " + std::to_string(TEXT_MAX_FRAME)};
    options.frame = *frame;
  }
  options.bold = flags.bold;
  return options;
}

TextFont ReadFont(const std::string& path, FileSystem& fs) {
  if (path.empty()) throw TextLogoError(TextProblem::NotAFont);  // no font on this system
  std::optional<std::vector<std::uint8_t>> bytes = ReadFileWithin(path, TEXT_FONT_FILE_LIMIT, fs);
  if (!bytes) throw TextLogoError(TextProblem::NotAFont);
  return TextFont(std::move(*bytes));
}

}  // namespace

std::optional<int> CaptionSizeOf(const TextFlags& flags) {
  if (flags.size.empty() || flags.size == "auto") return std::nullopt;
  const std::optional<int> size = NumberIn(flags.size, TEXT_MIN_SIZE, TEXT_MAX_SIZE);
  if (!size) {
    throw TextUsageError{"--size takes a number from " + std::to_string(TEXT_MIN_SIZE) + " to " +
                         std::to_string(TEXT_MAX_SIZE) + ", or auto, for a caption"};
  }
  return size;
}

std::optional<Caption> MakeCaption(const std::string& text, const TextFlags& flags,
                                   const std::string& fontPath, FileSystem& fs) {
  const std::optional<int> size = CaptionSizeOf(flags);
  if (TextLines(text).empty()) return std::nullopt;
  return Caption{text, std::make_shared<const TextFont>(ReadFont(fontPath, fs)), size, flags.bold};
}

void TextFlags::AddTo(CLI::App& command, bool withText) {
  // CLI11 keeps references to these members and fills them during parsing, so this object must
  // stay in place until then. Without withText, textOption_ stays null and HasText returns false.
  if (withText) textOption_ = command.add_option("--text", text);
  command.add_option("--font", font);
  command.add_option("--size", size);
  command.add_option("--align", align);
  command.add_flag("--bold", bold);
  command.add_option("--frame", frame);
}

bool TextFlags::Given() const {
  return !font.empty() || !size.empty() || !align.empty() || bold || !frame.empty();
}

std::string FontPathOf(const TextFlags& flags) {
  return flags.font.empty() ? DefaultFontPath() : flags.font;
}

LogoSlotImage MakeTextLogo(const std::string& text, const TextFlags& flags,
                           const std::string& fontPath, FileSystem& fs) {
  const TextLogoOptions options = OptionsOf(text, flags);
  const TextFont font = ReadFont(fontPath, fs);
  return RenderTextLogo(font, text, options).dots;
}

int RunTextCommand(const std::vector<std::string>& names, const TextFlags& flags,
                   const std::string& fontPath, const std::optional<std::string>& preview,
                   FileSystem& fs) {
  if (names.size() != 2) throw TextUsageError{"text takes TEXT OUT.bmp"};
  const LogoSlotImage dots = MakeTextLogo(names[0], flags, fontPath, fs);
  WriteFileAtomically(names[1], MakeLogoPicture(dots), fs);
  if (preview) {
    int width = 0, height = 0;
    const auto pixels = DrawPreview(dots, width, height);
    WriteFileAtomically(*preview, EncodePng(pixels, width, height), fs);
  }
  return 0;
}

}  // namespace emblemix::cli
