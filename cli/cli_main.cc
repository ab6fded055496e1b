// The command line of emblemix-cli, apart from the process: main() runs it
// on the native file system and the process's stdout and stderr; the fuzz
// and unit tests run it on an in-memory file system and memory streams.
//
// Options are parsed with CLI11. The file names a command takes are the
// tokens that are not its options, in order, so that a file whose name
// starts with a dash works as it always has.
#include "cli/cli_main.h"

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/png_pictures.h"
#include "cli/text_command.h"
#include "emblemix_version.h"
#include "engine/firmware_image.h"
#include "engine/logo_conversion.h"
#include "engine/logo_insertion.h"
#include "engine/logo_slots.h"

namespace emblemix::cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitMessage = 1;
constexpr int kExitFileError = 2;
constexpr int kExitUsage = 64;

// The most bytes read from a picture to convert.
constexpr std::uint64_t kPictureFileLimit = 256ull << 20;

constexpr char kUsage[] =
    "usage: emblemix-cli insert FIRMWARE PICTURE NUMBER [--backup]\n"
    "       emblemix-cli insert FIRMWARE PICTURE NUMBER --convert [CONVERSION] [--backup]\n"
    "       emblemix-cli check FIRMWARE [NUMBER]\n"
    "       emblemix-cli slots FIRMWARE [--sheet OUT.png]\n"
    "       emblemix-cli extract FIRMWARE NUMBER OUT.bmp\n"
    "       emblemix-cli convert INPUT OUT.bmp [CONVERSION] [--preview OUT.png]\n"
    "       emblemix-cli text TEXT OUT.bmp [TEXT OPTIONS] [--preview OUT.png]\n"
    "       emblemix-cli insert FIRMWARE --text TEXT NUMBER [TEXT OPTIONS] [--backup]\n"
    "       emblemix-cli --help | --version\n"
    "\n"
    "insert   puts the 128x128 1-bit BMP PICTURE into logo slot NUMBER (1 to 12)\n"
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
    "text     makes the 128x128 1-bit BMP of one to four lines of TEXT, separated\n"
    "         by a newline or the two characters \\n (insert --text: into slot\n"
    "         NUMBER).\n"
    "\n"
    "CONVERSION: --fit (default) | --fill | --center,\n"
    "            --threshold N (0 to 255) | --threshold auto (default),\n"
    "            --dither floyd-steinberg | --dither atkinson, --invert\n"
    "TEXT OPTIONS: --font FILE (default: the system's sans-serif),\n"
    "              --size N (8 to 200: capital letters N dots high) | --size auto\n"
    "              (default: the largest that fits),\n"
    "              --align left | center (default) | right, --bold, --frame N (1 to 4)\n"
    "\n"
    "exit status: 0 done, 1 rejected (the reason on stderr), 2 file error,\n"
    "64 bad usage.\n";

// Bad usage: the problem and the usage on stderr.
struct UsageError {
  std::string problem;
};

// A logo number: a whole decimal number from 1 to 12, nothing else.
int LogoNumber(std::string_view text) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  if (error != std::errc() || at != end || n < 1 || n > LOGO_SLOT_COUNT) {
    throw UsageError{"NUMBER must be a whole number from 1 to 12"};
  }
  return n;
}

// What the command says, in the words the dialog uses.
const char* TextOf(Rejection why) {
  switch (why) {
    case Rejection::BadFirmware:
      return "Неверный формат исходного файла прошивки";
    case Rejection::NoLogoSupport:
      return "Данная версия ПО весов не поддерживает печать логотипа";
    case Rejection::BadPicture:
      return "Ошибка формата файла логотипа";
    case Rejection::NoOutputFile:
      return "Невозможно создать временный файл в данной папке";
    case Rejection::WrittenFileBad:
      return "Проверка записанной прошивки не прошла. Исходный файл не изменён.";
  }
  return "";
}

// Both begin with the Cyrillic letters О and К; "файл  *new.dat" has two
// spaces.
const char* TextOf(Destination where) {
  return where == Destination::OverSource ? "ОК: Новая прошивка записана в исходный файл"
                                          : "ОК: Новая прошивка записана в файл  *new.dat";
}

