// What both picture decoders share: the size rule, the stated size and the
// error.
#include "engine/picture/picture_decoder.h"

#include <algorithm>
#include <new>

namespace emblemix {

PictureError::PictureError(PictureProblem problem, std::uint32_t width, std::uint32_t height)
    : std::runtime_error(problem == PictureProblem::TooLarge  ? "picture too large"
                         : problem == PictureProblem::Damaged ? "picture damaged"
                                                              : "not a picture"),
      problem_(problem),
      width_(width),
      height_(height) {}

PixelBuffer::PixelBuffer(std::size_t size)
    : data_(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size))), size_(size) {
  if (!data_) throw std::bad_alloc();
}

PixelBuffer::PixelBuffer(std::initializer_list<std::uint8_t> bytes) : PixelBuffer(bytes.size()) {
  std::copy(bytes.begin(), bytes.end(), data_.get());
}

void PixelBuffer::Shrink(std::size_t size) {
  if (size >= size_ || size == 0) return;
  // Shrinking a large block keeps it in place (or moves it by remapping).
  if (auto* smaller = static_cast<std::uint8_t*>(std::realloc(data_.get(), size))) {
    data_.release();
    data_.reset(smaller);
    size_ = size;
  }
}

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= MAX_PICTURE_SIDE && height <= MAX_PICTURE_SIDE &&
         width * height <= MAX_PICTURE_PIXELS;
}

namespace {

std::uint32_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 8 | b[at + 1];
}
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return Be16(b, at) << 16 | Be16(b, at + 2);
}
std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

// The size in a JPEG's frame header (SOFn), found by walking the segments.
StatedSize JpegSize(std::span<const std::uint8_t> b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return {};
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return {};
      return {Be16(b, at + 7), Be16(b, at + 5)};
    }
    if (marker == 0xD9 || marker == 0xDA) return {};  // image data before any frame header
    at += 2 + Be16(b, at + 2);
  }
  return {};
}

}  // namespace

StatedSize StatedPictureSize(std::span<const std::uint8_t> b) {
  if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
    return {Be32(b, 16), Be32(b, 20)};
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    if (Le32(b, 14) == 12) return {Le16(b, 18), Le16(b, 20)};  // the oldest header
    // A negative height: rows top first. A negative width is no size.
    const std::uint32_t w = Le32(b, 18), h = Le32(b, 22);
    if (w >= 0x80000000u) return {};
    return {w, h >= 0x80000000u ? 0u - h : h};
  }
  if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return {Le16(b, 6), Le16(b, 8)};
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) return JpegSize(b);
  return {};
}

void RefuseStatedTooLarge(std::span<const std::uint8_t> encoded) {
  const StatedSize size = StatedPictureSize(encoded);
  if (size.width != 0 && size.height != 0 && !PictureSizeAllowed(size.width, size.height))
    throw PictureError(PictureProblem::TooLarge, size.width, size.height);
}

}  // namespace emblemix
