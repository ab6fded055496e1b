// The PNG reader: the PNGs of tests/data/make_png_pictures.py (made before
// the tests: every colour type, bit depth and filter, plain and interlaced,
// with and without transparency, some from ImageMagick, and damaged ones)
// decoded by the portable decoder, which reads PNGs with it, against the
// libpng reference: the same pixels, bytes and channels, or the same verdict.
// And the byte reader the chunk walk stands on.
#include "engine/picture/png_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/picture/byte_reader.h"
#include "tests/support/libpng_reference.h"

#ifndef EMBLEMIX_PNG_PICTURES
#error "EMBLEMIX_PNG_PICTURES must name the folder that make_png_pictures.py fills"
#endif

namespace emblemix {
namespace {

std::vector<std::uint8_t> Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Decoded {
  std::optional<PictureProblem> refused;
  RgbaImage image;
};

Decoded DecodeWith(PictureDecoder& decoder, const std::vector<std::uint8_t>& bytes) {
  Decoded d;
  try {
    d.image = decoder.Decode(bytes);
  } catch (const PictureError& e) {
    d.refused = e.problem();
  }
  return d;
}

std::vector<std::filesystem::path> Pictures() {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(EMBLEMIX_PNG_PICTURES))
    found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

TEST(PngReader, GivesWhatLibpngGivesForEveryPicture) {
  // The table holds what it should (the folder is made by the build).
  for (const char* name :
       {"ok-c0-d1-i1-33x9.png", "ok-c6-d16-i1-7x5.png", "ok-c2-d16-i0-33x9-key.png",
        "ok-c3-d2-i1-3x17-alpha.png", "bad-filter.png", "ok-im-rose-png24.png",
        "ok-large-c2-d16-i1-440x400.png", "bad-large-filter.png"}) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(EMBLEMIX_PNG_PICTURES) / name))
        << name;
  }
  for (const auto& path : Pictures()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = Slurp(path);
    const Decoded libpng = DecodeWith(testing::LibpngDecoder(), bytes);
    const Decoded ours = DecodeWith(StbPictureDecoder(), bytes);
    EXPECT_EQ(libpng.refused.has_value(), name.starts_with("bad-")) << "libpng's verdict";
    EXPECT_EQ(ours.refused, libpng.refused);
    if (libpng.refused || ours.refused) continue;
    ASSERT_EQ(ours.image.width, libpng.image.width);
    ASSERT_EQ(ours.image.height, libpng.image.height);
    ASSERT_EQ(ours.image.channels, libpng.image.channels);
    ASSERT_EQ(ours.image.pixels.size(), libpng.image.pixels.size());
    const auto* a = ours.image.pixels.data();
    const auto* b = libpng.image.pixels.data();
    const auto [differs, _] = std::mismatch(a, a + ours.image.pixels.size(), b);
    EXPECT_EQ(differs, a + ours.image.pixels.size()) << "first different byte at " << (differs - a);
  }
}

// Raises what it is told to at a row.
class ThrowingSink final : public PictureSink {
 public:
  void Start(std::uint32_t, std::uint32_t, int) override {}
  void Pixels(std::uint32_t y, std::uint32_t, std::uint32_t, const std::uint8_t*,
              std::uint32_t) override {
    if (y == 3) throw std::runtime_error("stop");
  }
};

TEST(PngReader, PassesOnWhatTheSinkRaises) {
  // Its own exception, not a verdict on the picture; nothing is left
  // behind (the sanitizers' leak check sees zlib's state), nor running:
  // the large picture's rows are being inflated ahead when the sink stops.
  ThrowingSink sink;
  for (const char* name : {"ok-c2-d8-i0-33x9.png", "ok-large-c6-d8-i0-700x400.png"}) {
    SCOPED_TRACE(name);
    const auto bytes = Slurp(std::filesystem::path(EMBLEMIX_PNG_PICTURES) / name);
    EXPECT_THROW(ReadPng(bytes, sink), std::runtime_error);
  }
  const std::vector<std::uint8_t> notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0};
  try {
    ReadPng(notPng, sink);
    ADD_FAILURE() << "read";
  } catch (const PictureError& e) {
    EXPECT_EQ(e.problem(), PictureProblem::NotAPicture);
  }
}

TEST(ByteReader, ReadsFixedWordsAndNeverPastTheEnd) {
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  ByteReader r(bytes);
  std::uint32_t be = 0;
  std::uint16_t le = 0;
  ASSERT_TRUE(r.Be32(&be));
  EXPECT_EQ(be, 0x12345678u);
  EXPECT_FALSE(r.Le16(&le));  // one byte left: not read, the cursor stays
  EXPECT_EQ(r.offset(), 4u);
  std::span<const std::uint8_t> view;
  EXPECT_FALSE(r.Bytes(2, &view));
  ASSERT_TRUE(r.Bytes(1, &view));
  EXPECT_EQ(view[0], 0x9A);
  EXPECT_FALSE(r.Skip(1));
  EXPECT_EQ(r.remaining(), 0u);
  ByteReader again(bytes);
  ASSERT_TRUE(again.Skip(1) && again.Le32(&be));
  EXPECT_EQ(be, 0x9A785634u);
  EXPECT_EQ(DecodeBe16(bytes + 1), 0x3456);
  EXPECT_EQ(DecodeLe16(bytes + 1), 0x5634);
}

}  // namespace
}  // namespace emblemix
