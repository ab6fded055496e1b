// The command line of emblemix-cli, apart from the process: main() runs it
// on the native file system and the process's stdout and stderr; the fuzz
// and unit tests run it on an in-memory file system and memory streams.
//
// Options are parsed with CLI11. The file names a command takes are the
// tokens that are not its options, in order, so that a file whose name
// starts with a dash works as it always has.
#include "cli/cli_main.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fill_in.h"
#include "cli/png_pictures.h"
#include "cli/text_command.h"
#include "emblemix_texts.h"
#include "emblemix_version.h"
#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"
#include "engine/logo_slots.h"
#include "engine/output_check.h"
#include "engine/picture/logo_conversion.h"
#include "engine/picture/text_logo.h"
#include "job/logo_job.h"
#include "job/plain_texts.h"
#include "job/recipe.h"

namespace emblemix::cli {

namespace {

// Turns a command line into engine calls and maps the outcome to an exit code. RunCli answers help
// and version itself, sets aside what follows "--", lets CLI11 fill local option objects, then
// hands the leftover names to the chosen command. The command functions here check counts, numbers
// and options before they open files, and report such trouble by throwing; the handlers at the end
// of RunCli turn exceptions into messages and codes. Slots, extract, convert and text pass their
// output names through GuardOutputs, while insert reads its outcome from a ConsoleHost after the
// engine returns.
constexpr int kExitOk = 0;
constexpr int kExitMessage = 1;
constexpr int kExitFileError = 2;
constexpr int kExitUsage = 64;

// The usage lines, which bad usage prints after its reason; --help prints
// them with the rest of kHelp.
constexpr char kUsage[] =
    "usage: emblemix-cli insert FIRMWARE PICTURE NUMBER [--backup]\n"
    "       emblemix-cli insert FIRMWARE PICTURE NUMBER --convert [CONVERSION] [--backup]\n"
    "       emblemix-cli check FIRMWARE [NUMBER]\n"
    "       emblemix-cli slots FIRMWARE [--sheet OUT.png]\n"
    "       emblemix-cli extract FIRMWARE NUMBER OUT.bmp\n"
    "       emblemix-cli convert INPUT OUT.bmp [CONVERSION] [--preview OUT.png]\n"
    "       emblemix-cli convert INPUT OUT.bmp --recipe R.json [--font FILE] [--preview OUT.png]\n"
    "       emblemix-cli text TEXT OUT.bmp [TEXT OPTIONS] [--preview OUT.png]\n"
    "       emblemix-cli insert FIRMWARE --text TEXT NUMBER [TEXT OPTIONS] [--backup]\n"
    "       emblemix-cli --help | --version\n";

// The rest of --help; its numbers are the constants' (HelpText fills in
// %1 LOGO_SLOT_COUNT, %2 and %3 kMinGamma and kMaxGamma, %4 kToneLimit, %5
// and %6 TEXT_MIN_SIZE and TEXT_MAX_SIZE, %7 TEXT_MAX_FRAME).
constexpr char kHelp[] =
    "\n"
    "-- ends the options: every argument after it is a name or a number.\n"
    "\n"
    "insert   puts the 128x128 1-bit BMP PICTURE into logo slot NUMBER (1 to %1)\n"
    "         of FIRMWARE; the patched firmware replaces FIRMWARE, or is written\n"
    "         beside it as ...new.dat when FIRMWARE cannot be written.\n"
    "         --backup    keeps the replaced FIRMWARE as FIRMWARE.bak\n"
    "         --convert   takes any picture and converts it first (as convert)\n"
    "check    validates FIRMWARE and prints its verdict and sums (slot NUMBER,\n"
    "         default 1).\n"
    "slots    prints the verdict and, for a valid FIRMWARE, one line a slot:\n"
    "         number, empty or logo, dots, word sum (tab-separated).\n"
    "         --sheet OUT.png   also draws the twelve slots into a PNG\n"
    "extract  saves logo slot NUMBER of FIRMWARE as a 128x128 1-bit BMP.\n"
    "convert  makes the 128x128 1-bit BMP of any picture (PNG, JPEG, GIF, BMP).\n"
    "         --preview OUT.png   also writes the result at 4x as a PNG\n"
    "         --recipe R.json     redoes the logo of a recipe (NAME.emblemix.json,\n"
    "                             saved beside NAME.bmp by the converters) from\n"
    "                             the same picture, in place of CONVERSION; with\n"
    "                             a caption, --font FILE (default: the system's\n"
    "                             sans-serif) must be the recipe's font\n"
    "text     makes the 128x128 1-bit BMP of one to four lines of TEXT, separated\n"
    "         by a newline or the two characters \\n (insert --text: into slot\n"
    "         NUMBER).\n"
    "\n"
    "CONVERSION, applied in this order:\n"
    "            --rotate 90 | 180 | 270 (degrees clockwise),\n"
    "            --mirror horizontal | vertical (may be given for each),\n"
    "            --trim (cuts away the near-white outer rows and columns),\n"
    "            --fit (default) | --fill | --center,\n"
    "            --gamma G (%2 to %3, default 1), --contrast C (-%4 to %4,\n"
    "            default 0), --brightness B (-%4 to %4, default 0),\n"
    "            --threshold N (0 to 255) | --threshold auto (default),\n"
    "            --dither floyd-steinberg | atkinson | jarvis | stucki | sierra\n"
    "            (error diffusion) | bayer2 | bayer4 | bayer8 (ordered),\n"
    "            --serpentine (diffusion runs every second row right to left),\n"
    "            --invert,\n"
    "            --caption TEXT (one or two lines under the picture, separated\n"
    "            as for text; --font, --bold and --size N | --size auto as the\n"
    "            TEXT OPTIONS take them, one size for every line).\n"
    "            convert warns on stderr when more than half the dots are black.\n"
    "TEXT OPTIONS: --font FILE (default: the system's sans-serif),\n"
    "              --size N (%5 to %6: capital letters N dots high) | --size auto\n"
    "              (default: the largest that fits), or one of them for each line,\n"
    "              separated by commas (--size 40,auto: the auto lines share one\n"
    "              size, the largest that fits the space left),\n"
    "              --align left | center (default) | right, --bold, --frame N (1 to %7)\n"
    "\n"
    "exit status: 0 done, 1 rejected (the reason on stderr), 2 file error,\n"
    "64 bad usage.\n";

// Bad usage: the problem and the usage on stderr.
struct UsageError {
  std::string problem;
};

// A refusal that protects a file: the problem on stderr, exit 2.
struct ProtectedFile {
  std::string problem;
};

// A logo number: a whole decimal number from 1 to LOGO_SLOT_COUNT, nothing else.
int LogoNumber(std::string_view text) {
  const std::optional<int> n = ParseLogoNumber(text);
  if (!n) throw UsageError{NumberRangeEnglish()};
  return *n;
}

// Reports the command's outcome on the console.
class ConsoleHost final : public IPatchHost {
 public:
  // The stream is borrowed: it must outlive the host, which never closes it.
  explicit ConsoleHost(std::FILE* err) : err_(err) {}

