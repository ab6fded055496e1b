// Each picture format's headers read once, over ByteReader.
#include "engine/picture/picture_formats.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace emblemix {

namespace {

// True when `magic` lies in the bytes at `offset`.
bool HasAt(std::span<const std::uint8_t> b, std::size_t offset, std::string_view magic) {
  ByteReader r(b);
  std::span<const std::uint8_t> found;
  return r.Skip(offset) && r.Bytes(magic.size(), &found) &&
         std::equal(magic.begin(), magic.end(), found.begin(),
                    [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
}

constexpr std::string_view kPngStart = "\x89PNG";
constexpr std::string_view kJpegStart = "\xFF\xD8";
constexpr std::string_view kBmpStart = "BM";

bool IsRestartMarker(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

}  // namespace

PictureFormat SniffPictureFormat(std::span<const std::uint8_t> b) {
  if (HasAt(b, 0, kPngStart)) return PictureFormat::Png;
  if (HasAt(b, 0, kJpegStart)) return PictureFormat::Jpeg;
  if (HasAt(b, 0, "GIF8")) return PictureFormat::Gif;
  if (HasAt(b, 0, kBmpStart)) return PictureFormat::Bmp;
  // TIFF, WebP, JPEG 2000, JPEG XL, HEIF and AVIF, Photoshop: each by its
  // signature.
  using namespace std::string_view_literals;
  if (HasAt(b, 0, "II*\0"sv) || HasAt(b, 0, "MM\0*"sv) ||
      (HasAt(b, 0, "RIFF") && HasAt(b, 8, "WEBP")) || HasAt(b, 0, "\0\0\0\x0CjP  \r\n\x87\n"sv) ||
      HasAt(b, 0, "\xFF\x0A") || HasAt(b, 0, "\0\0\0\x0CJXL \r\n\x87\n"sv) || HasAt(b, 0, "8BPS") ||
      (HasAt(b, 4, "ftyp") && (HasAt(b, 8, "heic") || HasAt(b, 8, "heix") || HasAt(b, 8, "mif1") ||
                               HasAt(b, 8, "avif")))) {
    return PictureFormat::Other;
  }
  return PictureFormat::Unknown;
}

namespace {
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1A\n", 8);
}  // namespace

bool IsPng(std::span<const std::uint8_t> b) { return HasAt(b, 0, kPngSignature); }

PngChunkWalk::PngChunkWalk(std::span<const std::uint8_t> png)
    : reader_(png.subspan(std::min(png.size(), kPngSignature.size()))) {}

bool PngChunkWalk::Next(std::uint64_t imageMost, PngChunk* chunk) {
  std::uint32_t length = 0;
  if (!reader_.Be32(&length) || length > kLengthMost || !reader_.Be32(&chunk->type)) return false;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned c = chunk->type >> shift & 0xFF;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  if (length > (chunk->type == PngChunkType("IDAT") ? imageMost : kChunkMost)) return false;
  return reader_.Bytes(length, &chunk->data) && reader_.Skip(4);
}

bool PngStatedSize(std::span<const std::uint8_t> b, std::uint32_t* width, std::uint32_t* height) {
  // The signature's 8 bytes, the first chunk's length and type, then its
  // first words.
  ByteReader r(b);
  return HasAt(b, 0, kPngStart) && r.Skip(16) && r.Be32(width) && r.Be32(height);
}

bool GifStatedSize(std::span<const std::uint8_t> b, std::uint32_t* width, std::uint32_t* height) {
  ByteReader r(b);
  std::uint16_t w = 0, h = 0;
  // "GIF" and the version's 3 bytes, then the logical screen's size.
  if (!HasAt(b, 0, "GIF") || !r.Skip(6) || !r.Le16(&w) || !r.Le16(&h)) return false;
  *width = w;
  *height = h;
  return true;
}

bool JpegSegment::Body(std::span<const std::uint8_t>* body) const {
  if (length < 2 || rest.size() < std::size_t{length} - 2u) return false;
  *body = rest.first(std::size_t{length} - 2u);
  return true;
}

bool IsJpegFrameMarker(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

JpegSegmentWalk::JpegSegmentWalk(std::span<const std::uint8_t> jpeg, Rule rule)
    : bytes_(jpeg), rule_(rule) {
  if (rule == Rule::Strict) {
    ended_ = !HasAt(jpeg, 0, kJpegStart);
    at_ = 2;
    return;
  }
  // As many fill bytes before the start marker as there are.
  while (at_ < jpeg.size() && jpeg[at_] == 0xFF) ++at_;
  ended_ = at_ < 1 || at_ >= jpeg.size() || jpeg[at_] != 0xD8;
  ++at_;
}

// Past a scan's entropy-coded data: false when the bytes end first.
bool JpegSegmentWalk::SkipScanData() {
  for (;;) {
    if (at_ >= bytes_.size()) return false;
    const void* ff = std::memchr(bytes_.data() + at_, 0xFF, bytes_.size() - at_);
    if (ff == nullptr) return false;
    at_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - bytes_.data());
    std::uint8_t next = 0;
    ByteReader r(bytes_);
    if (!r.Skip(at_ + 1) || !r.U8(&next)) return false;
    if (next != 0x00 && !IsRestartMarker(next)) return true;
    at_ += 2;
  }
}

bool JpegSegmentWalk::Next(JpegSegment* segment) {
  if (ended_) return false;
  if (inScan_) {
    inScan_ = false;
    if (!SkipScanData()) return ended_ = true, false;
  }
  const bool strict = rule_ == Rule::Strict;
  for (;;) {
    ByteReader r(bytes_);
    std::uint8_t ff = 0, marker = 0;
    // A marker and (in a strict walk) its length must be there.
    if (!r.Skip(at_) || r.remaining() < (strict ? 4u : 2u) || !r.U8(&ff) || !r.U8(&marker))
      return ended_ = true, false;
    if (ff != 0xFF) {
      if (strict) return ended_ = true, false;
      // Bytes that are no marker, up to the next 0xFF.
      const void* next = std::memchr(bytes_.data() + at_, 0xFF, bytes_.size() - at_);
      at_ = next == nullptr
                ? bytes_.size()
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - bytes_.data());
      continue;
    }
    if (marker == 0xFF) {  // a fill byte
      ++at_;
      continue;
    }
    if (marker == 0x01 || IsRestartMarker(marker) || (!strict && marker == 0x00)) {
      at_ += 2;
      continue;
    }
    if (marker == 0xD9) return ended_ = true, false;  // the end of the picture
    segment->marker = marker;
    segment->offset = at_;
    // (A strict walk has both bytes; a lenient one reads a missing byte
    // as 0.)
    std::uint8_t high = 0, low = 0;
    if (r.U8(&high)) r.U8(&low);
    const auto length = static_cast<std::uint16_t>(high << 8 | low);
    segment->length = length;
    segment->rest = bytes_.subspan(std::min(at_ + 4, bytes_.size()));
    at_ += 2 + std::size_t{length};
    inScan_ = strict && marker == 0xDA;
    return true;
  }
}

JpegFrame ReadJpegFrame(const JpegSegment& frame) {
  JpegFrame f;
  ByteReader r(frame.rest);
  f.sized = r.U8(&f.precision) && r.Be16(&f.height) && r.Be16(&f.width);
  f.counted = f.sized && r.U8(&f.components);
  f.specified = f.counted && r.Bytes(3u * f.components, &f.specs);
  return f;
}

bool ReadBmpHeader(std::span<const std::uint8_t> b, BmpHeader* header) {
  BmpHeader h;
  ByteReader r(b);
  // "BM", the file's size and 4 reserved bytes, then where the rows start
  // and the info header's size.
  if (!HasAt(b, 0, kBmpStart) || !r.Skip(10) || !r.Le32(&h.pixelsAt) || !r.Le32(&h.headerSize))
    return false;
  h.held = std::min<std::size_t>(b.size(), 54);
  if (h.Oldest()) {
    // Width, height, planes and bits, 16 bits each.
    std::uint16_t w = 0, height = 0;
    if (r.Le16(&w)) h.width = w;
    if (r.Le16(&height)) h.height = height;
    if (r.Skip(2)) r.Le16(&h.bits);
  } else {
    // Width and height (signed), planes, bits, compression, the size of the
    // pixels, the resolution, the colours used.
    std::uint32_t w = 0, height = 0;
    if (r.Le32(&w)) h.width = static_cast<std::int32_t>(w);
    if (r.Le32(&height)) h.height = static_cast<std::int32_t>(height);
    if (r.Skip(2) && r.Le16(&h.bits) && r.Le32(&h.compression) && r.Skip(12))
      r.Le32(&h.coloursUsed);
  }
  *header = h;
  return true;
}

}  // namespace emblemix
