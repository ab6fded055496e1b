// UTF-8 <-> UTF-16 at the Win32 edge.
#include "base/utf.h"

#include <gtest/gtest.h>

namespace emblemix {
namespace {

// Compares conversions between UTF-8, UTF-16 and UTF-32 with exact expected code units, including
// malformed input, where U+FFFD stands in for what cannot be decoded.
TEST(Utf, RoundTripsAndCountsCharacters) {
  const std::string texts[] = {"", "fw.dat", "Номер логотипа", "C:\\Весы\\€😀.dat"};
  for (const auto& text : texts) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf8ToUtf16("Ж😀"), (std::u16string{0x0416, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf8ToUtf32("Ж😀a\xC3"), (std::u32string{0x0416, 0x1F600, u'a', 0xFFFD}));
  EXPECT_EQ(Utf8Length("Ж😀a"), 3u);
  // The first two characters take 2 and 4 bytes in UTF-8, so the prefix is 6 bytes.
  EXPECT_EQ(Utf8PrefixBytes("Ж😀a", 2), 6u);
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), (std::u16string{u'a', 0xFFFD}));       // cut short
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));  // overlong
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800}), "\xEF\xBF\xBD");        // lone surrogate
}

}  // namespace
}  // namespace emblemix