  void Started(int) override {}
  void Refused(Rejection why) override {
    std::fprintf(err_, "%s\n", TextOf(why));
    // What was written did not read back right: a file error, not a verdict.
    exitCode = why == Rejection::WrittenFileBad ? kExitFileError : kExitMessage;
  }
  // Only remembers the text. Insert prints it on the output stream after it has seen that no
  // refusal set the exit code.
  void Written(Destination where, int) override { status = TextOf(where); }

  // Stays at success unless Refused is called, so it means something only after the engine call
  // has returned.
  int exitCode = kExitOk;
  std::string status;

 private:
  std::FILE* err_;
};

// A whole decimal number from low to high (a leading minus allowed), nothing else.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end || n < low || n > high) return std::nullopt;
  return n;
}

// A decimal number (digits, at most one point between digits) from low to
// high, nothing else.
std::optional<double> DecimalNumber(const std::string& text, double low, double high) {
  const std::size_t point = text.find('.');
  const auto digits = [&](std::size_t from, std::size_t to) {
    return to > from && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                                    text.begin() + static_cast<std::ptrdiff_t>(to),
                                    [](char c) { return c >= '0' && c <= '9'; });
  };
  const bool plain = point == std::string::npos
                         ? digits(0, text.size())
                         : digits(0, point) && digits(point + 1, text.size());
  if (!plain) return std::nullopt;
  // strtod in the "C" locale that the CLI keeps: a point, correctly rounded.
  const double n = std::strtod(text.c_str(), nullptr);
  if (!(n >= low && n <= high)) return std::nullopt;
  return n;
}