constexpr char kInvertedPalette[] =
    "Палитра рисунка обратная: на этикетке чёрное и белое поменяются местами";

std::string TextOf(const PictureError& e) {
  switch (e.problem()) {
    case PictureProblem::NotAPicture:
      return "Файл не является рисунком, который можно прочитать";
    case PictureProblem::Damaged:
      return "Файл рисунка повреждён или обрезан";
    case PictureProblem::TooLarge:
      if (e.width() == 0) return "Рисунок слишком большой";
      return "Рисунок слишком большой: " + std::to_string(e.width()) + " x " +
             std::to_string(e.height()) +
             " точек (не больше 100 мегапикселей и 30000 точек по стороне)";
  }
  return "";
}

// Reports the command's outcome on the console.
class ConsoleHost final : public IPatchHost {
 public:
  explicit ConsoleHost(std::FILE* err) : err_(err) {}

  void ShowMessage(Rejection why) override {
    std::fprintf(err_, "%s\n", TextOf(why));
    // What was written did not read back right: a file error, not a verdict.
    exitCode = why == Rejection::WrittenFileBad ? kExitFileError : kExitMessage;
  }
  void ClearStatus() override {}
  void SetStatus(Destination where) override { status = TextOf(where); }
  void SetLogoNumber(int) override {}

  int exitCode = kExitOk;
  std::string status;

 private:
  std::FILE* err_;
};

// The conversion options shared by convert and insert --convert.
struct ConversionFlags {
  bool fit = false, fill = false, center = false, invert = false;
  std::string threshold, dither;

  void AddTo(CLI::App& command) {
    command.add_flag("--fit", fit);
    command.add_flag("--fill", fill);
    command.add_flag("--center", center);
    command.add_option("--threshold", threshold);
    command.add_option("--dither", dither);
    command.add_flag("--invert", invert);
  }
  bool Given() const {
    return fit || fill || center || invert || !threshold.empty() || !dither.empty();
  }

  ConversionOptions Options() const {
    ConversionOptions options;
    if (fit + fill + center > 1) throw UsageError{"choose one of --fit, --fill and --center"};
    if (fill) options.placement = Placement::Fill;
    if (center) options.placement = Placement::Center;
    if (!threshold.empty() && threshold != "auto") {
      int t = -1;
      const char* end = threshold.data() + threshold.size();
      const auto [at, error] = std::from_chars(threshold.data(), end, t);
      if (error != std::errc() || at != end || t < 0 || t > 255) {
        throw UsageError{"--threshold takes a number from 0 to 255, or auto"};
      }
      options.threshold = t;
    }
    if (!dither.empty()) {
      if (!threshold.empty()) throw UsageError{"--threshold and --dither exclude each other"};
      if (dither == "floyd-steinberg") {
        options.method = TwoLevelMethod::FloydSteinberg;
      } else if (dither == "atkinson") {
        options.method = TwoLevelMethod::Atkinson;
      } else {
        throw UsageError{"--dither takes floyd-steinberg or atkinson"};
      }
    }
    options.invert = invert;
    return options;
  }
};

// The names a command took, in order: the tokens that are not its options.
std::vector<std::string> NamesOf(const CLI::App& command, std::size_t count, const char* form) {
  std::vector<std::string> names = command.remaining();
  if (names.size() != count) throw UsageError{std::string(command.get_name()) + " takes " + form};
  return names;
}

// Reads a whole picture file to convert (shared with other readers).
std::vector<std::uint8_t> ReadPicture(const std::string& path, FileSystem& fs) {
  File file(fs);
  file.Open(path, OpenMode::ReadShared);
  if (file.Length() > kPictureFileLimit) throw PictureError(PictureProblem::TooLarge);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Length()));
  bytes.resize(file.ReadFull(bytes));
  return bytes;
}

