// Fuzzes the logo picture: the input is the picture file itself. Reading it
// (in whole reads and in short ones), accepting it and converting it must
// match a plain reading of the bytes; then the whole OK command puts a
// picture of the right length into a valid firmware on the in-memory disk,
// and the firmware must come out either patched exactly (slot, checksum,
// nothing else) or untouched with the picture refused, and no file may be
// left open or behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/file.h"
#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"
#include "engine/logo_picture.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/recording_host.h"

namespace emblemix::fuzz {
namespace {

using testing::MemoryFileSystem;
using testing::RecordingHost;

void CheckReading(std::span<const std::uint8_t> file, std::uint64_t chunk) {
  MemoryFileSystem fs("/work");
  fs.SetFile("/work/logo.bmp", {file.begin(), file.end()});
  fs.SetChunkLimit(chunk);
  File picture(fs);
  picture.Open("logo.bmp", OpenMode::ReadShared);
  const LogoPicture read = ReadLogoPicture(picture);
  picture.Close();
  const std::size_t expectedCount = std::min(file.size(), kPictureReadLimit);
  FUZZ_CHECK(read.nCount == expectedCount);
  FUZZ_CHECK(std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(expectedCount),
                        read.bytes.begin()));
  FUZZ_CHECK(std::all_of(read.bytes.begin() + static_cast<std::ptrdiff_t>(expectedCount),
                         read.bytes.end(), [](std::uint8_t b) { return b == 0; }));

  const bool accepted =
      file.size() == kPictureSize && file[kPictureWidth] == 0x80 && file[kPictureHeight] == 0x80;
  FUZZ_CHECK(IsLogoPicture(read) == accepted);
  if (accepted) {
    const ConvertedLogo logo = ConvertLogo(read);
    FUZZ_CHECK(std::ranges::equal(logo.image, ExpectedSlot(file)));
    FUZZ_CHECK(logo.wSum == PlainWordSum(logo.image, 0));
  }
}

void CheckInsertion(std::span<const std::uint8_t> file, int n) {
  MemoryFileSystem fs("/work");
  fs.SetFile("/work/fw.dat", SampleFirmware());
  fs.SetFile("/work/logo.bmp", {file.begin(), file.end()});
  const auto entriesBefore = fs.Entries();
  RecordingHost host;
  InsertLogo("fw.dat", "logo.bmp", n, host, fs);
  FUZZ_CHECK(fs.OpenHandles() == 0);
  FUZZ_CHECK(fs.Entries() == entriesBefore);  // no temporary or ...new.dat file left

  const Bytes& firmware = *fs.Contents("/work/fw.dat");
  const std::string number = "number " + std::to_string(n);
  if (file.size() == kPictureSize && file[kPictureWidth] == 0x80 && file[kPictureHeight] == 0x80) {
    const std::string next = "number " + std::to_string(n % kSlotCount + 1);
    FUZZ_CHECK(host.calls ==
               (std::vector<std::string>{number, "status ", next, "status OverSource"}));
    FUZZ_CHECK(IsPatchOf(firmware, SampleFirmware(), n, ExpectedSlot(file)));
    FUZZ_CHECK(fs.Mode("/work/fw.dat") == 0644u);
  } else {
    FUZZ_CHECK(host.calls == (std::vector<std::string>{number, "status ", "message BadPicture"}));
    FUZZ_CHECK(firmware == SampleFirmware());
  }
}

}  // namespace
}  // namespace emblemix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace emblemix::fuzz;
  const std::span<const std::uint8_t> file(data, size);
  CheckReading(file, UINT64_MAX);
  // Short reads of a size the first byte chooses.
  if (size > 0) CheckReading(file, 1 + data[0] % 512);
  // The whole command for a picture it accepts (and one it refuses by a
  // header byte), the slot from the last byte so that the picture's bytes
  // stay the input. Refusals for other reasons, which read only the
  // firmware, are the insert fuzzer's.
  if (size == kPictureSize) CheckInsertion(file, 1 + data[size - 1] % 12);
  return 0;
}