// The conversion options shared by convert and insert --convert.
struct ConversionFlags {
  bool fit = false, fill = false, center = false, invert = false, trim = false, serpentine = false;
  std::string threshold, dither, rotate, gamma, contrast, brightness, caption;
  std::vector<std::string> mirror;

  void AddTo(CLI::App& command) {
    captionOptions_.push_back(command.add_option("--caption", caption));
    command.add_flag("--fit", fit);
    command.add_flag("--fill", fill);
    command.add_flag("--center", center);
    command.add_option("--threshold", threshold);
    command.add_option("--dither", dither);
    command.add_flag("--invert", invert);
    command.add_option("--rotate", rotate);
    // Each --mirror takes one value; given again, it adds one.
    command.add_option("--mirror", mirror)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--trim", trim);
    command.add_option("--gamma", gamma);
    command.add_option("--contrast", contrast);
    command.add_option("--brightness", brightness);
    command.add_flag("--serpentine", serpentine);
  }
  // True when --caption was given (even empty: no caption).
  bool HasCaption() const {
    return std::any_of(captionOptions_.begin(), captionOptions_.end(),
                       [](const CLI::Option* option) { return option->count() > 0; });
  }
  bool Given() const {
    return fit || fill || center || invert || trim || serpentine || !threshold.empty() ||
           !dither.empty() || !rotate.empty() || !mirror.empty() || !gamma.empty() ||
           !contrast.empty() || !brightness.empty() || HasCaption();
  }

  ConversionOptions Options() const {
    ConversionOptions options;
    if (fit + fill + center > 1) throw UsageError{"choose one of --fit, --fill and --center"};
    if (fill) options.placement = Placement::Fill;
    if (center) options.placement = Placement::Center;
    if (!threshold.empty() && threshold != "auto") {
      options.threshold = WholeNumber(threshold, 0, 255);
      if (!options.threshold) {
        throw UsageError{ThresholdUsage("--threshold")};
      }
    }
    if (!dither.empty()) {
      if (!threshold.empty()) throw UsageError{"--threshold and --dither exclude each other"};
      const auto named = std::find_if(std::begin(kDitherNames), std::end(kDitherNames),
                                      [&](const DitherName& d) { return dither == d.name; });
      if (named == std::end(kDitherNames)) {
        throw UsageError{DitherUsage("--dither")};
      }
      options.method = named->method;
    }
    options.invert = invert;
    if (!rotate.empty()) {
      if (rotate != "0" && rotate != "90" && rotate != "180" && rotate != "270") {
        throw UsageError{"--rotate takes 90, 180 or 270 (degrees clockwise)"};
      }
      options.shape.rotate = std::stoi(rotate);
    }
    for (const std::string& axis : mirror) {
      if (axis == "horizontal") {
        options.shape.mirrorLeftRight = !options.shape.mirrorLeftRight;
      } else if (axis == "vertical") {
        options.shape.mirrorTopBottom = !options.shape.mirrorTopBottom;
      } else {
        throw UsageError{"--mirror takes horizontal or vertical"};
      }
    }
    options.shape.trim = trim;
    if (!gamma.empty()) {
      const std::optional<double> g = DecimalNumber(gamma, kMinGamma, kMaxGamma);
      if (!g) throw UsageError{GammaUsage("--gamma")};
      options.tone.gamma = *g;
    }
    const auto toneLevel = [](const std::string& text, const char* option) {
      const std::optional<int> n = WholeNumber(text, -kToneLimit, kToneLimit);
      if (!n) throw UsageError{ToneUsage(option)};
      return *n;
    };
    if (!contrast.empty()) options.tone.contrast = toneLevel(contrast, "--contrast");
    if (!brightness.empty()) options.tone.brightness = toneLevel(brightness, "--brightness");
    options.serpentine = serpentine;
    return options;
  }

 private:
  std::vector<CLI::Option*> captionOptions_;  // of each command that takes them
};

// Bad usage of the text options that a picture's conversion takes: --font,
// --size and --bold only with --caption, and never --align or --frame.
void CheckCaptionOptions(const ConversionFlags& flags, const TextFlags& text) {
  if (!flags.HasCaption() && text.Given()) {
    throw UsageError{text.TextOnlyGiven() ? "text options need --text"
                                          : "--font, --size and --bold need --caption"};
  }
  if (text.TextOnlyGiven()) throw UsageError{"--align and --frame need --text"};
  if (flags.HasCaption()) CaptionSizeOf(text);
}

