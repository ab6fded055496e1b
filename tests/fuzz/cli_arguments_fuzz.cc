// Fuzzes emblemix-cli's command line: the input is its arguments, split at
// zero bytes (an argument can hold any other byte). RunCli runs them on an
// in-memory disk holding a valid firmware, a short one and the demo logo.
// Every run must end with one of the four exit codes, bad usage with the
// usage on stderr alone, no file left open and no temporary file behind,
// and the firmware either as it was or patched in one slot by a successful
// insert. The command lines a model written apart from the CLI can call
// exactly (no options: the usage errors, insert and check of the files on
// the disk) must give its exit code and output byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "emblemix_version.h"
#include "engine/firmware_image.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/expected_texts.h"
#include "tests/support/memory_file_system.h"

namespace emblemix::fuzz {
namespace {

using testing::MemoryFileSystem;

namespace texts = testing::texts;
const std::string kStatusOver = std::string(texts::kWrittenSource) + "\n";
const std::string kStatusBeside = std::string(texts::kWrittenNew) + "\n";
const std::string kRejections[] = {
    std::string(texts::kBadFirmware) + "\n",  std::string(texts::kNoLogoSupport) + "\n",
    std::string(texts::kBadPicture) + "\n",   std::string(texts::kNoTempFile) + "\n",
    std::string(texts::kVerifyFailed) + "\n",
};

// A stream whose text is kept in memory.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&data_, &size_)) { FUZZ_CHECK(file_ != nullptr); }
  ~MemoryStream() {
    if (file_) std::fclose(file_);
    std::free(data_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  std::FILE* file() { return file_; }
  std::string Text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// The model's reading of NUMBER: decimal digits only, 1 to 12.
bool IsLogoNumber(const std::string& text, int& n) {
  if (text.empty()) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000u);
  }
  n = static_cast<int>(value);
  return value >= 1 && value <= 12;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Which staged file a path names, once resolved ("" for none).
std::string Names(MemoryFileSystem& fs, const std::string& path) {
  if (path.empty() || path.back() == '/') return "";
  return fs.FinalPath(fs.ResolvePath(path));
}

const Bytes kShort = {1, 2, 3};

const std::vector<std::string> kStartEntries = {"/work/fw.dat", "/work/logo.bmp",
                                                "/work/short.dat"};

// The disk every run starts from, made again when a run left it otherwise.
MemoryFileSystem& Disk(bool fresh) {
  static MemoryFileSystem* fs = nullptr;
  if (fresh || fs == nullptr) {
    delete fs;
    fs = new MemoryFileSystem("/work");
    fs->SetFile("/work/fw.dat", SampleFirmware());
    fs->SetFile("/work/short.dat", kShort);
    fs->SetFile("/work/logo.bmp", DemoLogo());
    fs->MakeFolder("/work/folder");
  }
  return *fs;
}

// What the parser reads as more than a name: an option ("-x", "--x"), the
// end of options ("--") or the end of a command ("++").
bool IsOption(const std::string& arg) { return (!arg.empty() && arg[0] == '-') || arg == "++"; }

bool IsCommand(const std::string& arg) {
  return arg == "insert" || arg == "check" || arg == "slots" || arg == "extract" ||
         arg == "convert" || arg == "text";
}

void Run(const std::vector<std::string>& args) {
  MemoryFileSystem& fs = Disk(false);
  MemoryStream out, err;
  const int code = cli::RunCli(args, fs, out.file(), err.file());
  const std::string o = out.Text(), e = err.Text();
  SetContext("exit " + std::to_string(code) + ", stdout \"" + o.substr(0, 200) + "\", stderr \"" +
             e.substr(0, 200) + "\"");
  FUZZ_CHECK(fs.OpenHandles() == 0);

  // Every run: one of the four exit codes; bad usage says what was wrong,
  // then the usage, on stderr only.
  const std::string usage = "usage: emblemix-cli insert FIRMWARE PICTURE NUMBER";
  FUZZ_CHECK(code == 0 || code == 1 || code == 2 || code == 64);
  if (code == 64) {
    FUZZ_CHECK(o.empty() && StartsWith(e, "emblemix-cli: "));
    FUZZ_CHECK(e.find("\n" + usage) != std::string::npos);
  }
  const auto expectUsage = [&](const std::string& problem) {
    FUZZ_CHECK(code == 64);
    FUZZ_CHECK(StartsWith(e, "emblemix-cli: " + problem + "\n" + usage));
  };

  // The command lines a model can call exactly: no options among them.
  const std::string command = args.empty() ? "" : args[0];
  const std::size_t operands = args.empty() ? 0 : args.size() - 1;
  const bool plain = std::none_of(args.begin() + (args.empty() ? 0 : 1), args.end(), IsOption);
  int n = 1;
  if (args.empty()) {
    expectUsage("no command given");
  } else if (command == "--help" || command == "-h") {
    FUZZ_CHECK(code == 0 && e.empty() && StartsWith(o, usage));
  } else if (command == "--version") {
    FUZZ_CHECK(code == 0 && e.empty());
    FUZZ_CHECK(o == std::string("emblemix-cli ") + EMBLEMIX_VERSION_TEXT + "\n");
  } else if (command == "insert" && plain && operands == 3) {
    const std::string firmware = Names(fs, args[1]), picture = Names(fs, args[2]);
    if (!IsLogoNumber(args[3], n)) {
      expectUsage("NUMBER must be a whole number from 1 to 12");
    } else {
      if (code == 0) {
        FUZZ_CHECK(o == kStatusOver || o == kStatusBeside);
      } else {
        FUZZ_CHECK(o.empty() && EndsWith(e, "\n"));
      }
      if (code == 1) {
        bool known = false;
        for (const std::string& text : kRejections) known = known || e == text;
        FUZZ_CHECK(known);
      }
      // The files that exist call for one outcome each.
      if (firmware == "/work/fw.dat" && picture == "/work/logo.bmp") {
        FUZZ_CHECK(code == 0 && o == kStatusOver && e.empty());
      } else if (firmware == "/work/short.dat") {
        FUZZ_CHECK(code == 1 && e == kRejections[0]);
      } else if (firmware == "/work/fw.dat" && picture == "/work/short.dat") {
        FUZZ_CHECK(code == 1 && e == kRejections[2]);
      } else if (args[1].empty()) {
        FUZZ_CHECK(code == 2 && e == "an unnamed file was not found.\n");
      }
    }
  } else if (command == "check" && plain && (operands == 1 || operands == 2)) {
    if (operands == 2 && !IsLogoNumber(args[2], n)) {
      expectUsage("NUMBER must be a whole number from 1 to 12");
    } else {
      const std::string firmware = Names(fs, args[1]);
      if (code == 2) FUZZ_CHECK(o.empty() && !e.empty());
      if (firmware == "/work/fw.dat" || firmware == "/work/short.dat") {
        const FirmwareCheck check = CheckFirmwareImage(*fs.Contents(firmware), n);
        char expected[160];
        std::snprintf(
            expected, sizeof expected,
            "%s\ntotal:    0x%04X\nchecksum: 0x%04X\nslot %d:%s0x%04X\nsupport:  0x%04X\n",
            firmware == "/work/fw.dat" ? "Valid" : "BadFormat", check.wTotal, check.wChecksum, n,
            n < 10 ? "   " : "  ", check.wSlotSum, check.wSupportSum);
        FUZZ_CHECK(o == expected && e.empty());
        FUZZ_CHECK(code == (firmware == "/work/fw.dat" ? 0 : 1));
      }
    }
  } else if (command == "check" && plain) {
    expectUsage("check takes FIRMWARE [NUMBER]");
  } else if (!IsOption(command) && std::none_of(args.begin(), args.end(), IsCommand)) {
    expectUsage("unknown command: " + command);
  }

  // The firmware changes only by a successful insert, which patches slot n
  // and the checksum and nothing else, and keeps the old one as .bak when
  // asked to. The demo logo, unconverted, is its slot image exactly.
  const Bytes* firmware = fs.Contents("/work/fw.dat");
  FUZZ_CHECK(firmware != nullptr);
  const bool inserted = command == "insert" && code == 0 && *firmware != SampleFirmware();
  if (inserted) {
    const bool converted = std::find(args.begin(), args.end(), "--convert") != args.end();
    const auto slot = firmware->begin() + SlotOffset(n);
    LogoSlotImage image;
    std::copy(slot, slot + kSlotSize, image.begin());
    if (!converted && plain) FUZZ_CHECK(std::ranges::equal(image, ExpectedSlot(DemoLogo())));
    // n from the command line when the model read it; else the slot that changed.
    if (!plain) {
      for (int k = 1; k <= kSlotCount; ++k) {
        const auto at = SampleFirmware().begin() + SlotOffset(k);
        if (!std::equal(at, at + kSlotSize, firmware->begin() + SlotOffset(k))) n = k;
      }
      std::copy(firmware->begin() + SlotOffset(n), firmware->begin() + SlotOffset(n) + kSlotSize,
                image.begin());
    }
    FUZZ_CHECK(IsPatchOf(*firmware, SampleFirmware(), n, image));
  } else {
    FUZZ_CHECK(*firmware == SampleFirmware());
  }
  FUZZ_CHECK(*fs.Contents("/work/short.dat") == kShort);
  FUZZ_CHECK(*fs.Contents("/work/logo.bmp") == DemoLogo());
  if (const Bytes* backup = fs.Contents("/work/fw.dat.bak")) {
    FUZZ_CHECK(*backup == SampleFirmware());
  }
  // Only a command that writes (insert, extract, convert, slots --sheet)
  // leaves new files; no temporary file stays.
  for (const auto& entry : fs.Entries()) {
    FUZZ_CHECK(entry.find("/~emblemix-") == std::string::npos);
  }
  if (command == "check") FUZZ_CHECK(fs.Entries() == kStartEntries);
  if (inserted || fs.Entries() != kStartEntries) Disk(true);
}

}  // namespace
}  // namespace emblemix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size > 0) {
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        args.push_back(arg);
        arg.clear();
      } else {
        arg += static_cast<char>(data[i]);
      }
    }
    args.push_back(arg);
  }
  if (args.size() > 8) return -1;  // not a command line worth keeping
  emblemix::fuzz::Run(args);
  return 0;
}
