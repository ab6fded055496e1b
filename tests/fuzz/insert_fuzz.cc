// Fuzzes the OK command against what the disk can do to it. The input picks
// a scene on the in-memory disk: the firmware (valid, damaged, without logo
// support, short, missing) and its permissions, how its path is written
// (relative, with "." or "..", through a link, a link in another folder),
// the picture (the demo logo, the input's own bytes, missing), an older
// ...new.dat, a read-only folder, files held by another program, a disk
// that fills up, short reads and writes, one operation failing, a byte
// stored wrong, and a backup of the source (linked or copied). Whatever
// happens, the firmware comes out patched exactly or untouched, a
// ...new.dat only where the source cannot be written, a backup only as the
// firmware was, nothing is left open and no temporary file stays; and where
// no failure was planned, the outcome is the one the scene calls for.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/file.h"
#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/recording_host.h"

namespace emblemix::fuzz {
namespace {

using testing::FaultFileSystem;
using testing::MemoryFileSystem;
using testing::RecordingHost;

constexpr char kFirmware[] = "/work/fw.dat";
constexpr char kPicture[] = "/work/logo.bmp";

enum class FirmwareKind { Valid, BadChecksum, NoLogoSupport, Short, Missing, kMaxValue = Missing };
enum class Older { None, Writable, ReadOnly, Folder, Held, kMaxValue = Held };

// How the firmware's path is given, and where its ...new.dat goes.
struct PathForm {
  const char* path;
  const char* output;
};
constexpr PathForm kPathForms[] = {
    {"fw.dat", "/work/fwnew.dat"},
    {"/work/fw.dat", "/work/fwnew.dat"},
    {"./fw.dat", "/work/fwnew.dat"},
    {"sub/../fw.dat", "/work/fwnew.dat"},
    {"link.dat", "/work/linknew.dat"},          // /work/link.dat -> fw.dat
    {"/other/link.dat", "/other/linknew.dat"},  // -> /work/fw.dat
};

struct Scene {
  int n = 1;
  FirmwareKind firmware = FirmwareKind::Valid;
  std::uint32_t firmwareMode = 0644;
  PathForm form = kPathForms[0];
  std::optional<Bytes> picture;  // none: missing
  Older older = Older::None;
  bool folderWritable = true;
  bool firmwareHeld = false, firmwareRead = false, pictureHeld = false;
  std::optional<std::uint64_t> capacityLeft;
  std::uint64_t chunk = UINT64_MAX;
  int failAt = 0;
  FileError::Cause failCause = FileError::hardIO;
  std::optional<std::uint64_t> corruptAt;
  bool keepBackup = false;  // InsertOptions::keepBackup
  bool hardLinks = true;    // whether the disk can link the backup
};

// The firmware of each kind, made once.
const Bytes& FirmwareOf(FirmwareKind kind) {
  static const auto made = [] {
    std::map<FirmwareKind, Bytes> firmware;
    for (auto k : {FirmwareKind::Valid, FirmwareKind::BadChecksum, FirmwareKind::NoLogoSupport,
                   FirmwareKind::Short}) {
      Bytes& b = firmware[k] = SampleFirmware();
      if (k == FirmwareKind::BadChecksum) b[5000] ^= 0x10;
      if (k == FirmwareKind::NoLogoSupport) {
        b[kLogoSupport + 7] ^= 0x01;
        FixChecksum(b);
      }
      if (k == FirmwareKind::Short) b.resize(kFirmwareSize - 2);
    }
    return firmware;
  }();
  return made.at(kind);
}

const Bytes kOlderOutput = {1, 2, 3};

bool Accepted(const Bytes& picture) {
  return picture.size() == kPictureSize && picture[kPictureWidth] == 0x80 &&
         picture[kPictureHeight] == 0x80;
}

// What the scene calls for when nothing was planned to fail: the host's
// last call, or "error <cause>" for a FileError.
std::string ExpectedOutcome(const Scene& s) {
  if (s.firmware == FirmwareKind::Missing) return "error fileNotFound";
  if ((s.firmwareMode & 0400) == 0) return "error accessDenied";
  if (s.firmwareHeld) return "error sharingViolation";
  if (s.firmware == FirmwareKind::BadChecksum || s.firmware == FirmwareKind::Short) {
    return "message BadFirmware";
  }
  if (s.firmware == FirmwareKind::NoLogoSupport) return "message NoLogoSupport";
  if (!s.picture) return "error fileNotFound";
  if (s.pictureHeld) return "error sharingViolation";
  if (!Accepted(*s.picture)) return "message BadPicture";
  // The work file lies in the folder of the file it becomes: the
  // firmware's (/work) when it is replaced, else that of ...new.dat, which
  // for a linked firmware is the link's own folder (/other, writable).
  const bool overSource = (s.firmwareMode & 0200) != 0;
  const bool besideInOther = std::string_view(s.form.output).rfind("/other/", 0) == 0;
  if (!s.folderWritable && (overSource || !besideInOther)) return "message NoOutputFile";
  if (s.corruptAt) return "message WrittenFileBad";
  if (s.firmwareMode & 0200) return "status OverSource";
  if (s.older == Older::None || s.older == Older::Writable) return "status BesideSource";
  return "message NoOutputFile";
}

const char* CauseName(FileError::Cause cause) {
  switch (cause) {
    case FileError::fileNotFound:
      return "fileNotFound";
    case FileError::accessDenied:
      return "accessDenied";
    case FileError::sharingViolation:
      return "sharingViolation";
    default:
      return "other";
  }
}

Scene ReadScene(FuzzedDataProvider& in) {
  Scene s;
  s.n = in.ConsumeIntegralInRange(1, kSlotCount);
  s.firmware = in.ConsumeEnum<FirmwareKind>();
  constexpr std::uint32_t kModes[] = {0644, 0444, 0200, 0600};
  s.firmwareMode = in.PickValueInArray(kModes);
  s.form = in.PickValueInArray(kPathForms);
  s.older = in.ConsumeEnum<Older>();
  s.folderWritable = in.ConsumeProbability<float>() > 0.1f;
  s.firmwareHeld = in.ConsumeProbability<float>() < 0.05f;
  s.firmwareRead = s.firmwareHeld && in.ConsumeBool();
  s.pictureHeld = in.ConsumeProbability<float>() < 0.05f;
  if (in.ConsumeBool()) s.capacityLeft = in.ConsumeIntegralInRange<std::uint64_t>(0, 2100000);
  // Short reads and writes, not so short that a 1 MB copy takes long.
  if (in.ConsumeBool()) s.chunk = in.ConsumeIntegralInRange<std::uint64_t>(1000, 70000);
  if (in.ConsumeBool()) {
    s.failAt = in.ConsumeIntegralInRange(1, 120);
    constexpr FileError::Cause kCauses[] = {FileError::hardIO, FileError::diskFull,
                                            FileError::accessDenied, FileError::sharingViolation};
    s.failCause = in.PickValueInArray(kCauses);
  }
  if (in.ConsumeProbability<float>() < 0.05f) {
    s.corruptAt = PickFirmwareOffset(in, s.n);
  }
  s.keepBackup = in.ConsumeBool();
  s.hardLinks = in.ConsumeBool();
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      s.picture = in.ConsumeRemainingBytes<std::uint8_t>();
      break;
    case 1:
      break;  // missing
    default:
      s.picture = DemoLogo();
  }
  return s;
}

// Puts the scene on the disk; returns each file and what it holds.
std::map<std::string, const Bytes*> Stage(const Scene& s, MemoryFileSystem& fs) {
  std::map<std::string, const Bytes*> files;
  const auto put = [&](const std::string& path, const Bytes& bytes, std::uint32_t mode) {
    fs.SetFile(path, bytes, mode);
    files[path] = &bytes;
  };
  fs.MakeFolder("/work/sub");
  fs.MakeFolder("/other");
  if (s.firmware != FirmwareKind::Missing) put(kFirmware, FirmwareOf(s.firmware), s.firmwareMode);
  fs.SetLink("/work/link.dat", "fw.dat");
  fs.SetLink("/other/link.dat", kFirmware);
  if (s.picture) put(kPicture, *s.picture, 0644);
  switch (s.older) {
    case Older::Writable:
    case Older::Held:
      put(s.form.output, kOlderOutput, 0644);
      break;
    case Older::ReadOnly:
      put(s.form.output, kOlderOutput, 0444);
      break;
    case Older::Folder:
      fs.MakeFolder(s.form.output);
      break;
    case Older::None:
      break;
  }
  if (s.older == Older::Held) fs.HoldByOtherProgram(s.form.output, false);
  if (s.firmwareHeld && s.firmware != FirmwareKind::Missing) {
    fs.HoldByOtherProgram(kFirmware, s.firmwareRead);
  }
  if (s.pictureHeld && s.picture) fs.HoldByOtherProgram(kPicture, false);
  fs.MakeFolder("/work", s.folderWritable);
  fs.SetChunkLimit(s.chunk);
  fs.SetHardLinks(s.hardLinks);
  return files;
}

std::string Describe(const Scene& s) {
  std::string text = "slot " + std::to_string(s.n) + ", firmware kind " +
                     std::to_string(static_cast<int>(s.firmware)) + " mode " +
                     std::to_string(s.firmwareMode) + " as " + s.form.path + ", picture " +
                     (s.picture ? std::to_string(s.picture->size()) + " bytes" : "missing") +
                     ", older ...new.dat " + std::to_string(static_cast<int>(s.older)) +
                     ", folder " + (s.folderWritable ? "writable" : "read-only");
  if (s.firmwareHeld) text += s.firmwareRead ? ", firmware read elsewhere" : ", firmware held";
  if (s.pictureHeld) text += ", picture held";
  if (s.capacityLeft) text += ", " + std::to_string(*s.capacityLeft) + " bytes free";
  if (s.chunk != UINT64_MAX) text += ", reads and writes of " + std::to_string(s.chunk);
  if (s.failAt) {
    text += ", operation " + std::to_string(s.failAt) + " fails with cause " +
            std::to_string(static_cast<int>(s.failCause));
  }
  if (s.corruptAt) text += ", written byte " + std::to_string(*s.corruptAt) + " stored wrong";
  if (s.keepBackup) text += s.hardLinks ? ", backup (linked)" : ", backup (copied)";
  return text;
}

void Run(const Scene& s) {
  SetContext(Describe(s));
  MemoryFileSystem memory("/work");
  const auto files = Stage(s, memory);
  const auto entriesBefore = memory.Entries();
  if (s.capacityLeft) {
    std::uint64_t used = 0;
    for (const auto& [path, bytes] : files) used += bytes->size();
    memory.SetCapacity(used + *s.capacityLeft);
  }

  FaultFileSystem fs(memory);
  if (s.failAt > 0) fs.FailAt(s.failAt, s.failCause);
  if (s.corruptAt) fs.CorruptTempAt(*s.corruptAt);
  RecordingHost host;
  std::string outcome;
  try {
    InsertOptions options;
    options.keepBackup = s.keepBackup;
    InsertLogo(s.form.path, "logo.bmp", s.n, host, fs, options);
    outcome = host.calls.back();
  } catch (const FileError& e) {
    outcome = std::string("error ") + CauseName(e.cause());
  }

  FUZZ_CHECK(memory.OpenHandles() == 0);
  const std::string number = "number " + std::to_string(s.n);
  const std::string next = "number " + std::to_string(s.n % kSlotCount + 1);
  FUZZ_CHECK(host.calls.size() >= 2 && host.calls[0] == number && host.calls[1] == "status ");
  const bool planned = (s.failAt > 0 && s.failAt <= fs.count()) || s.capacityLeft.has_value();

  // The one file a success writes: the source, or the ...new.dat beside it.
  std::string written;
  if (outcome == "status OverSource" || outcome == "status BesideSource") {
    FUZZ_CHECK(host.calls == (std::vector<std::string>{number, "status ", next, outcome}));
    FUZZ_CHECK(s.firmware == FirmwareKind::Valid && s.picture && Accepted(*s.picture));
    const bool over = outcome == "status OverSource";
    written = over ? kFirmware : s.form.output;
    const Bytes* bytes = memory.Contents(written);
    FUZZ_CHECK(bytes != nullptr);
    FUZZ_CHECK(IsPatchOf(*bytes, FirmwareOf(FirmwareKind::Valid), s.n, ExpectedSlot(*s.picture)));
    // Over the source it keeps the source's permissions; beside it, a new
    // file's.
    FUZZ_CHECK(memory.Mode(written) == (over ? s.firmwareMode : 0644u));
    // An older ...new.dat is replaced only when it could be written.
    if (!over && !planned) FUZZ_CHECK(s.older == Older::None || s.older == Older::Writable);
  } else {
    FUZZ_CHECK(host.calls.size() == (outcome.rfind("message", 0) == 0 ? 3u : 2u));
  }
  // A backup, where one was asked for, is the firmware as it was; the
  // source is replaced only once it is there.
  constexpr char kBackup[] = "/work/fw.dat.bak";
  const Bytes* backup = memory.Contents(kBackup);
  if (outcome == "status OverSource" && s.keepBackup) FUZZ_CHECK(backup != nullptr);
  if (backup) {
    FUZZ_CHECK(s.keepBackup && *backup == FirmwareOf(s.firmware));
    FUZZ_CHECK(memory.Mode(kBackup) == s.firmwareMode);
  }

  // No temporary file stays, but where removing it was the operation made
  // to fail; every other file is as it was.
  auto entriesAfter = memory.Entries();
  if (!written.empty() && !files.count(written)) std::erase(entriesAfter, written);
  if (backup) std::erase(entriesAfter, kBackup);
  const bool removeFailed =
      s.failAt > 0 && s.failAt <= fs.count() &&
      fs.log()[static_cast<std::size_t>(s.failAt - 1)].rfind("Remove ", 0) == 0;
  if (removeFailed) {
    std::erase_if(entriesAfter, [](const std::string& entry) {
      return entry.find("/~emblemix-") != std::string::npos;
    });
  }
  FUZZ_CHECK(entriesAfter == entriesBefore);
  for (const auto& [path, bytes] : files) {
    if (path != written) FUZZ_CHECK(*memory.Contents(path) == *bytes);
  }

  if (!planned) FUZZ_CHECK(outcome == ExpectedOutcome(s));
}

}  // namespace
}  // namespace emblemix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  emblemix::fuzz::Run(emblemix::fuzz::ReadScene(in));
  return 0;
}