// The names and numbers a command took, in order: the tokens that are not
// its options, then every argument after "--".
std::vector<std::string> NamesOf(const CLI::App& command, const std::vector<std::string>& after) {
  std::vector<std::string> names = command.remaining();
  names.insert(names.end(), after.begin(), after.end());
  return names;
}

// `names`, which must be `count`, else bad usage that shows `form`.
const std::vector<std::string>& Exactly(const std::vector<std::string>& names, std::size_t count,
                                        const char* form) {
  // Hands back the very vector it was given, so callers that keep the reference need that vector
  // to live on. After this check they may index up to count - 1.
  if (names.size() != count) throw UsageError{form};
  return names;
}

// The words of an output that is also an input.
UsageError AlsoAnInput(const std::string& path) {
  return UsageError{FillIn(texts::kOutputIsInputEnglish, {path})};
}

// Refuses, before anything is written, outputs that would destroy an input,
// each other, a firmware or something that is no file to write.
void GuardOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                  FileSystem& fs) {
  const OutputCheck check = CheckOutputs(inputs, outputs, fs);
  const std::string& out = check.conflict == OutputConflict::None ? "" : outputs[check.output];
  switch (check.conflict) {
    case OutputConflict::None:
      return;
    case OutputConflict::IsInput:
      throw AlsoAnInput(out);
    case OutputConflict::NamedTwice:
      throw UsageError{out + " is named twice"};
    case OutputConflict::IsFirmware:
      throw ProtectedFile{FillIn(texts::kOutputIsFirmwareEnglish, {out})};
  }
}

// Refuses, before anything is written, an insert whose ...new.dat or backup
// would be one of its inputs (the picture or the font).
void GuardInsertOutputs(const std::string& firmware, const std::vector<std::string>& inputs,
                        bool backup, FileSystem& fs) {
  if (const auto input = InputInsertWouldWrite(firmware, inputs, backup, fs)) {
    throw AlsoAnInput(inputs[*input]);
  }
}

// A command's font as an input: none where the system has no font.
std::vector<std::string> FontInputs(const std::string& fontPath) {
  return fontPath.empty() ? std::vector<std::string>() : std::vector{fontPath};
}

int Insert(const std::vector<std::string>& taken, bool backup, bool convert,
           const ConversionFlags& flags, const TextFlags& text, FileSystem& fs, std::FILE* out,
           std::FILE* err) {
  const bool fromText = text.HasText();
  const auto& names = fromText ? Exactly(taken, 2, "insert takes FIRMWARE --text TEXT NUMBER")
                               : Exactly(taken, 3, "insert takes FIRMWARE PICTURE NUMBER");
  const int n = LogoNumber(names.back());
  if (flags.Given() && !convert) throw UsageError{"conversion options need --convert"};
  if (text.Given() && !fromText && !convert) throw UsageError{"text options need --text"};
  if (fromText && convert) throw UsageError{"--text and --convert exclude each other"};
  if (convert) CheckCaptionOptions(flags, text);
  const ConversionOptions conversion = convert ? flags.Options() : ConversionOptions{};
  // The font is looked up once: the file checked is the file drawn with.
  const bool withFont = fromText || (convert && flags.HasCaption());
  const std::string font = withFont ? FontPathOf(text) : std::string();
  std::vector<std::string> inputs = FontInputs(font);
  if (!fromText) inputs.insert(inputs.begin(), names[1]);
  GuardInsertOutputs(names[0], inputs, backup, fs);
  InsertOptions options;
  options.keepBackup = backup;
  ConsoleHost host(err);
  bool inverted = false;
  if (fromText) {
    // The firmware's verdict first, as for a picture.
    InsertLogoMadeBy(names[0], n, host, fs, options,
                     [&] { return MakeTextLogo(text.text, text, font, fs); });
  } else if (convert) {
    // The firmware's verdict first, then the caption's font, then the picture.
    InsertLogoMadeBy(names[0], n, host, fs, options, [&] {
      ConversionOptions withCaption = conversion;
      if (flags.HasCaption()) withCaption.caption = MakeCaption(flags.caption, text, font, fs);
      return ConvertPicture(ReadPictureFile(names[1], fs), withCaption);
    });
  } else {
    // A look at the picture's palette first, for the warning below.
    inverted = LookAtLogoPicture(names[1], fs).invertedPalette;
    InsertLogo(names[0], names[1], n, host, fs, options);
  }
  if (host.exitCode != kExitOk) return host.exitCode;
  std::fprintf(out, "%s\n", host.status.c_str());
  if (inverted) std::fprintf(err, "%s\n", texts::kInvertedPalette);
  return kExitOk;
}

