// The command line of emblemix-cli, apart from the process: main() runs it
// on the native file system and the process's stdout and stderr; the fuzz
// and unit tests run it on an in-memory file system and memory streams.
#include "cli/cli_main.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"
#include "emblemix_version.h"

namespace emblemix::cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitMessage = 1;
constexpr int kExitFileError = 2;
constexpr int kExitUsage = 64;

constexpr char kUsage[] =
    "usage: emblemix-cli insert FIRMWARE PICTURE NUMBER\n"
    "       emblemix-cli check FIRMWARE [NUMBER]\n"
    "       emblemix-cli --help | --version\n"
    "\n"
    "insert  puts the 128x128 1-bit BMP PICTURE into logo slot NUMBER (1 to 12)\n"
    "        of FIRMWARE; the patched firmware replaces FIRMWARE, or is written\n"
    "        beside it as ...new.dat when FIRMWARE cannot be written.\n"
    "check   validates FIRMWARE and prints its verdict and sums (slot NUMBER,\n"
    "        default 1).\n"
    "\n"
    "exit status: 0 done, 1 rejected (the reason on stderr), 2 file error,\n"
    "64 bad usage.\n";

int Usage(std::FILE* err, const char* problem) {
  std::fprintf(err, "emblemix-cli: %s\n%s", problem, kUsage);
  return kExitUsage;
}

// A logo number: a whole decimal number from 1 to 12, nothing else.
bool ParseLogoNumber(std::string_view text, int& n) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  return error == std::errc() && at == end && n >= 1 && n <= emblemix::LOGO_SLOT_COUNT;
}

// What the command says, in the words the dialog uses.
const char* TextOf(emblemix::Rejection why) {
  switch (why) {
    case emblemix::Rejection::BadFirmware:
      return "Неверный формат исходного файла прошивки";
    case emblemix::Rejection::NoLogoSupport:
      return "Данная версия ПО весов не поддерживает печать логотипа";
    case emblemix::Rejection::BadPicture:
      return "Ошибка формата файла логотипа";
    case emblemix::Rejection::NoOutputFile:
      return "Невозможно создать временный файл в данной папке";
    case emblemix::Rejection::WrittenFileBad:
      return "Проверка записанной прошивки не прошла. Исходный файл не изменён.";
  }
  return "";
}

// Both begin with the Cyrillic letters О and К; "файл  *new.dat" has two
// spaces.
const char* TextOf(emblemix::Destination where) {
  return where == emblemix::Destination::OverSource
             ? "ОК: Новая прошивка записана в исходный файл"
             : "ОК: Новая прошивка записана в файл  *new.dat";
}

// Reports the command's outcome on the console.
class ConsoleHost final : public emblemix::IPatchHost {
 public:
  explicit ConsoleHost(std::FILE* err) : err_(err) {}

  void ShowMessage(emblemix::Rejection why) override {
    std::fprintf(err_, "%s\n", TextOf(why));
    // What was written did not read back right: a file error, not a verdict.
    exitCode = why == emblemix::Rejection::WrittenFileBad ? kExitFileError : kExitMessage;
  }
  void ClearStatus() override {}
  void SetStatus(emblemix::Destination where) override { status = TextOf(where); }
  void SetLogoNumber(int) override {}

  int exitCode = kExitOk;
  std::string status;

 private:
  std::FILE* err_;
};

int Insert(const std::vector<std::string>& args, FileSystem& fs, std::FILE* out,
           std::FILE* err) {
  if (args.size() != 3) return Usage(err, "insert takes FIRMWARE PICTURE NUMBER");
  int n = 0;
  if (!ParseLogoNumber(args[2], n)) return Usage(err, "NUMBER must be a whole number from 1 to 12");
  ConsoleHost host(err);
  emblemix::InsertLogo(args[0], args[1], n, host, fs);
  if (host.exitCode != kExitOk) return host.exitCode;
  std::fprintf(out, "%s\n", host.status.c_str());
  return kExitOk;
}

int Check(const std::vector<std::string>& args, FileSystem& fs, std::FILE* out,
          std::FILE* err) {
  if (args.empty() || args.size() > 2) return Usage(err, "check takes FIRMWARE [NUMBER]");
  int n = 1;
  if (args.size() == 2 && !ParseLogoNumber(args[1], n)) {
    return Usage(err, "NUMBER must be a whole number from 1 to 12");
  }
  emblemix::File file(fs);
  file.Open(args[0], emblemix::OpenMode::Read);
  const emblemix::FirmwareCheck check = emblemix::ValidateFirmware(file, n);
  file.Close();
  std::fprintf(out, "%s\n", emblemix::VerdictName(check.nVerdict));
  std::fprintf(out, "total:    0x%04X\n", check.wTotal);
  std::fprintf(out, "checksum: 0x%04X\n", check.wChecksum);
  std::fprintf(out, "slot %d:%s0x%04X\n", n, n < 10 ? "   " : "  ", check.wSlotSum);
  std::fprintf(out, "support:  0x%04X\n", check.wSupportSum);
  return check.nVerdict == emblemix::FirmwareVerdict::Valid ? kExitOk : kExitMessage;
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, FileSystem& fs, std::FILE* out,
           std::FILE* err) {
  if (arguments.empty()) return Usage(err, "no command given");
  const std::string& command = arguments.front();
  const std::vector<std::string> args(arguments.begin() + 1, arguments.end());
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, out);
    return kExitOk;
  }
  if (command == "--version") {
    std::fprintf(out, "emblemix-cli %s\n", EMBLEMIX_VERSION_TEXT);
    return kExitOk;
  }
  try {
    if (command == "insert") return Insert(args, fs, out, err);
    if (command == "check") return Check(args, fs, out, err);
  } catch (const emblemix::FileError& e) {
    std::fprintf(err, "%s\n", e.what());
    return kExitFileError;
  }
  return Usage(err, ("unknown command: " + command).c_str());
}

}  // namespace emblemix::cli
