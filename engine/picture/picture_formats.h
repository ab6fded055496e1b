// The one reading of each picture format's headers, for every decoder and
// every check made before decoding: which format the first bytes name, a
// JPEG's segments, a BMP's headers, a PNG's chunks, the size a PNG's or a
// GIF's header states. Every read goes through ByteReader (byte_reader.h): none reaches
// past the bytes given, however short they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/picture/byte_reader.h"

namespace emblemix {

// The formats a picture's first bytes name.
enum class PictureFormat {
  Unknown,
  Png,
  Jpeg,
  Gif,
  Bmp,
  Other,  // a picture format the portable decoder does not read (TIFF, WebP...)
};
PictureFormat SniffPictureFormat(std::span<const std::uint8_t> encoded);

// True when the bytes begin with the PNG signature, all 8 bytes of it.
bool IsPng(std::span<const std::uint8_t> encoded);

constexpr std::uint32_t PngChunkType(const char (&name)[5]) {
  return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 |
         static_cast<std::uint8_t>(name[3]);
}

struct PngChunk {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> data;
  bool Critical() const { return (type & 0x20000000u) == 0; }
};

// The chunks of a PNG after its signature, one after another, each whole
// with its CRC (which is not checked).
class PngChunkWalk {
 public:
  // A chunk's length may not exceed 2^31 - 1; one other than image data may
  // not exceed kChunkMost (libpng's limit as the libpng decoder sets it).
  static constexpr std::uint32_t kLengthMost = 0x7FFFFFFF;
  static constexpr std::uint64_t kChunkMost = 4u << 20;

  // REQUIRES: IsPng(png).
  explicit PngChunkWalk(std::span<const std::uint8_t> png);

  // The next chunk; false when the bytes end first, or its length or type
  // is malformed, or it is longer than `imageMost` (image data) or
  // kChunkMost (any other chunk).
  bool Next(std::uint64_t imageMost, PngChunk* chunk);

 private:
  ByteReader reader_;
};

// The size in a PNG's header (the first chunk's first two words) or a GIF's
// logical screen; false when the bytes do not begin so or end first.
bool PngStatedSize(std::span<const std::uint8_t> encoded, std::uint32_t* width,
                   std::uint32_t* height);
bool GifStatedSize(std::span<const std::uint8_t> encoded, std::uint32_t* width,
                   std::uint32_t* height);

// One marker segment of a JPEG.
struct JpegSegment {
  std::uint8_t marker = 0;
  std::size_t offset = 0;  // of its 0xFF in the file
  // As stated: its own two bytes and the body's (0 when the file ends
  // before it; a damaged file may state less than 2).
  std::uint16_t length = 0;
  // From the body's first byte to the end of the file: a reader of a
  // header reads on past a length that states too little, as decoders do.
  std::span<const std::uint8_t> rest;

  // The body as stated, when it is at least empty and the file holds it.
  bool Body(std::span<const std::uint8_t>* body) const;
};

// True for the markers of a frame header (SOF0 to SOF15; not DHT, JPG,
// DAC).
bool IsJpegFrameMarker(std::uint8_t marker);

// The segments of a JPEG, one after another, up to the end of the picture
// (EOI) or of the bytes. Fill bytes (0xFF) and the markers without a
// length (TEM, RST0 to RST7) are skipped, not given.
class JpegSegmentWalk {
 public:
  enum class Rule {
    // After the start marker (SOI at the first two bytes), each segment is
    // followed by the next marker, or the walk ends; a segment needs its
    // marker and length (4 bytes) in the file. A scan's entropy-coded data
    // is skipped up to the first marker that is neither a stuffed 0xFF nor
    // a restart marker.
    Strict,
    // As stb_image reads a JPEG: the start marker after any fill bytes;
    // every byte that is not a marker is skipped (0xFF 0x00 too), and a
    // length's byte past the end of the file reads as 0.
    Lenient,
  };

  explicit JpegSegmentWalk(std::span<const std::uint8_t> jpeg, Rule rule = Rule::Strict);

  // The next segment; false once the walk has ended.
  bool Next(JpegSegment* segment);

 private:
  bool SkipScanData();

  std::span<const std::uint8_t> bytes_;
  Rule rule_;
  std::size_t at_ = 0;
  bool ended_ = false;
  bool inScan_ = false;
};

// The frame header of a JPEG (SOFn), as far as the file holds it.
struct JpegFrame {
  bool sized = false;  // precision, height and width are there
  std::uint8_t precision = 0;
  std::uint16_t height = 0, width = 0;
  bool counted = false;  // and the number of components
  std::uint8_t components = 0;
  // Each component's 3 bytes (identifier, sampling as horizontal << 4 |
  // vertical, quantization table), when the file holds them all.
  bool specified = false;
  std::span<const std::uint8_t> specs;
};
JpegFrame ReadJpegFrame(const JpegSegment& frame);

// The fields of a BMP's file header and of the start of its info header
// that the decoders read, as far as the bytes hold them; 0 where they do
// not. The Has... checks say which are there, counted at the place of each
// field in a 40-byte info header.
struct BmpHeader {
  std::size_t held = 0;          // bytes of the file (up to 54)
  std::uint32_t pixelsAt = 0;    // where the pixel rows start
  std::uint32_t headerSize = 0;  // the info header's size: 12 for the oldest
  // As stated: 16 bits each in the oldest header, signed 32 bits in the
  // others (a negative height: rows top first).
  std::int64_t width = 0, height = 0;
  std::uint16_t bits = 0;         // a pixel
  std::uint32_t compression = 0;  // 0 in the oldest header
  std::uint32_t coloursUsed = 0;  // 0 in the oldest header

  bool Oldest() const { return headerSize == 12; }
  bool HasSize() const { return held >= 26; }
  bool HasBits() const { return held >= 30; }
  bool HasCompression() const { return held >= 34; }
  bool HasColoursUsed() const { return held >= 50; }
};
// False when the bytes are not a BMP's ("BM") or end within the file
// header and the info header's size (18 bytes).
bool ReadBmpHeader(std::span<const std::uint8_t> encoded, BmpHeader* header);

}  // namespace emblemix
