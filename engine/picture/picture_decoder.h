// Decoding pictures of any common format to 8-bit pixels, for the logo
// converter. PNG, JPEG, GIF and BMP are read by one portable decoder on
// every platform (our PNG reader, row by row; stb_image from Debian's
// libstb-dev, with our own reading of RLE-compressed BMPs; on Linux a JPEG
// at an eighth through libjpeg-turbo, level for level what stb_image's
// reading gives), so that a picture gives the same logo on every front end;
// on Windows the system's imaging component (WIC) reads only the formats
// the portable decoder does not (TIFF, ICO and the like), which are
// lossless there.
//
// A picture of more than kMaxPicturePixels or more than kMaxPictureSide
// pixels on a side is refused from its header, before any large allocation.
// A decoder gives its pixels to a PictureSink as they come, so that the
// converter keeps only what a 128 x 128 logo needs; a JPEG may be decoded
// at an eighth of its size when the sink allows it (by stb_image without
// its inverse DCT: the levels of libjpeg's scaling by 1/8).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/picture/picture_formats.h"

namespace emblemix {

inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;
inline constexpr std::uint32_t kMaxPictureSide = 30'000;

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
  Unsupported,  // a valid picture of a kind that is not read (a TIFF outside
                // Windows, an arithmetic-coded JPEG, a BMP holding a PNG)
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

// Raises PictureError(Damaged) for damage that shows without decoding: a
// JPEG of more than MAX_JPEG_SCANS scans (no real encoder makes so many; a
// file of thousands keeps any decoder busy for minutes), a BMP whose pixel
// data is shorter than its header states (a decoder would fill it in).
inline constexpr int MAX_JPEG_SCANS = 100;

// The most a progressive JPEG's coefficients, which a decoder keeps whole
// until its last scan, may take; a larger one is too large.
inline constexpr std::uint64_t kJpegCoefficientBudget = 40u << 20;
void RefuseEvidentDamage(std::span<const std::uint8_t> encoded);

// Receives a picture's pixels as a decoder makes them.
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // By how much each side of a picture of this size may shrink while it is
  // decoded: 1, 2, 4 or 8. At 8 a JPEG comes at an eighth (sides rounded
  // up); otherwise every pixel comes.
  virtual std::uint32_t ShrinkAllowed(std::uint32_t width, std::uint32_t height);
  // The size and channels (1, 3 or 4, as in RgbaImage) of the pixels to
  // come; called once, before any.
  virtual void Start(std::uint32_t width, std::uint32_t height, int channels) = 0;
  // `count` pixels of row y, at columns x, x + step, x + 2 step...: every
  // pixel once, rows top first or in an interlaced picture's passes.
  virtual void Pixels(std::uint32_t y, std::uint32_t x, std::uint32_t step,
                      const std::uint8_t* pixels, std::uint32_t count) = 0;
};

// A backend overrides Decode or DecodeInto; the other comes from it.
class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Decodes the first frame of an encoded picture whole; raises
  // PictureError (or std::bad_alloc).
  virtual RgbaImage Decode(std::span<const std::uint8_t> encoded);
  // Decodes the first frame into `sink`; raises PictureError (or
  // std::bad_alloc, or what the sink raises). A picture refused part way
  // may have given the sink some of its pixels.
  virtual void DecodeInto(std::span<const std::uint8_t> encoded, PictureSink& sink);

 protected:
  // Gives a whole picture to `sink`, row by row.
  static void GiveWhole(const RgbaImage& image, PictureSink& sink);
};

// True when a JPEG's frame is of a kind the portable decoder reads:
// baseline, extended or progressive Huffman coding at 8 bits a sample with
// 1, 3 or 4 components (no arithmetic coding, lossless or 12-bit JPEG).
// True too when no frame header is found (then the decoder finds it
// damaged).
bool JpegKindRead(std::span<const std::uint8_t> encoded);

// The decoder of the platform the engine was built for.
PictureDecoder& NativePictureDecoder();

// The portable decoder, on every platform: stb_image alone for PNG, JPEG,
// GIF and BMP (and our RLE reading), as the browser page decodes.
PictureDecoder& StbPictureDecoder();

}  // namespace emblemix
