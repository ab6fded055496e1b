// Reading, accepting and converting logo pictures.
#include "engine/logo_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/firmware_fixture.h"
#include "tests/support/firmware_layout.h"

#ifndef EMBLEMIX_TEST_DATA
#error "EMBLEMIX_TEST_DATA must name the folder of the test data"
#endif

namespace emblemix {
namespace {

using namespace testing::layout;
using testing::TempDir;

// Longer input is cut at kPictureReadLimit, the same cap ReadLogoPicture is tested for, so the
// 5,000-byte case reaches IsLogoPicture with nCount at the limit. The cap has to lie above the
// accepted size, or an oversized file would pass as an exact one.
LogoPicture PictureOf(const Bytes& bytes) {
  LogoPicture picture;
  picture.nCount = std::min(bytes.size(), kPictureReadLimit);
  std::copy_n(bytes.begin(), picture.nCount, picture.bytes.begin());
  return picture;
}

// Whether pixel (x, y), y = 0 the top row, is set in a slot image.
bool SlotPixel(const LogoSlotImage& image, int x, int y) {
  // A row takes 16 bytes and its leftmost pixel is the high bit: (117, 117) is byte 16 * 117 + 14
  // = 1886, mask 0x80 >> 5 = 0x04. Both coordinates must lie in 0 to 127, as nothing here checks
  // them.
  return (image[16 * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) / 8] &
          (0x80 >> (x % 8))) != 0;
}

TEST(ReadLogoPicture, ReadsAtMostTheLimitAndCountsShortFiles) {
  TempDir dir;
  // The size is what the file holds, the count what nCount must say. They part only above the
  // limit, where the rest of the file is ignored.
  const struct {
    std::size_t size;
    std::size_t count;
  } cases[] = {{0, 0},
               {10, 10},
               {kPictureSize, kPictureSize},
               {kPictureReadLimit, kPictureReadLimit},
               {5000, kPictureReadLimit}};
  for (const auto& c : cases) {
    Bytes bytes(c.size);
    // As 7 is odd, the values repeat only after 256 bytes, so data shifted by a few bytes does not
    // match.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    WriteFileBytes(dir / "p.bmp", bytes);
    File file;
    file.Open(dir / "p.bmp", OpenMode::ReadShared);
    const LogoPicture picture = ReadLogoPicture(file);
    // Reading leaves the file open; closing it stays with the caller.
    EXPECT_TRUE(file.IsOpen());
    ASSERT_EQ(picture.nCount, c.count) << "size " << c.size;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<long>(c.count),
                           picture.bytes.begin()));
  }
  File unnamed;
  EXPECT_THAT([&] { unnamed.Open("", OpenMode::ReadShared); },
              ::testing::ThrowsMessage<FileError>("an unnamed file was not found."));
}

// The two bytes are the low bytes of width and height, and both must be 0x80. A width of 384 is
// 0x0180, so it passes just as 128 does.
TEST(IsLogoPicture, TestsOnlyTheLengthAndTwoHeaderBytes) {
  const struct {
    const char* name;
    std::function<void(Bytes&)> change;
    bool accepted;
  } cases[] = {
      {"a 128x128 1-bit BMP", [](Bytes&) {}, true},
      {"2,109 bytes", [](Bytes& b) { b.pop_back(); }, false},
      {"2,111 bytes", [](Bytes& b) { b.push_back(0); }, false},
      {"5,000 bytes", [](Bytes& b) { b.resize(5000); }, false},
      {"empty", [](Bytes& b) { b.clear(); }, false},
      {"width 384", [](Bytes& b) { b[19] = 0x01; }, true},
      {"height -128",
       [](Bytes& b) {
         // In little-endian two's complement -128 is 80 FF FF FF, so the low byte that is tested
         // stays 0x80.
         b[kPictureHeight] = 0x80,
         b[kPictureHeight + 1] = b[kPictureHeight + 2] = b[kPictureHeight + 3] = 0xFF;
       },
       true},
      {"width 127", [](Bytes& b) { b[kPictureWidth] = 0x7F; }, false},
      {"height 64", [](Bytes& b) { b[kPictureHeight] = 0x40; }, false},
      {"not a BMP but 0x80 at 18 and 22",
       [](Bytes& b) {
         // This wipes the BMP signature too but keeps the length, which leaves only the two tested
         // bytes right.
         std::fill(b.begin(), b.end(), 0x33);
         b[kPictureWidth] = b[kPictureHeight] = 0x80;
       },
       true},
  };
  for (const auto& c : cases) {
    Bytes bytes = MakeDemoLogo();
    c.change(bytes);
    EXPECT_EQ(IsLogoPicture(PictureOf(bytes)), c.accepted) << c.name;
  }
}

