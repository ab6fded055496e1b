// Fuzzes firmware validation: ValidateFirmware reading a file from the
// in-memory file system, or CheckFirmwareImage on the same bytes, must give
// the sums and verdict that a model kept apart from the engine's code
// gives, whatever the file holds.
//
// A real firmware is 1 MB, too big to be a fuzzer's input, so an input is a
// recipe. Its last bytes (FuzzedDataProvider takes numbers from the end)
// choose the slot, the reading conditions (short reads, one operation
// failing) and the way in; then either
//   - the rest of the input is the whole file (any short file), or
//   - it lists edits of a valid sample firmware: bytes changed in the
//     leading area, the slot, the logo-support block, the checksum word,
//     at a read boundary or anywhere, an optional checksum repair and an
//     optional change of length. The model follows each edit by its word's
//     difference.
// The sample is edited in place and restored after each run.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/file.h"
#include "engine/firmware_image.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/memory_file_system.h"

namespace emblemix::fuzz {
namespace {

using testing::FaultFileSystem;
using testing::MemoryFileSystem;

constexpr char kPath[] = "/work/fw.dat";

struct Expected {
  std::uint32_t nBytes = 0;
  std::uint16_t wTotal = kSumSeed;
  std::uint16_t wChecksum = 0;
  std::uint16_t wSlotSum = 0;
  std::uint16_t wSupportSum = kSupportSeed;
};

FirmwareVerdict VerdictOf(const Expected& e) {
  if (e.nBytes != kFirmwareSize || e.wTotal != 0) return FirmwareVerdict::BadFormat;
  return e.wSupportSum != 0 ? FirmwareVerdict::NoLogoSupport : FirmwareVerdict::Valid;
}

void CheckAgainst(const FirmwareCheck& got, const Expected& e) {
  FUZZ_CHECK(got.nBytes == e.nBytes);
  FUZZ_CHECK(got.wTotal == e.wTotal);
  FUZZ_CHECK(got.wChecksum == e.wChecksum);
  FUZZ_CHECK(got.wSlotSum == e.wSlotSum);
  FUZZ_CHECK(got.wSupportSum == e.wSupportSum);
  FUZZ_CHECK(got.nVerdict == VerdictOf(e));
}

// The sample on the in-memory disk, with its sums for every slot.
struct Sample {
  Sample() : fs("/work") {
    fs.SetFile(kPath, SampleFirmware());
    bytes = fs.Contents(kPath);
    bytes->reserve(kFirmwareSize + 8);  // room for the length changes
    const Bytes& b = *bytes;
    total = PlainWordSum(std::span(b).subspan(kSummedFrom), kSumSeed);
    support = PlainWordSum(std::span(b).subspan(kLogoSupport, kSlotSize), kSupportSeed);
    for (int n = 1; n <= kSlotCount; ++n) {
      slots[n] = PlainWordSum(std::span(b).subspan(SlotOffset(n), kSlotSize), 0);
    }
  }
  MemoryFileSystem fs;
  Bytes* bytes;
  std::uint16_t total, support, slots[kSlotCount + 1];
};

// A change of one byte, and what it does to a word sum.
struct Edit {
  std::uint32_t offset;
  std::uint8_t old;
};

std::uint16_t WordDelta(std::uint32_t offset, std::uint8_t from, std::uint8_t to) {
  const int delta = (to - from) * (offset % 2 ? 256 : 1);
  return static_cast<std::uint16_t>(delta);  // modulo 65,536
}

// Validates the file through `fs` with `failAt` (0: none) failing; a
// failure must come out as the FileError it was, never as a verdict.
std::optional<FirmwareCheck> Validate(MemoryFileSystem& memory, int n, int failAt) {
  FaultFileSystem fs(memory);
  if (failAt > 0) fs.FailAt(failAt, FileError::hardIO);
  std::optional<FirmwareCheck> check;
  try {
    File file(fs);
    file.Open("fw.dat", OpenMode::Read);
    const FirmwareCheck read = ValidateFirmware(file, n);
    file.Close();
    check = read;
  } catch (const FileError& e) {
    FUZZ_CHECK(failAt > 0 && failAt <= fs.count());
    FUZZ_CHECK(e.cause() == FileError::hardIO);
  }
  if (check) FUZZ_CHECK(failAt == 0 || failAt > fs.count());
  FUZZ_CHECK(memory.OpenHandles() == 0);
  return check;
}

void RunRawFile(MemoryFileSystem& fs, int n, int failAt, const std::vector<std::uint8_t>& file) {
  Expected e;
  e.nBytes = static_cast<std::uint32_t>(file.size());
  if (file.size() == kFirmwareSize) return;  // longer than any input
  fs.SetFile("/work/fw.dat", file);
  CheckAgainst(CheckFirmwareImage(file, n), e);
  if (const auto check = Validate(fs, n, failAt)) CheckAgainst(*check, e);
}

void RunEditedSample(Sample& sample, int n, int failAt, bool fromFile, FuzzedDataProvider& in) {
  Bytes& b = *sample.bytes;
  Expected e{kFirmwareSize, sample.total, 0, sample.slots[n], sample.support};
  std::vector<Edit> edits;
  const auto change = [&](std::uint32_t offset, std::uint8_t to) {
    edits.push_back({offset, b[offset]});
    const std::uint16_t delta = WordDelta(offset, b[offset], to);
    b[offset] = to;
    if (offset >= kSummedFrom) e.wTotal = static_cast<std::uint16_t>(e.wTotal + delta);
    if (offset >= SlotOffset(n) && offset < SlotOffset(n) + kSlotSize) {
      e.wSlotSum = static_cast<std::uint16_t>(e.wSlotSum + delta);
    }
    if (offset >= kLogoSupport && offset < kLogoSupport + kSlotSize) {
      e.wSupportSum = static_cast<std::uint16_t>(e.wSupportSum + delta);
    }
  };

  const int count = in.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    const std::uint32_t offset = PickFirmwareOffset(in, n);
    change(offset, in.ConsumeIntegral<std::uint8_t>());
  }
  if (in.ConsumeBool()) {
    // Repair the checksum word so that the total is 0 again.
    const std::uint16_t word =
        static_cast<std::uint16_t>(b[kChecksum] + 256u * b[kChecksum + 1] - e.wTotal);
    change(kChecksum, static_cast<std::uint8_t>(word & 0xFF));
    change(kChecksum + 1, static_cast<std::uint8_t>(word >> 8));
    FUZZ_CHECK(e.wTotal == 0);
  }
  e.wChecksum = static_cast<std::uint16_t>(b[kChecksum] + 256u * b[kChecksum + 1]);

