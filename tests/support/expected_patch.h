// The firmware that inserting a picture must give, computed byte by byte
// with plain loops and the hand-written offsets of firmware_layout.h, never
// with the engine's own code. Shared by the native, the fuzz and the Wine
// tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emblemix::testing {

using Bytes = std::vector<std::uint8_t>;

// What a logo slot holds for the accepted picture `bmp`: its rows top row
// first (the stored order reversed unless the height is negative) and its
// bits inverted.
Bytes ExpectedSlot(std::span<const std::uint8_t> bmp);

// Slot n of `firmware` filled with ExpectedSlot(bmp), and the checksum word
// made anew.
Bytes ExpectedPatch(const Bytes& firmware, const Bytes& bmp, int n);

// The 16-bit sum of the little-endian words of `bytes`, plus seed.
std::uint16_t PlainWordSum(std::span<const std::uint8_t> bytes, std::uint16_t seed);

}  // namespace emblemix::testing