int Check(const std::vector<std::string>& names, FileSystem& fs, std::FILE* out) {
  if (names.empty() || names.size() > 2) throw UsageError{"check takes FIRMWARE [NUMBER]"};
  // The number is read before the file is opened, so a bad one is reported as usage even when
  // FIRMWARE does not exist.
  const int n = names.size() == 2 ? LogoNumber(names[1]) : 1;
  File file(fs);
  file.Open(names[0], OpenMode::Read);
  const FirmwareCheck check = ValidateFirmware(file, n);
  file.Close();
  // The report goes to the output stream for a bad firmware too; only the exit code tells a script
  // the verdict.
  std::fputs(CheckReport(check, n).c_str(), out);
  return check.nVerdict == FirmwareVerdict::Valid ? kExitOk : kExitMessage;
}

int Slots(const std::vector<std::string>& taken, const std::optional<std::string>& sheet,
          FileSystem& fs, std::FILE* out) {
  const auto& names = Exactly(taken, 1, "slots takes FIRMWARE");
  // Comes before loading and reporting, so a sheet name that is refused leaves no partial output.
  if (sheet) GuardOutputs({names[0]}, {*sheet}, fs);
  const FirmwareSlots firmware = LoadFirmwareSlots(names[0], fs);
  // Printed before the slots are tested, so that an invalid firmware still gets its verdict line.
  std::fputs(SlotsReport(firmware).c_str(), out);
  if (!firmware.slots) return kExitMessage;
  // A slot that is empty keeps no value here, which is how the sheet drawing can tell it from a
  // logo.
  std::array<std::optional<LogoSlotImage>, LOGO_SLOT_COUNT> shown;
  for (int n = 1; n <= LOGO_SLOT_COUNT; ++n) {
    // Logo numbers start at 1 and the array at 0: logo 12 is element 11.
    const LogoSlotImage& slot = (*firmware.slots)[static_cast<std::size_t>(n - 1)];
    if (SummarizeSlot(slot).state != SlotState::Empty)
      shown[static_cast<std::size_t>(n - 1)] = slot;
  }
  if (sheet) {
    int width = 0, height = 0;
    const auto pixels = DrawContactSheet(shown, width, height);
    // The report is already out by now, so a failure to write the sheet ends in exit 2 after a
    // complete listing.
    WriteFileAtomically(*sheet, EncodePng(pixels, width, height), fs);
  }
  return kExitOk;
}

int Extract(const std::vector<std::string>& taken, FileSystem& fs, std::FILE* err) {
  const auto& names = Exactly(taken, 3, "extract takes FIRMWARE NUMBER OUT.bmp");
  const int n = LogoNumber(names[1]);
  GuardOutputs({names[0]}, {names[2]}, fs);
  const FirmwareSlots firmware = LoadFirmwareSlots(names[0], fs);
  // Unlike slots, this command has no report, so the reason for the refusal goes to the error
  // stream.
  if (!firmware.slots) {
    std::fprintf(err, "%s\n", RefusalOf(firmware.verdict));
    return kExitMessage;
  }
  // The slot's content is not tested: an empty slot is saved as a picture like any other.
  WriteFileAtomically(names[2], MakeLogoPicture((*firmware.slots)[static_cast<std::size_t>(n - 1)]),
                      fs);
  return kExitOk;
}

// convert --recipe's file; a recipe's caption takes its font as --caption
// does (--font, else the system's default).
struct RecipeFlags {
  std::string recipe;
  CLI::Option* recipeOption = nullptr;
};

