// The firmware that inserting a picture must give, computed byte by byte
// with plain loops and the hand-written offsets of firmware_layout.h, never
// with the engine's own code. Shared by the native and the Wine tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emblemix::testing {

using Bytes = std::vector<std::uint8_t>;

// What a logo slot holds for the picture `bmp`: its rows turned top-down and
// its bits inverted.
Bytes ExpectedSlot(const Bytes& bmp);

// Slot n of `firmware` filled with ExpectedSlot(bmp), and the checksum word
// made anew.
Bytes ExpectedPatch(const Bytes& firmware, const Bytes& bmp, int n);

// The 16-bit sum of the little-endian words of bytes[from, to), plus seed.
std::uint16_t PlainWordSum(const Bytes& bytes, std::size_t from, std::size_t to,
                           std::uint16_t seed);

}  // namespace emblemix::testing
