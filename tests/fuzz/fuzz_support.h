// What the fuzz targets share: the sample files they start from, a check
// that stops the run with a message (a finding for libFuzzer, a failure for
// the corpus replay), and the expected result of a logo insertion worked out
// byte by byte, apart from the engine's own code.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/logo_picture.h"
#include "tests/support/expected_patch.h"
#include "tests/support/firmware_layout.h"
#include "tools/sample_files.h"

// Stops the run when `condition` is false, naming it and where it stands.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) ::emblemix::fuzz::CheckFailed(#condition, __FILE__, __LINE__); \
  } while (false)

namespace emblemix::fuzz {

// The targets' expectations take offsets and sizes from the tests'
// hand-written layout, never from the engine.
using namespace testing::layout;
// The expected slot image and word sums, from the tests' plain loops.
using testing::ExpectedSlot;
using testing::PlainWordSum;

[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);
// What a failed check prints after itself: the case the input decoded to.
void SetContext(std::string text);

// A valid sample firmware (logo support, checksum right), made once.
const Bytes& SampleFirmware();
// The demo logo: a valid 2,110-byte picture, bottom row first.
const Bytes& DemoLogo();

// True when `patched` is `original` with slot n holding `image` and a
// checksum word that brings the total to 0, and nothing else changed.
// REQUIRES: original's total is 0 (a valid firmware), so that the checksum
// word follows from the old and new slot sums alone.
bool IsPatchOf(const Bytes& patched, const Bytes& original, int n,
               std::span<const std::uint8_t> image);

// A firmware offset from the input, in one of the regions the sums treat
// apart: the leading area, slot n, the logo-support block, the checksum
// word, either side of a 64 KiB read boundary, or anywhere.
std::uint32_t PickFirmwareOffset(FuzzedDataProvider& in, int n);

}  // namespace emblemix::fuzz