// The picture `picture` (the file `picturePath`, already read) converted as
// the recipe says: the picture and a caption's font checked against it.
// Raises RecipeError, FileError, PictureError and TextLogoError.
LogoSlotImage ConvertByRecipe(const Recipe& recipe, const std::vector<std::uint8_t>& picture,
                              const std::string& fontPath, FileSystem& fs) {
  CheckRecipeSource(recipe, picture);
  if (!recipe.options.caption) return ConvertPicture(picture, RecipeOptions(recipe));
  std::optional<std::vector<std::uint8_t>> fontBytes;
  if (!fontPath.empty()) fontBytes = ReadFileWithin(fontPath, TEXT_FONT_FILE_LIMIT, fs);
  // No font (or one beyond the limit) is not the recipe's either.
  if (!fontBytes) return ConvertPicture(picture, RecipeOptions(recipe));
  std::shared_ptr<const TextFont> font;
  if (Sha256Hex(*fontBytes) == recipe.captionFont->sha256) {
    font = std::make_shared<const TextFont>(std::vector<std::uint8_t>(*fontBytes));
  }
  return ConvertPicture(picture, RecipeOptions(recipe, font, *fontBytes));
}

int Convert(const std::vector<std::string>& taken, const ConversionFlags& flags,
            const TextFlags& text, const RecipeFlags& recipeFlags,
            const std::optional<std::string>& preview, FileSystem& fs, std::FILE* err) {
  const auto& names = Exactly(taken, 2, "convert takes INPUT OUT.bmp");
  const bool byRecipe = recipeFlags.recipeOption->count() > 0;
  if (byRecipe) {
    if (recipeFlags.recipe.empty()) throw UsageError{"--recipe takes a file name"};
    if (flags.Given()) throw UsageError{"--recipe takes no other conversion options"};
    // The recipe's caption has its size and boldness; only its font file is named here.
    if (!text.size.empty() || text.bold || text.TextOnlyGiven()) {
      throw UsageError{"--recipe takes no text options but --font"};
    }
  } else {
    CheckCaptionOptions(flags, text);
  }
  std::vector<std::string> outputs = {names[1]};
  if (preview) outputs.push_back(*preview);
  LogoSlotImage dots{};
  if (byRecipe) {
    // The recipe first: whether it has a caption says whether a font is an input.
    const Recipe recipe = ReadRecipeFile(recipeFlags.recipe, fs);
    const std::string font = recipe.options.caption ? FontPathOf(text) : std::string();
    std::vector<std::string> inputs = {names[0], recipeFlags.recipe};
    if (!font.empty()) inputs.push_back(font);
    GuardOutputs(inputs, outputs, fs);
    dots = ConvertByRecipe(recipe, ReadPictureFile(names[0], fs), font, fs);
  } else {
    ConversionOptions options = flags.Options();
    // The caption's font, the system's default too, is an input; looked up once.
    const std::string font = flags.HasCaption() ? FontPathOf(text) : std::string();
    std::vector<std::string> inputs = FontInputs(font);
    inputs.insert(inputs.begin(), names[0]);
    GuardOutputs(inputs, outputs, fs);
    if (flags.HasCaption()) options.caption = MakeCaption(flags.caption, text, font, fs);
    dots = ConvertPicture(ReadPictureFile(names[0], fs), options);
  }
  WriteFileAtomically(names[1], MakeLogoPicture(dots), fs);
  if (preview) {
    int width = 0, height = 0;
    const auto pixels = DrawPreview(dots, width, height);
    WriteFileAtomically(*preview, EncodePng(pixels, width, height), fs);
  }
  if (const std::optional<int> share = LargeBlackShare(dots))
    std::fprintf(err, "%s\n", BlackShareText(*share).c_str());
  return kExitOk;
}

