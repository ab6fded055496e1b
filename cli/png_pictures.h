// PNG pictures that emblemix-cli writes for a person to look at: the contact
// sheet of a firmware's twelve slots and the 4x preview of a converted logo.
// Encoded with stb_image_write (Debian's libstb-dev).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/firmware_image.h"
#include "engine/logo_picture.h"

namespace emblemix::cli {

// The encoded PNG of a grey picture (one byte a pixel, rows top first).
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& grey, int width, int height);

// The twelve slots at 1:1 in two rows of six, each under its number, black
// dots on white in a frame; an empty slot (nullopt) is a grey frame, crossed.
// Returns the grey pixels and sets width and height.
std::vector<std::uint8_t> DrawContactSheet(
    const std::array<std::optional<LogoSlotImage>, LOGO_SLOT_COUNT>& slots, int& width,
    int& height);

// A logo at 4x: each dot 4 x 4 pixels, black on white (512 x 512).
std::vector<std::uint8_t> DrawPreview(const LogoSlotImage& dots, int& width, int& height);

}  // namespace emblemix::cli
