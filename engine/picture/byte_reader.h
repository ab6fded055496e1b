// Reading the fixed-width fields of picture files: big- and little-endian
// words decoded from bytes by explicit helpers (never by casting a struct
// onto them), and ByteReader, a cursor over a span that never reads past
// its end: each read says whether the bytes were there and, when they were
// not, leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace emblemix {

// REQUIRES: p points at 2 (or 4) readable bytes.
inline std::uint16_t DecodeBe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint32_t DecodeBe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint16_t DecodeLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t DecodeLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return at_; }
  std::size_t remaining() const { return bytes_.size() - at_; }

  bool Skip(std::size_t n) {
    if (n > remaining()) return false;
    at_ += n;
    return true;
  }
  // The next n bytes, as a view into the span.
  bool Bytes(std::size_t n, std::span<const std::uint8_t>* out) {
    if (n > remaining()) return false;
    *out = bytes_.subspan(at_, n);
    at_ += n;
    return true;
  }
  bool U8(std::uint8_t* out) {
    if (remaining() < 1) return false;
    *out = bytes_[at_++];
    return true;
  }
  bool Be16(std::uint16_t* out) { return Fixed<2>(DecodeBe16, out); }
  bool Be32(std::uint32_t* out) { return Fixed<4>(DecodeBe32, out); }
  bool Le16(std::uint16_t* out) { return Fixed<2>(DecodeLe16, out); }
  bool Le32(std::uint32_t* out) { return Fixed<4>(DecodeLe32, out); }

 private:
  template <std::size_t kSize, class Word>
  bool Fixed(Word (*decode)(const std::uint8_t*), Word* out) {
    if (remaining() < kSize) return false;
    *out = decode(bytes_.data() + at_);
    at_ += kSize;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace emblemix
