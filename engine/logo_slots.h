// What the logo slots of a firmware hold, and logo pictures made from them.
//
// A slot holds 2,048 bytes: 128 rows of 16 bytes, top row first, most
// significant bit leftmost; a set bit is a dot the scale prints. A slot whose
// bytes are all 0x00 or all 0xFF holds no logo. MakeLogoPicture turns a slot
// back into the 2,110-byte picture the OK command takes, with palette entry 0
// black and entry 1 white, so that any viewer shows what the scale prints;
// inserting that picture into the same slot gives the same bytes again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/file.h"
#include "engine/firmware_image.h"
#include "engine/logo_picture.h"

namespace emblemix {

enum class SlotState { Empty, Logo };

struct SlotSummary {
  SlotState state = SlotState::Empty;
  int dots = 0;               // set bits: the dots the scale prints
  std::uint16_t wordSum = 0;  // WordSum of the slot, seed 0
};

using LogoPictureBytes = std::array<std::uint8_t, LOGO_FILE_SIZE>;

// Reads the open firmware into memory: all of it when its length is
// FIRMWARE_SIZE, else nothing (its verdict then is BadFormat by its length).
// A failed read raises FileError. REQUIRES: firmware is open.
std::vector<std::uint8_t> ReadFirmwareImage(File& firmware);

// Slot n (1 to LOGO_SLOT_COUNT) of a whole firmware image.
// REQUIRES: image.size() == FIRMWARE_SIZE.
LogoSlotImage LogoSlotOf(std::span<const std::uint8_t> image, int n);

SlotSummary SummarizeSlot(const LogoSlotImage& slot);

// The 2,110-byte 1-bit BMP of a slot (see above).
LogoPictureBytes MakeLogoPicture(const LogoSlotImage& slot);

// True when palette entry 0 of an accepted picture is lighter than entry 1:
// the conversion ignores the palette, so such a picture prints as the
// negative of what a viewer shows.
bool HasInvertedPalette(const LogoPicture& picture);

}  // namespace emblemix
