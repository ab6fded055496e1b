// What the picture decoders share: the size rule, the stated size, the
// damage seen without decoding, the error, and each way of decoding made
// from the other.
#include "engine/picture/picture_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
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

// The number of scans (SOS markers) of a JPEG, walking its segments and
// skipping each scan's entropy-coded data up to the next marker; it stops
// at the end of the picture or once it has counted more than `most`.
int JpegScans(std::span<const std::uint8_t> b, int most) {
  int scans = 0;
  std::size_t at = 2;
  while (at + 4 <= b.size() && scans <= most) {
    if (b[at] != 0xFF) return scans;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9) return scans;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    at += 2 + Be16(b, at + 2);
    if (marker != 0xDA) continue;
    ++scans;
    // Entropy-coded data: up to a 0xFF that is neither stuffing (0x00) nor
    // a restart marker.
    for (;;) {
      if (at >= b.size()) return scans;
      const auto* ff =
          static_cast<const std::uint8_t*>(std::memchr(b.data() + at, 0xFF, b.size() - at));
      if (ff == nullptr || ff + 1 >= b.data() + b.size()) return scans;
      at = static_cast<std::size_t>(ff - b.data());
      const std::uint8_t next = b[at + 1];
      if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) break;
      at += 2;
    }
  }
  return scans;
}

// True when a BMP of uncompressed rows is shorter than its header, its
// pixel data's offset and its rows say (the last row's padding may be
// missing).
bool BmpCutShort(std::span<const std::uint8_t> b) {
  if (b.size() < 18 || b[0] != 'B' || b[1] != 'M') return false;
  const std::uint32_t offset = Le32(b, 10), header = Le32(b, 14);
  std::uint64_t width = 0, height = 0, bits = 0;
  if (header == 12) {
    if (b.size() < 26) return true;
    width = Le16(b, 18);
    height = Le16(b, 20);
    bits = Le16(b, 24);
  } else {
    if (b.size() < 34) return true;
    // Plain rows: no compression, bit fields, or (as stb_image reads a
    // signed int) a negative compression.
    const auto compression = static_cast<std::int32_t>(Le32(b, 30));
    if (compression > 0 && compression != 3 && compression != 6) return false;
    const auto w = static_cast<std::int32_t>(Le32(b, 18));
    const auto h = static_cast<std::int32_t>(Le32(b, 22));
    if (w <= 0 || h == 0 || h == INT32_MIN) return false;  // no size: the decoder refuses it
    width = static_cast<std::uint64_t>(w);
    height = static_cast<std::uint64_t>(h < 0 ? -std::int64_t{h} : h);
    bits = Le16(b, 28);
  }
  if (width == 0 || height == 0 || bits == 0 || bits > 32) return false;
  const std::uint64_t rowBytes = (width * bits + 31) / 32 * 4;
  const std::uint64_t lastRow = (width * bits + 7) / 8;
  return std::uint64_t{offset} + rowBytes * (height - 1) + lastRow > b.size();
}

}  // namespace

PictureFormat SniffPictureFormat(std::span<const std::uint8_t> b) {
  const auto at = [&](std::size_t offset, std::string_view magic) {
    return b.size() >= offset + magic.size() &&
           std::equal(magic.begin(), magic.end(), b.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
  };
  if (at(0, "\x89PNG")) return PictureFormat::Png;
  if (at(0, "\xFF\xD8")) return PictureFormat::Jpeg;
  if (at(0, "GIF8")) return PictureFormat::Gif;
  if (at(0, "BM")) return PictureFormat::Bmp;
  // TIFF, WebP, JPEG 2000, JPEG XL, HEIF and AVIF, Photoshop: each by its
  // signature.
  using namespace std::string_view_literals;
  if (at(0, "II*\0"sv) || at(0, "MM\0*"sv) || (at(0, "RIFF") && at(8, "WEBP")) ||
      at(0, "\0\0\0\x0CjP  \r\n\x87\n"sv) || at(0, "\xFF\x0A") ||
      at(0, "\0\0\0\x0CJXL \r\n\x87\n"sv) || at(0, "8BPS") ||
      (at(4, "ftyp") && (at(8, "heic") || at(8, "heix") || at(8, "mif1") || at(8, "avif")))) {
    return PictureFormat::Other;
  }
  return PictureFormat::Unknown;
}

bool JpegKindRead(std::span<const std::uint8_t> b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return true;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Huffman coding, sequential or progressive, not lossless (0xC3), not
      // hierarchical (0xC5 to 0xC7), not arithmetic (0xC9 and up).
      if (marker > 0xC2) return false;
      if (at + 10 > b.size()) return true;
      const std::uint8_t precision = b[at + 4], components = b[at + 9];
      // A height given only after the first scan (DNL) is not read either.
      if (precision != 8 || Be16(b, at + 5) == 0) return false;
      if (components != 1 && components != 3 && components != 4) return false;
      if (at + 10 + 3u * components > b.size()) return true;
      // Each component's sampling a whole fraction of the largest.
      std::uint32_t hMax = 1, vMax = 1;
      for (std::size_t i = 0; i < components; ++i) {
        hMax = std::max<std::uint32_t>(hMax, b[at + 11 + 3 * i] >> 4);
        vMax = std::max<std::uint32_t>(vMax, b[at + 11 + 3 * i] & 15);
      }
      for (std::size_t i = 0; i < components; ++i) {
        const std::uint32_t h = b[at + 11 + 3 * i] >> 4, v = b[at + 11 + 3 * i] & 15;
        if (h != 0 && v != 0 && (hMax % h != 0 || vMax % v != 0)) return false;
      }
      return true;
    }
    if (marker == 0xD9 || marker == 0xDA) return true;
    at += 2 + Be16(b, at + 2);
  }
  return true;
}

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

void RefuseEvidentDamage(std::span<const std::uint8_t> b) {
  const bool jpeg = b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8;
  if ((jpeg && JpegScans(b, MAX_JPEG_SCANS) > MAX_JPEG_SCANS) || BmpCutShort(b))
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