  // A length off by a few bytes is judged by its length alone.
  const int lengthChange = in.ConsumeBool() ? in.ConsumeIntegralInRange(-3, 3) : 0;
  if (lengthChange != 0) {
    b.resize(static_cast<std::size_t>(static_cast<int>(kFirmwareSize) + lengthChange));
    e = Expected{};
    e.nBytes = static_cast<std::uint32_t>(b.size());
  }

  // One of the two ways in per input: each pass over 1 MB counts.
  if (fromFile) {
    if (const auto check = Validate(sample.fs, n, failAt)) CheckAgainst(*check, e);
  } else {
    CheckAgainst(CheckFirmwareImage(b, n), e);
  }

  // Undo: the bytes a shortening cut off, then each edit, last first.
  b.resize(kFirmwareSize);
  std::copy(SampleFirmware().end() - 3, SampleFirmware().end(), b.end() - 3);
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) b[edit->offset] = edit->old;
}

}  // namespace
}  // namespace emblemix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace emblemix;
  using namespace emblemix::fuzz;
  static Sample sample;
  FuzzedDataProvider in(data, size);
  const int n = in.ConsumeIntegralInRange(1, kSlotCount);
  // Reads of any size the system may return, and one operation failing.
  // Short reads, not so short that reading 1 MB takes long.
  sample.fs.SetChunkLimit(in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint64_t>(1000, 70000)
                                           : UINT64_MAX);
  const int failAt = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 40) : 0;
  if (in.ConsumeBool()) {
    MemoryFileSystem fs("/work");
    fs.SetChunkLimit(in.ConsumeIntegralInRange<std::uint64_t>(1, 5000));
    RunRawFile(fs, n, failAt, in.ConsumeRemainingBytes<std::uint8_t>());
  } else {
    RunEditedSample(sample, n, failAt, in.ConsumeBool(), in);
  }
  return 0;
}
