// A JPEG's segments up to its first scan (walked by picture_formats.h),
// and in the first APP1 segment that holds EXIF its TIFF header and first
// image directory, every read bounds-checked by ByteReader.
#include "engine/picture/exif_orientation.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "engine/picture/picture_formats.h"

namespace emblemix {

namespace {

// Fixed-width words of either byte order at offsets within a span, read
// by ByteReader; a read past the end gives nothing.
class Bytes {
 public:
  Bytes(std::span<const std::uint8_t> bytes, bool bigEndian) : b_(bytes), big_(bigEndian) {}

  std::optional<std::uint32_t> U16(std::size_t at) const {
    ByteReader r(b_);
    std::uint16_t value = 0;
    if (!r.Skip(at) || !(big_ ? r.Be16(&value) : r.Le16(&value))) return std::nullopt;
    return value;
  }
  std::optional<std::uint32_t> U32(std::size_t at) const {
    ByteReader r(b_);
    std::uint32_t value = 0;
    if (!r.Skip(at) || !(big_ ? r.Be32(&value) : r.Le32(&value))) return std::nullopt;
    return value;
  }

 private:
  std::span<const std::uint8_t> b_;
  bool big_;
};

constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kShortType = 3;

// The orientation in a TIFF header and its first directory; 1 when damaged.
int TiffOrientation(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  const bool big = tiff[0] == 'M' && tiff[1] == 'M';
  if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
  const Bytes b(tiff, big);
  if (b.U16(2) != 42u) return 1;
  const std::optional<std::uint32_t> directory = b.U32(4);
  if (!directory) return 1;
  const std::optional<std::uint32_t> count = b.U16(*directory);
  if (!count) return 1;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::size_t entry = std::size_t{*directory} + 2 + std::size_t{i} * 12;
    const std::optional<std::uint32_t> tag = b.U16(entry);
    if (!tag) return 1;
    if (*tag != kOrientationTag) continue;
    if (b.U16(entry + 2) != kShortType || b.U32(entry + 4) != 1u) return 1;
    const std::optional<std::uint32_t> value = b.U16(entry + 8);
    return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : 1;
  }
  return 1;
}

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> encoded) {
  JpegSegmentWalk walk(encoded);
  JpegSegment segment;
  while (walk.Next(&segment)) {
    // The scan: no EXIF before it.
    if (segment.marker == 0xDA) return 1;
    std::span<const std::uint8_t> data;
    if (!segment.Body(&data)) return 1;
    constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (segment.marker == 0xE1 && data.size() >= sizeof kExif &&
        std::equal(std::begin(kExif), std::end(kExif), data.begin())) {
      return TiffOrientation(data.subspan(sizeof kExif));
    }
  }
  return 1;
}

PictureShape OrientationShape(int orientation) {
  PictureShape shape;
  switch (orientation) {
    case 2:
      shape.mirrorLeftRight = true;
      break;
    case 3:
      shape.rotate = 180;
      break;
    case 4:
      shape.mirrorTopBottom = true;
      break;
    case 5:
      shape.rotate = 90;
      shape.mirrorLeftRight = true;
      break;
    case 6:
      shape.rotate = 90;
      break;
    case 7:
      shape.rotate = 270;
      shape.mirrorLeftRight = true;
      break;
    case 8:
      shape.rotate = 270;
      break;
    default:
      break;
  }
  return shape;
}

PictureShape ThenShape(const PictureShape& first, const PictureShape& second) {
  // Each shape as q quarter turns, then a left-right mirror m (top-bottom is
  // a half turn, then left-right). A mirror turns a later turn the other
  // way: m1 R^q2 = R^-q2 m1, so (q1, m1) then (q2, m2) is (q1 + (m1 ? -q2 :
  // q2), m1 xor m2).
  const auto normal = [](const PictureShape& s) {
    const int q = (s.rotate / 90 + (s.mirrorTopBottom ? 2 : 0)) % 4;
    return std::pair{(q + 4) % 4, s.mirrorLeftRight != s.mirrorTopBottom};
  };
  const auto [q1, m1] = normal(first);
  const auto [q2, m2] = normal(second);
  PictureShape shape;
  shape.rotate = 90 * (((q1 + (m1 ? -q2 : q2)) % 4 + 4) % 4);
  shape.mirrorLeftRight = m1 != m2;
  shape.trim = second.trim;
  return shape;
}

}  // namespace emblemix