// The firmware's whole image and its verdict; prints the verdict line.
struct LoadedFirmware {
  std::vector<std::uint8_t> image;
  FirmwareVerdict verdict;
};
LoadedFirmware LoadFirmware(const std::string& path, FileSystem& fs) {
  File file(fs);
  file.Open(path, OpenMode::Read);
  LoadedFirmware firmware;
  firmware.image = ReadFirmwareImage(file);
  file.Close();
  firmware.verdict = CheckFirmwareImage(firmware.image, 1).nVerdict;
  return firmware;
}

int Insert(const CLI::App& command, bool backup, bool convert, const ConversionFlags& flags,
           const TextFlags& text, FileSystem& fs, std::FILE* out, std::FILE* err) {
  const bool fromText = text.HasText();
  const auto names = fromText ? NamesOf(command, 2, "FIRMWARE --text TEXT NUMBER")
                              : NamesOf(command, 3, "FIRMWARE PICTURE NUMBER");
  const int n = LogoNumber(names.back());
  if (flags.Given() && !convert) throw UsageError{"conversion options need --convert"};
  if (text.Given() && !fromText) throw UsageError{"text options need --text"};
  if (fromText && convert) throw UsageError{"--text and --convert exclude each other"};
  InsertOptions options;
  options.keepBackup = backup;
  ConsoleHost host(err);
  bool inverted = false;
  if (fromText) {
    InsertLogoImage(names[0], MakeTextLogo(text.text, text, fs), n, host, fs, options);
  } else if (convert) {
    const ConversionOptions conversion = flags.Options();
    const LogoSlotImage dots = ConvertPicture(ReadPicture(names[1], fs), conversion);
    InsertLogoImage(names[0], dots, n, host, fs, options);
  } else {
    // A look at the picture's palette first, for the warning below.
    File picture(fs);
    if (!picture.TryOpen(names[1], OpenMode::ReadShared)) {
      const LogoPicture bmp = ReadLogoPicture(picture);
      inverted = IsLogoPicture(bmp) && HasInvertedPalette(bmp);
    }
    picture.Close();
    InsertLogo(names[0], names[1], n, host, fs, options);
  }
  if (host.exitCode != kExitOk) return host.exitCode;
  std::fprintf(out, "%s\n", host.status.c_str());
  if (inverted) std::fprintf(err, "%s\n", kInvertedPalette);
  return kExitOk;
}

int Check(const CLI::App& command, FileSystem& fs, std::FILE* out) {
  std::vector<std::string> names = command.remaining();
  if (names.empty() || names.size() > 2) throw UsageError{"check takes FIRMWARE [NUMBER]"};
  const int n = names.size() == 2 ? LogoNumber(names[1]) : 1;
  File file(fs);
  file.Open(names[0], OpenMode::Read);
  const FirmwareCheck check = ValidateFirmware(file, n);
  file.Close();
  std::fprintf(out, "%s\n", VerdictName(check.nVerdict));
  std::fprintf(out, "total:    0x%04X\n", check.wTotal);
  std::fprintf(out, "checksum: 0x%04X\n", check.wChecksum);
  std::fprintf(out, "slot %d:%s0x%04X\n", n, n < 10 ? "   " : "  ", check.wSlotSum);
  std::fprintf(out, "support:  0x%04X\n", check.wSupportSum);
  return check.nVerdict == FirmwareVerdict::Valid ? kExitOk : kExitMessage;
}

int Slots(const CLI::App& command, const std::string& sheet, FileSystem& fs, std::FILE* out) {
  const auto names = NamesOf(command, 1, "FIRMWARE");
  const LoadedFirmware firmware = LoadFirmware(names[0], fs);
  std::fprintf(out, "%s\n", VerdictName(firmware.verdict));
  if (firmware.verdict != FirmwareVerdict::Valid) return kExitMessage;
  std::array<std::optional<LogoSlotImage>, LOGO_SLOT_COUNT> shown;
  for (int n = 1; n <= LOGO_SLOT_COUNT; ++n) {
    const LogoSlotImage slot = LogoSlotOf(firmware.image, n);
    const SlotSummary summary = SummarizeSlot(slot);
    const bool empty = summary.state == SlotState::Empty;
    std::fprintf(out, "%d\t%s\t%d\t0x%04X\n", n, empty ? "empty" : "logo", summary.nDots,
                 summary.wSum);
    if (!empty) shown[static_cast<std::size_t>(n - 1)] = slot;
  }
  if (!sheet.empty()) {
    int width = 0, height = 0;
    const auto pixels = DrawContactSheet(shown, width, height);
    WriteFileAtomically(sheet, EncodePng(pixels, width, height), fs);
  }
  return kExitOk;
}

