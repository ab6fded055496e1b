// What both picture decoders share: the size rule and the error.
#include "engine/picture_decoder.h"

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

}  // namespace emblemix
