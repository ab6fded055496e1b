// Decoding pictures of any common format to 8-bit pixels, for the logo
// converter. One small interface with a backend per platform, like the file
// layer: on Windows the system's imaging component (PNG, JPEG, GIF, BMP of
// every kind, TIFF, ICO), elsewhere stb_image (PNG, JPEG, GIF, BMP).
//
// A picture of more than MAX_PICTURE_PIXELS or more than MAX_PICTURE_SIDE
// pixels on a side is refused from its header, before any large allocation.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace emblemix {

inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 100'000'000;
inline constexpr std::uint32_t MAX_PICTURE_SIDE = 30'000;

// Bytes from std::malloc, released with std::free: a decoder's own buffer
// passes on without a copy, and it can shrink in place.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Takes over `data` (from std::malloc) of `size` bytes.
  PixelBuffer(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // A new buffer of `size` bytes; raises std::bad_alloc.
  explicit PixelBuffer(std::size_t size);
  PixelBuffer(std::initializer_list<std::uint8_t> bytes);

  std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  // Keeps the first `size` bytes and gives the rest back.
  void Shrink(std::size_t size);

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
};

// Pixels of 4 bytes (R, G, B, A), rows top first, no padding. A picture
// without transparency may come as 3 bytes (R, G, B; alpha 255 implied), a
// grey one without transparency as 1 byte (the level): a quarter and three
// quarters less memory for a large photo.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 4;  // 4, 3 (no transparency) or 1 (grey, no transparency)
  PixelBuffer pixels;
};

// Why a picture cannot be converted; each front end words it.
enum class PictureProblem {
  NotAPicture,  // no format the decoder knows
  Damaged,      // a known format, but the data is broken or cut short
  TooLarge,     // more pixels than the limits above (width, height given)
};

class PictureError : public std::runtime_error {
 public:
  PictureError(PictureProblem problem, std::uint32_t width = 0, std::uint32_t height = 0);
  PictureProblem problem() const noexcept { return problem_; }
  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }

 private:
  PictureProblem problem_;
  std::uint32_t width_;
  std::uint32_t height_;
};

// True when a picture of this size may be decoded.
bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// The size that the header of a PNG, JPEG, BMP or GIF states, read from the
// bytes alone; 0 x 0 when they are none of these or the header is cut
// short. Both decoders check it before their own decoder allocates.
struct StatedSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
StatedSize StatedPictureSize(std::span<const std::uint8_t> encoded);

// Raises PictureError(TooLarge) when the header states a size that may not
// be decoded.
void RefuseStatedTooLarge(std::span<const std::uint8_t> encoded);

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Decodes the first frame of an encoded picture; raises PictureError.
  virtual RgbaImage Decode(std::span<const std::uint8_t> encoded) = 0;
};

// The decoder of the platform the engine was built for.
PictureDecoder& NativePictureDecoder();

}  // namespace emblemix