int Extract(const CLI::App& command, FileSystem& fs, std::FILE* err) {
  const auto names = NamesOf(command, 3, "FIRMWARE NUMBER OUT.bmp");
  const int n = LogoNumber(names[1]);
  const LoadedFirmware firmware = LoadFirmware(names[0], fs);
  if (firmware.verdict != FirmwareVerdict::Valid) {
    std::fprintf(err, "%s\n",
                 TextOf(firmware.verdict == FirmwareVerdict::BadFormat ? Rejection::BadFirmware
                                                                       : Rejection::NoLogoSupport));
    return kExitMessage;
  }
  WriteFileAtomically(names[2], MakeLogoPicture(LogoSlotOf(firmware.image, n)), fs);
  return kExitOk;
}

int Convert(const CLI::App& command, const ConversionFlags& flags, const std::string& preview,
            FileSystem& fs) {
  const auto names = NamesOf(command, 2, "INPUT OUT.bmp");
  const ConversionOptions options = flags.Options();
  const LogoSlotImage dots = ConvertPicture(ReadPicture(names[0], fs), options);
  WriteFileAtomically(names[1], MakeLogoPicture(dots), fs);
  if (!preview.empty()) {
    int width = 0, height = 0;
    const auto pixels = DrawPreview(dots, width, height);
    WriteFileAtomically(preview, EncodePng(pixels, width, height), fs);
  }
  return kExitOk;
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
  ConversionFlags flags;
  CLI::App* insert = app.add_subcommand("insert");
  insert->add_flag("--backup", backup);
  insert->add_flag("--convert", convert);
  flags.AddTo(*insert);
  CLI::App* check = app.add_subcommand("check");
  CLI::App* slots = app.add_subcommand("slots");
  slots->add_option("--sheet", sheet);
  CLI::App* extract = app.add_subcommand("extract");
  CLI::App* convertCommand = app.add_subcommand("convert");
  convertCommand->add_option("--preview", preview);
  // Only insert and convert take conversion options; the same flags object
  // serves both, as only one command runs.
  flags.AddTo(*convertCommand);
  TextFlags text;
  text.AddTo(*insert, true);
  CLI::App* textCommand = app.add_subcommand("text");
  text.AddTo(*textCommand, false);
  textCommand->add_option("--preview", preview);
  for (CLI::App* command : {insert, check, slots, extract, convertCommand, textCommand}) {
    command->set_help_flag();
    command->allow_extras();  // the file names and numbers, in order
  }

  try {
    // CLI11 takes the arguments in reverse order.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (app.get_subcommands().empty()) return usage("unknown command: " + first);
    return usage(e.what());
  }
  try {
    try {
      if (insert->parsed()) return Insert(*insert, backup, convert, flags, text, fs, out, err);
      if (textCommand->parsed()) return RunTextCommand(textCommand->remaining(), text, preview, fs);
      if (check->parsed()) return Check(*check, fs, out);
      if (slots->parsed()) return Slots(*slots, sheet, fs, out);
      if (extract->parsed()) return Extract(*extract, fs, err);
      return Convert(*convertCommand, flags, preview, fs);
    } catch (const UsageError& e) {
      return usage(e.problem);
    } catch (const TextUsageError& e) {
      return usage(e.problem);
    }
  } catch (const FileError& e) {
    std::fprintf(err, "%s\n", e.what());
    return kExitFileError;
  } catch (const PictureError& e) {
    std::fprintf(err, "%s\n", TextOf(e).c_str());
    return kExitMessage;
  } catch (const TextLogoError& e) {
    std::fprintf(err, "%s\n", TextOf(e).c_str());
    return kExitMessage;
  }
}

}  // namespace emblemix::cli
