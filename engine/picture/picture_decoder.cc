// What the picture decoders share: the size rule, the stated size, the
// damage seen without decoding, the error, and each way of decoding made
// from the other.
#include "engine/picture/picture_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace emblemix {

PictureError::PictureError(PictureProblem problem, std::uint32_t width, std::uint32_t height)
    : std::runtime_error(problem == PictureProblem::TooLarge      ? "picture too large"
                         : problem == PictureProblem::Damaged     ? "picture damaged"
                         : problem == PictureProblem::Unsupported ? "picture of a kind not read"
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
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

namespace {

// The size in a JPEG's frame header (SOFn), found by walking the segments
// up to the first scan.
StatedSize JpegSize(std::span<const std::uint8_t> b) {
  JpegSegmentWalk walk(b);
  JpegSegment segment;
  while (walk.Next(&segment)) {
    if (IsJpegFrameMarker(segment.marker)) {
      const JpegFrame frame = ReadJpegFrame(segment);
      if (!frame.sized) return {};
      return {frame.width, frame.height};
    }
    if (segment.marker == 0xDA) return {};  // image data before any frame header
  }
  return {};
}

// The number of scans (SOS markers) of a JPEG; it stops at the end of the
// picture or once it has counted more than `most`.
int JpegScans(std::span<const std::uint8_t> b, int most) {
  int scans = 0;
  JpegSegmentWalk walk(b);
  JpegSegment segment;
  while (scans <= most && walk.Next(&segment)) {
    if (segment.marker == 0xDA) ++scans;
  }
  return scans;
}

// True when a BMP of uncompressed rows is shorter than its header, its
// pixel data's offset and its rows say (the last row's padding may be
// missing).
bool BmpCutShort(std::span<const std::uint8_t> b) {
  BmpHeader h;
  if (!ReadBmpHeader(b, &h)) return false;
  if (h.Oldest() ? !h.HasSize() : !h.HasCompression()) return true;
  if (!h.Oldest()) {
    // Plain rows: no compression, bit fields, or (as stb_image reads a
    // signed int) a negative compression.
    const auto compression = static_cast<std::int32_t>(h.compression);
    if (compression > 0 && compression != 3 && compression != 6) return false;
    // No size: the decoder refuses it.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
  }
  const auto width = static_cast<std::uint64_t>(h.width);
  const auto height = static_cast<std::uint64_t>(h.height < 0 ? -h.height : h.height);
  const std::uint64_t bits = h.bits;
  if (width == 0 || height == 0 || bits == 0 || bits > 32) return false;
  const std::uint64_t rowBytes = (width * bits + 31) / 32 * 4;
  const std::uint64_t lastRow = (width * bits + 7) / 8;
  return std::uint64_t{h.pixelsAt} + rowBytes * (height - 1) + lastRow > b.size();
}

}  // namespace

bool JpegKindRead(std::span<const std::uint8_t> b) {
  JpegSegmentWalk walk(b);
  JpegSegment segment;
  while (walk.Next(&segment)) {
    if (IsJpegFrameMarker(segment.marker)) {
      // Huffman coding, sequential or progressive, not lossless (0xC3), not
      // hierarchical (0xC5 to 0xC7), not arithmetic (0xC9 and up).
      if (segment.marker > 0xC2) return false;
      const JpegFrame frame = ReadJpegFrame(segment);
      if (!frame.counted) return true;
      // A height given only after the first scan (DNL) is not read either.
      if (frame.precision != 8 || frame.height == 0) return false;
      const std::uint8_t components = frame.components;
      if (components != 1 && components != 3 && components != 4) return false;
      if (!frame.specified) return true;
      // Each component's sampling a whole fraction of the largest.
      std::uint32_t hMax = 1, vMax = 1;
      for (std::size_t i = 0; i < components; ++i) {
        hMax = std::max<std::uint32_t>(hMax, frame.specs[3 * i + 1] >> 4);
        vMax = std::max<std::uint32_t>(vMax, frame.specs[3 * i + 1] & 15);
      }
      for (std::size_t i = 0; i < components; ++i) {
        const std::uint32_t h = frame.specs[3 * i + 1] >> 4, v = frame.specs[3 * i + 1] & 15;
        if (h != 0 && v != 0 && (hMax % h != 0 || vMax % v != 0)) return false;
      }
      return true;
    }
    if (segment.marker == 0xDA) return true;
  }
  return true;
}

StatedSize StatedPictureSize(std::span<const std::uint8_t> b) {
  StatedSize size;
  if (PngStatedSize(b, &size.width, &size.height)) return size;
  BmpHeader bmp;
  if (ReadBmpHeader(b, &bmp)) {
    if (!bmp.HasSize()) return {};
    // A negative height: rows top first. A negative width is no size.
    if (bmp.width < 0) return {};
    return {static_cast<std::uint32_t>(bmp.width),
            static_cast<std::uint32_t>(bmp.height < 0 ? -bmp.height : bmp.height)};
  }
  if (GifStatedSize(b, &size.width, &size.height)) return size;
  return JpegSize(b);
}

void RefuseStatedTooLarge(std::span<const std::uint8_t> encoded) {
  const StatedSize size = StatedPictureSize(encoded);
  if (size.width != 0 && size.height != 0 && !PictureSizeAllowed(size.width, size.height))
    throw PictureError(PictureProblem::TooLarge, size.width, size.height);
}

void RefuseEvidentDamage(std::span<const std::uint8_t> b) {
  if (JpegScans(b, MAX_JPEG_SCANS) > MAX_JPEG_SCANS || BmpCutShort(b))
    throw PictureError(PictureProblem::Damaged);
}

std::uint32_t PictureSink::ShrinkAllowed(std::uint32_t, std::uint32_t) { return 1; }

namespace {

// Keeps every pixel: a whole picture.
class WholePicture final : public PictureSink {
 public:
  void Start(std::uint32_t width, std::uint32_t height, int channels) override {
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels = PixelBuffer(std::size_t{width} * height * static_cast<std::size_t>(channels));
  }
  void Pixels(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* pixels,
              std::uint32_t count) override {
    const auto channels = static_cast<std::size_t>(image.channels);
    std::uint8_t* to = image.pixels.data() + (std::size_t{y} * image.width + x) * channels;
    if (step == 1) {
      std::copy(pixels, pixels + std::size_t{count} * channels, to);
      return;
    }
    for (std::uint32_t i = 0; i < count; ++i, to += step * channels, pixels += channels)
      std::copy(pixels, pixels + channels, to);
  }
  RgbaImage image;
};

}  // namespace

RgbaImage PictureDecoder::Decode(std::span<const std::uint8_t> encoded) {
  WholePicture whole;
  DecodeInto(encoded, whole);
  return std::move(whole.image);
}

void PictureDecoder::DecodeInto(std::span<const std::uint8_t> encoded, PictureSink& sink) {
  GiveWhole(Decode(encoded), sink);
}

void PictureDecoder::GiveWhole(const RgbaImage& image, PictureSink& sink) {
  sink.Start(image.width, image.height, image.channels);
  const std::size_t row = std::size_t{image.width} * static_cast<std::size_t>(image.channels);
  for (std::uint32_t y = 0; y < image.height; ++y)
    sink.Pixels(y, 0, 1, image.pixels.data() + y * row, image.width);
}

}  // namespace emblemix