TEST(ConvertLogo, FlipsRowsInvertsBitsAndSumsWords) {
  Bytes bmp = MakeDemoLogo();
  std::fill(bmp.begin() + kPictureBits, bmp.end(), 0xFF);
  ConvertedLogo logo = ConvertLogo(PictureOf(bmp));
  EXPECT_TRUE(std::all_of(logo.image.begin(), logo.image.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(logo.wSum, 0);

  std::fill(bmp.begin() + kPictureBits, bmp.end(), 0x00);
  logo = ConvertLogo(PictureOf(bmp));
  EXPECT_TRUE(std::all_of(logo.image.begin(), logo.image.end(), [](auto b) { return b == 0xFF; }));
  // The image is 1024 words of 0xFFFF. They add up to 0x3FFFC00, and wSum keeps the low 16 bits.
  EXPECT_EQ(logo.wSum, 0xFC00);

  // Every row distinct: row k of the file (bottom first) holds k, k+1, ...
  for (std::size_t i = kPictureBits; i < bmp.size(); ++i)
    bmp[i] = static_cast<std::uint8_t>((i - kPictureBits) / 16 + (i - kPictureBits) % 16);
  logo = ConvertLogo(PictureOf(bmp));
  for (std::size_t r = 0; r < 128; ++r) {
    for (std::size_t c = 0; c < 16; ++c) {
      // Slot row r comes from stored row 127 - r. The complement is wider than a byte, so the cast
      // cuts it back: row 0, column 0 gives ~127, which is 0x80.
      ASSERT_EQ(logo.image[16 * r + c], static_cast<std::uint8_t>(~((127 - r) + c)))
          << r << "," << c;
    }
  }
  EXPECT_EQ(logo.image[0], 0xFF - 127);
  EXPECT_EQ(logo.wSum, testing::PlainWordSum(logo.image, 0));

  // The pixel data starts at 62, and 62 + 127 * 16 = 2094 is the last stored row. In a bottom-up
  // file that is the top row, so it lands at the start of the slot.
  for (std::size_t c = 0; c < 16; ++c)
    bmp[2094 + c] = static_cast<std::uint8_t>(c);  // last 16 bytes
  logo = ConvertLogo(PictureOf(bmp));
  for (std::size_t c = 0; c < 16; ++c) EXPECT_EQ(logo.image[c], 0xFF - c);
  EXPECT_EQ(logo.image[0] + 256 * logo.image[1], 0xFEFF);
}

TEST(ConvertLogo, TopDownPictureKeepsItsRowOrder) {
  Bytes bmp = MakeDemoLogo();
  // Row k as stored holds k in every byte.
  for (std::size_t i = kPictureBits; i < bmp.size(); ++i)
    bmp[i] = static_cast<std::uint8_t>((i - kPictureBits) / 16);
  // Converted before the height changes, so both images come from the same stored rows.
  const LogoSlotImage bottomUp = ConvertLogo(PictureOf(bmp)).image;
  bmp[kPictureHeight] = 0x80;  // height -128: 0xFFFFFF80, top row stored first
  bmp[23] = bmp[24] = bmp[25] = 0xFF;
  ASSERT_TRUE(IsLogoPicture(PictureOf(bmp)));
  const LogoSlotImage topDown = ConvertLogo(PictureOf(bmp)).image;
  for (std::size_t r = 0; r < 128; ++r) {
    // Slot row 0 is ~127 = 0x80 when the rows are flipped and ~0 = 0xFF when they are not.
    EXPECT_EQ(bottomUp[16 * r], static_cast<std::uint8_t>(~(127 - r))) << r;
    EXPECT_EQ(topDown[16 * r], static_cast<std::uint8_t>(~r)) << r;
  }
}

TEST(ConvertLogo, PictureMadeByACommonToolKeepsItsBlackPixels) {
  // A filled circle at (64, 64), radius 44, and a bar from (10, 100) to
  // (118, 118), drawn black on white and saved as a bilevel BMP3.
  const Bytes bmp = ReadFileBytes(EMBLEMIX_TEST_DATA "/logo_imagemagick.bmp");
  const LogoPicture picture = PictureOf(bmp);
  ASSERT_TRUE(IsLogoPicture(picture));
  const LogoSlotImage image = ConvertLogo(picture).image;
  // The point (64, 22) is 42 above the centre and so just inside the circle, while (20, 110) is in
  // the bar alone. Upside down, (20, 110) would be white, and with the colours swapped every point
  // would fail.
  const struct {
    int x, y;
    bool black;
  } pixels[] = {{64, 64, true},  {64, 22, true},  {20, 110, true}, {117, 117, true}, {0, 0, false},
                {127, 0, false}, {0, 127, false}, {5, 110, false}, {64, 122, false}};
  for (const auto& p : pixels) EXPECT_EQ(SlotPixel(image, p.x, p.y), p.black) << p.x << "," << p.y;
}

}  // namespace
}  // namespace emblemix
