// emblemix-make-demo as a newcomer uses it: the files it writes into a
// folder it makes, the demo firmware's slots and the PNG for the converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "engine/firmware_image.h"
#include "engine/logo_slots.h"
#include "engine/picture/picture_decoder.h"
#include "tests/support/firmware_layout.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_files.h"

#ifndef EMBLEMIX_MAKE_DEMO
#error "EMBLEMIX_MAKE_DEMO must name the emblemix-make-demo executable"
#endif

namespace emblemix {
namespace {

using namespace testing::layout;
// Both tests run the executable through the shell, read its files back and judge them with the
// engine's own firmware check, slot reader and picture decoder. The first goes through all slots
// against kDemoLogoSlots and collects the logos met so far to show that they differ; the second
// sorts the PNG's pixels by alpha. Each makes its own folder, so neither needs the other's files.
TEST(DemoFiles, FirmwareWithFourLogosAndEmptySlots) {
  testing::TempDir dir;
  // Neither level exists yet, so the program has to create both.
  const std::string folder = dir / "new/folder";
  ASSERT_EQ(std::system((std::string(EMBLEMIX_MAKE_DEMO) + " '" + folder + "' >/dev/null").c_str()),
            0);
  const Bytes firmware = ReadFileBytes(folder + "/demo.dat");
  ASSERT_EQ(firmware.size(), kFirmwareSize);
  EXPECT_EQ(CheckFirmwareImage(firmware, 1).nVerdict, FirmwareVerdict::Valid);

  std::vector<LogoSlotImage> logos;
  for (int n = 1; n <= kSlotCount; ++n) {
    const LogoSlotImage slot = LogoSlotOf(firmware, n);
    const bool logo = std::find(std::begin(kDemoLogoSlots), std::end(kDemoLogoSlots), n) !=
                      std::end(kDemoLogoSlots);
    EXPECT_EQ(SummarizeSlot(slot).state, logo ? SlotState::Logo : SlotState::Empty) << n;
    if (logo) {
      EXPECT_EQ(std::find(logos.begin(), logos.end(), slot), logos.end()) << "slot " << n;
      logos.push_back(slot);
    } else {
      // Empty slots are filled with 0xFF at odd numbers and 0x00 at even ones.
      const std::uint8_t fill = n % 2 == 1 ? 0xFF : 0x00;
      EXPECT_EQ(std::count(slot.begin(), slot.end(), fill), static_cast<std::ptrdiff_t>(kSlotSize))
          << n;
    }
  }
  // logo.bmp is the demo logo, the one in slot 1.
  const Bytes bmp = ReadFileBytes(folder + "/logo.bmp");
  EXPECT_EQ(bmp, MakeDemoLogo());
  const LogoPictureBytes slot1 = MakeLogoPicture(LogoSlotOf(firmware, 1));
  // Compares from kPictureBits on, leaving out the bytes before the dots.
  EXPECT_TRUE(std::equal(slot1.begin() + kPictureBits, slot1.end(), bmp.begin() + kPictureBits));
}

TEST(DemoFiles, PngWithTransparencyForTheConverter) {
  testing::TempDir dir;
  ASSERT_EQ(
      std::system(
          (std::string(EMBLEMIX_MAKE_DEMO) + " '" + dir.path().string() + "' >/dev/null").c_str()),
      0);
  const Bytes png = ReadFileBytes(dir / "logo.png");
  ASSERT_GE(png.size(), 8u);
  // A PNG begins with one byte that is no letter, then these three.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  const RgbaImage image = NativePictureDecoder().Decode(png);
  EXPECT_EQ(image.width, 300u);
  EXPECT_EQ(image.height, 200u);
  // The loop takes every fourth byte as alpha, which holds only with four channels.
  ASSERT_EQ(image.channels, 4);
  int clear = 0, partly = 0, opaque = 0;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
    const std::uint8_t alpha = image.pixels.data()[i];
    clear += alpha == 0;
    partly += alpha > 0 && alpha < 255;
    opaque += alpha == 255;
  }
  // Each kind must occur; how often is left open.
  EXPECT_GT(clear, 0);
  EXPECT_GT(partly, 0);
  EXPECT_GT(opaque, 0);
}

}  // namespace
}  // namespace emblemix
