// The one reading of each format's headers (picture_formats.h): what the
// JPEG segment walk gives by each rule, the BMP header's fields, a PNG's
// chunks, and, for every length a header may be cut at, exactly the fields
// that the bytes hold and no read past them. Each cut is copied to a buffer of its own
// size, so that the ASan build sees any read beyond it; the checks made
// before decoding and both decoders are run on each cut too.
#include "engine/picture/picture_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/picture/exif_orientation.h"
#include "engine/picture/picture_decoder.h"
#include "engine/picture/stb.h"

namespace emblemix {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// A small JPEG's headers: APP0 at 2, a fill byte, SOF0 at 21 (64 x 48,
// three components), a restart marker, DHT at 42, SOS at 65, scan data
// holding a stuffed 0xFF and a restart marker, EOI.
const Bytes kJpeg = Cat({
    {0xFF, 0xD8},
    {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0},
    {0xFF},
    {0xFF, 0xC0, 0, 17, 8, 0, 48, 0, 64, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1},
    {0xFF, 0xD0},
    {0xFF, 0xC4, 0, 21, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6},
    {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0},
    {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56},
    {0xFF, 0xD9},
});

struct Seen {
  std::uint8_t marker;
  std::size_t offset;
  std::uint16_t length;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> Walk(const Bytes& bytes, JpegSegmentWalk::Rule rule) {
  JpegSegmentWalk walk(bytes, rule);
  std::vector<Seen> seen;
  JpegSegment segment;
  while (walk.Next(&segment)) {
    EXPECT_EQ(segment.rest.data(), bytes.data() + std::min(segment.offset + 4, bytes.size()));
    seen.push_back({segment.marker, segment.offset, segment.length});
  }
  return seen;
}

const std::vector<Seen> kJpegSegments = {
    {0xE0, 2, 16}, {0xC0, 21, 17}, {0xC4, 42, 21}, {0xDA, 65, 8}};

TEST(JpegSegmentWalk, GivesEachSegmentByEachRule) {
  using Rule = JpegSegmentWalk::Rule;
  const Bytes start = {0xFF, 0xD8};
  const Bytes com = {0xFF, 0xFE, 0, 4, 'h', 'i'};
  const struct {
    const char* name;
    Bytes bytes;
    std::vector<Seen> strict, lenient;
  } cases[] = {
      {"a whole JPEG", kJpeg, kJpegSegments, kJpegSegments},
      {"bytes after a segment: the strict walk ends, the lenient one skips them",
       Cat({start, {0x00, 0x42}, com}),
       {},
       {{0xFE, 4, 4}}},
      {"fill bytes before the start: only the lenient walk starts",
       Cat({{0xFF, 0xFF}, start, com}),
       {},
       {{0xFE, 4, 4}}},
      {"no start marker", com, {}, {}},
      {"nothing after the end marker", Cat({start, {0xFF, 0xD9}, com}), {}, {}},
      {"a stuffed 0xFF outside a scan: a segment of the strict walk only",
       Cat({start, {0xFF, 0x00, 0, 2}, com}),
       {{0x00, 2, 2}, {0xFE, 6, 4}},
       {{0xFE, 6, 4}}},
      {"a length below 2 is given as stated, and the walk goes on by it",
       Cat({start, {0xFF, 0xE1, 0, 0}, com}),
       {{0xE1, 2, 0}},
       {{0xE1, 2, 0}, {0xFE, 6, 4}}},
      {"the scan's data up to a marker that is no restart",
       Cat({start, {0xFF, 0xDA, 0, 2, 0xFF, 0x00, 0xFF, 0xD7, 0x01}, com}),
       {{0xDA, 2, 2}, {0xFE, 11, 4}},
       {{0xDA, 2, 2}, {0xFE, 11, 4}}},
      {"a length cut short by the end: read as 0 by the lenient walk",
       Cat({start, {0xFF, 0xE2, 0x01}}),
       {},
       {{0xE2, 2, 0x0100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(c.bytes, Rule::Strict), c.strict);
    EXPECT_EQ(Walk(c.bytes, Rule::Lenient), c.lenient);
  }
}

TEST(JpegSegmentWalk, ReadsTheFrameHeaderAndBodies) {
  JpegSegmentWalk walk(kJpeg);
  JpegSegment segment;
  ASSERT_TRUE(walk.Next(&segment) && walk.Next(&segment));
  ASSERT_TRUE(IsJpegFrameMarker(segment.marker));
  const JpegFrame frame = ReadJpegFrame(segment);
  EXPECT_TRUE(frame.sized && frame.counted && frame.specified);
  EXPECT_EQ(frame.precision, 8);
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.height, 48);
  ASSERT_EQ(frame.components, 3);
  EXPECT_EQ(frame.specs[1], 0x22);
  std::span<const std::uint8_t> body;
  ASSERT_TRUE(segment.Body(&body));
  EXPECT_EQ(body.size(), 15u);
  for (const int marker : {0xC4, 0xC8, 0xCC, 0xD0, 0xDA})
    EXPECT_FALSE(IsJpegFrameMarker(static_cast<std::uint8_t>(marker))) << marker;
}

void Put(Bytes& b, std::size_t at, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 3 x 2 BMP at 8 bits a pixel, rows top first, RLE8 when `rle`, two
// palette entries, its header of 40 bytes.
Bytes InfoBmp(bool rle) {
  Bytes b(54 + 8, 0);
  b[0] = 'B', b[1] = 'M';
  Put(b, 10, 62, 4);
  Put(b, 14, 40, 4);
  Put(b, 18, 3, 4);
  Put(b, 22, rle ? 2 : static_cast<std::uint32_t>(-2), 4);
  Put(b, 26, 1, 2);
  Put(b, 28, 8, 2);
  Put(b, 30, rle ? 1 : 0, 4);
  Put(b, 46, 2, 4);
  b[58] = b[59] = b[60] = 0xFF;                                       // entry 1 white
  const Bytes rows = rle ? Bytes{3, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1}  // runs, a stretch, the end
                         : Bytes{1, 0, 1, 0, 0, 1, 0, 0};
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// A 5 x 4 BMP of the oldest header (12 bytes), 24 bits a pixel.
Bytes OldestBmp() {
  Bytes b(26 + 4 * 16, 0x80);
  std::fill(b.begin(), b.begin() + 26, 0);
  b[0] = 'B', b[1] = 'M';
  Put(b, 10, 26, 4);
  Put(b, 14, 12, 4);
  Put(b, 18, 5, 2);
  Put(b, 20, 4, 2);
  Put(b, 22, 1, 2);
  Put(b, 24, 24, 2);
  return b;
}

TEST(BmpHeader, ReadsEachHeadersFields) {
  BmpHeader h;
  ASSERT_TRUE(ReadBmpHeader(InfoBmp(false), &h));
  EXPECT_FALSE(h.Oldest());
  EXPECT_EQ(h.pixelsAt, 62u);
  EXPECT_EQ(h.width, 3);
  EXPECT_EQ(h.height, -2);  // rows top first
  EXPECT_EQ(h.bits, 8);
  EXPECT_EQ(h.compression, 0u);
  EXPECT_EQ(h.coloursUsed, 2u);
  ASSERT_TRUE(ReadBmpHeader(OldestBmp(), &h));
  EXPECT_TRUE(h.Oldest());
  EXPECT_EQ(h.width, 5);
  EXPECT_EQ(h.height, 4);
  EXPECT_EQ(h.bits, 24);
  Bytes notBmp = OldestBmp();
  notBmp[1] = 'A';
  EXPECT_FALSE(ReadBmpHeader(notBmp, &h));
}

// What a header reader gives for the first `length` bytes of a picture:
// the fields of the whole that lie within them, 0 for the others.
BmpHeader ExpectedBmpCut(const Bytes& whole, std::size_t length) {
  BmpHeader h;
  ReadBmpHeader(whole, &h);
  h.held = std::min<std::size_t>(length, 54);
  const auto keep = [&](auto& field, std::size_t end) {
    if (length < end) field = 0;
  };
  keep(h.width, h.Oldest() ? 20 : 22);
  keep(h.height, h.Oldest() ? 22 : 26);
  keep(h.bits, h.Oldest() ? 26 : 30);
  keep(h.compression, 34);
  keep(h.coloursUsed, 50);
  return h;
}

TEST(PictureFormats, ReadEveryCutOfAHeaderNeverPastItsEnd) {
  // A PNG's signature, header chunk (with its CRC) and end chunk.
  const Bytes png = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1A, '\n', 0,   0,   0,   13, 'I', 'H', 'D',
                     'R',  0,   0,   0x01, 0x2C, 0,    0,    0,    200, 8,   2,   0,  0,   0,   1,
                     2,    3,   4,   0,    0,    0,    0,    'I',  'E', 'N', 'D', 5,  6,   7,   8};
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x80, 0x02, 0xE0, 0x01, 0, 0, 0};
  const struct {
    const char* name;
    Bytes bytes;
    PictureFormat format;
    std::size_t sniffed;  // from this length on
    StatedSize size;
    std::size_t sized;  // from this length on
    // Decodes from this length on (a BMP without its last row's padding
    // too); 0: never (headers alone).
    std::size_t decodes;
  } cases[] = {
      {"JPEG", kJpeg, PictureFormat::Jpeg, 2, {64, 48}, 21 + 9, 0},
      {"BMP", InfoBmp(false), PictureFormat::Bmp, 2, {3, 2}, 26, 62 + 4 + 3},
      {"RLE8 BMP", InfoBmp(true), PictureFormat::Bmp, 2, {3, 2}, 26, 62 + 12},
      {"BMP of the oldest header",
       OldestBmp(),
       PictureFormat::Bmp,
       2,
       {5, 4},
       26,
       26 + 3 * 16 + 15},
      {"PNG", png, PictureFormat::Png, 4, {300, 200}, 24, 0},
      {"GIF", gif, PictureFormat::Gif, 4, {640, 480}, 10, 0},
  };
  for (const auto& c : cases) {
    for (std::size_t length = 0; length <= c.bytes.size(); ++length) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(length));
      const Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_EQ(SniffPictureFormat(cut), length >= c.sniffed ? c.format : PictureFormat::Unknown);
      const StatedSize size = StatedPictureSize(cut);
      const bool sized = length >= c.sized;
      EXPECT_EQ(size.width, sized ? c.size.width : 0u);
      EXPECT_EQ(size.height, sized ? c.size.height : 0u);
      BmpHeader bmp;
      const bool isBmp = ReadBmpHeader(cut, &bmp);
      EXPECT_EQ(isBmp, c.format == PictureFormat::Bmp && length >= 18);
      if (isBmp) {
        const BmpHeader expected = ExpectedBmpCut(c.bytes, length);
        EXPECT_EQ(bmp.held, expected.held);
        EXPECT_EQ(bmp.headerSize, expected.headerSize);
        EXPECT_EQ(bmp.width, expected.width);
        EXPECT_EQ(bmp.height, expected.height);
        EXPECT_EQ(bmp.bits, expected.bits);
        EXPECT_EQ(bmp.compression, expected.compression);
        EXPECT_EQ(bmp.coloursUsed, expected.coloursUsed);
      }
      if (c.format == PictureFormat::Jpeg) {
        // The strict walk gives the segments whose marker and length the
        // cut holds; the lenient one those whose marker it holds.
        std::vector<Seen> strict, lenient;
        for (const Seen& s : kJpegSegments) {
          if (s.offset + 4 <= length) strict.push_back(s);
          if (s.offset + 2 <= length)
            lenient.push_back(
                {s.marker, s.offset, s.offset + 4 <= length ? s.length : std::uint16_t{0}});
        }
        EXPECT_EQ(Walk(cut, JpegSegmentWalk::Rule::Strict), strict);
        EXPECT_EQ(Walk(cut, JpegSegmentWalk::Rule::Lenient), lenient);
        JpegSegmentWalk walk(cut);
        JpegSegment segment;
        while (walk.Next(&segment)) {
          const JpegFrame frame = ReadJpegFrame(segment);
          std::span<const std::uint8_t> body;
          EXPECT_EQ(segment.Body(&body), segment.offset + 2 + segment.length <= length);
          if (segment.marker != 0xC0) continue;
          EXPECT_EQ(frame.sized, length >= 21 + 9);
          EXPECT_EQ(frame.counted, length >= 21 + 10);
          EXPECT_EQ(frame.specified, length >= 21 + 19);
        }
      }
      if (c.format == PictureFormat::Png) {
        // Each chunk once the cut holds it whole, with its CRC.
        EXPECT_EQ(IsPng(cut), length >= 8);
        std::vector<std::uint32_t> types;
        if (IsPng(cut)) {
          PngChunkWalk walk(cut);
          PngChunk chunk;
          while (walk.Next(0, &chunk)) types.push_back(chunk.type);
        }
        std::vector<std::uint32_t> expected;
        if (length >= 8 + 12 + 13) expected.push_back(PngChunkType("IHDR"));
        if (length >= 8 + 12 + 13 + 12) expected.push_back(PngChunkType("IEND"));
        EXPECT_EQ(types, expected);
      }
      // The checks made before decoding, and both decoders: a verdict,
      // never a read past the cut.
      RefuseStatedTooLarge(cut);
      try {
        RefuseEvidentDamage(cut);
      } catch (const PictureError&) {
      }
      JpegKindRead(cut);
      StbJpegTablesFit(cut);
      StbJpegCoefficientBytes(cut);
      ExifOrientation(cut);
      for (PictureDecoder* decoder : {&NativePictureDecoder(), &StbPictureDecoder()}) {
        const bool decodes = c.decodes != 0 && length >= c.decodes;
        try {
          const RgbaImage image = decoder->Decode(cut);
          EXPECT_TRUE(decodes) << "decoded";
          EXPECT_EQ(image.width, c.size.width);
          EXPECT_EQ(image.height, c.size.height);
        } catch (const PictureError& e) {
          EXPECT_FALSE(decodes) << e.what();
        }
      }
    }
  }
}

}  // namespace
}  // namespace emblemix