// kHelp with the constants filled in.
std::string HelpText() {
  const auto shortest = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return std::string(text);
  };
  return FillIn(kHelp, {std::to_string(LOGO_SLOT_COUNT), shortest(kMinGamma), shortest(kMaxGamma),
                        std::to_string(kToneLimit), std::to_string(TEXT_MIN_SIZE),
                        std::to_string(TEXT_MAX_SIZE), std::to_string(TEXT_MAX_FRAME)});
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, FileSystem& fs, std::FILE* out,
           std::FILE* err) {
  const auto usage = [&](const std::string& problem) {
    std::fprintf(err, "emblemix-cli: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
  };
  if (arguments.empty()) return usage("no command given");
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, out);
    std::fputs(HelpText().c_str(), out);
    return kExitOk;
  }
  if (first == "--version") {
    std::fprintf(out, "emblemix-cli %s\n", EMBLEMIX_VERSION_TEXT);
    return kExitOk;
  }

  CLI::App app{"emblemix-cli"};
  app.set_help_flag();
  app.require_subcommand(1, 1);
  bool backup = false, convert = false;
  std::string sheet, preview;
  // The options; after "--" every argument is a name or number.
  const auto end = std::find(arguments.begin() + 1, arguments.end(), "--");
  const std::vector<std::string> after(end == arguments.end() ? end : end + 1, arguments.end());
  ConversionFlags flags;
  CLI::App* insert = app.add_subcommand("insert");
  insert->add_flag("--backup", backup);
  insert->add_flag("--convert", convert);
  flags.AddTo(*insert);
  CLI::App* check = app.add_subcommand("check");
  CLI::App* slots = app.add_subcommand("slots");
  CLI::Option* sheetOption = slots->add_option("--sheet", sheet);
  CLI::App* extract = app.add_subcommand("extract");
  CLI::App* convertCommand = app.add_subcommand("convert");
  CLI::Option* previewOption = convertCommand->add_option("--preview", preview);
  RecipeFlags recipeFlags;
  recipeFlags.recipeOption = convertCommand->add_option("--recipe", recipeFlags.recipe);
  // Only insert and convert take conversion options; the same flags object
  // serves both, as only one command runs.
  flags.AddTo(*convertCommand);
  TextFlags text;
  text.AddTo(*insert, true);
  text.AddTo(*convertCommand, false);  // a caption's; --align and --frame refused
  CLI::App* textCommand = app.add_subcommand("text");
  text.AddTo(*textCommand, false);
  CLI::Option* textPreviewOption = textCommand->add_option("--preview", preview);
  for (CLI::App* command : {insert, check, slots, extract, convertCommand, textCommand}) {
    command->set_help_flag();
    command->allow_extras();  // the file names and numbers, in order
  }

  try {
    // CLI11 takes the arguments in reverse order.
    std::vector<std::string> reversed(std::make_reverse_iterator(end), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (app.get_subcommands().empty()) return usage("unknown command: " + first);
    return usage(e.what());
  }
  // An output option given with an empty name is bad usage, not "none".
  const auto given = [&](const CLI::Option* option,
                         const std::string& name) -> std::optional<std::string> {
    if (option->count() == 0) return std::nullopt;
    if (name.empty()) throw UsageError{option->get_name() + " takes a file name"};
    return name;
  };
  try {
    try {
      if (insert->parsed()) {
        return Insert(NamesOf(*insert, after), backup, convert, flags, text, fs, out, err);
      }
      if (textCommand->parsed()) {
        const std::vector<std::string> names = NamesOf(*textCommand, after);
        const std::optional<std::string> shown = given(textPreviewOption, preview);
        if (names.size() != 2) throw UsageError{"text takes TEXT OUT.bmp"};
        // The font, the system's default too, is an input; looked up once.
        const std::string font = FontPathOf(text);
        std::vector<std::string> outputs = {names[1]};
        if (shown) outputs.push_back(*shown);
        GuardOutputs(FontInputs(font), outputs, fs);
        return RunTextCommand(names, text, font, shown, fs);
      }
      if (check->parsed()) return Check(NamesOf(*check, after), fs, out);
      if (slots->parsed()) {
        return Slots(NamesOf(*slots, after), given(sheetOption, sheet), fs, out);
      }
      if (extract->parsed()) return Extract(NamesOf(*extract, after), fs, err);
      return Convert(NamesOf(*convertCommand, after), flags, text, recipeFlags,
                     given(previewOption, preview), fs, err);
    } catch (const UsageError& e) {
      return usage(e.problem);
    } catch (const TextUsageError& e) {
      return usage(e.problem);
    }
  } catch (const ProtectedFile& e) {
    std::fprintf(err, "emblemix-cli: %s\n", e.problem.c_str());
    return kExitFileError;
  } catch (const FileError& e) {
    std::fprintf(err, "%s\n", e.what());
    return kExitFileError;
  } catch (const PictureError& e) {
    std::fprintf(err, "%s\n", TextOf(e).c_str());
    return kExitMessage;
  } catch (const TextLogoError& e) {
    // A converted picture's only text is its caption (given, or the recipe's).
    const bool caption = flags.HasCaption() || recipeFlags.recipeOption->count() > 0;
    std::fprintf(err, "%s\n", (caption ? CaptionTextOf(e) : TextOf(e)).c_str());
    return kExitMessage;
  } catch (const RecipeError& e) {
    std::fprintf(err, "%s\n", EnglishOf(e).c_str());
    return kExitMessage;
  }
}

}  // namespace emblemix::cli
