// Decoding pictures of any common format to 8-bit RGBA, for the logo
// converter. One small interface with a backend per platform, like the file
// layer: on Windows the system's imaging component (PNG, JPEG, GIF, BMP of
// every kind, TIFF, ICO), elsewhere stb_image (PNG, JPEG, GIF, BMP).
//
// A picture of more than MAX_PICTURE_PIXELS or more than MAX_PICTURE_SIDE
// pixels on a side is refused from its header, before any large allocation.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace emblemix {

inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 100'000'000;
inline constexpr std::uint32_t MAX_PICTURE_SIDE = 30'000;

// Pixels of 4 bytes (R, G, B, A), rows top first, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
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

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Decodes the first frame of an encoded picture; raises PictureError.
  virtual RgbaImage Decode(std::span<const std::uint8_t> encoded) = 0;
};

// The decoder of the platform the engine was built for.
PictureDecoder& NativePictureDecoder();

}  // namespace emblemix
