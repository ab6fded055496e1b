// Little-endian 16-bit words, the unit of every firmware sum.
#pragma once

#include <cstdint>

namespace emblemix {

inline std::uint16_t LoadWordLE(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline void StoreWordLE(std::uint8_t* p, std::uint16_t word) {
  p[0] = static_cast<std::uint8_t>(word & 0xFF);
  p[1] = static_cast<std::uint8_t>(word >> 8);
}

}  // namespace emblemix
