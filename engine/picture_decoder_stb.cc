// The picture decoder outside Windows: stb_image from Debian's libstb-dev.
#include <algorithm>
#include <climits>
#include <initializer_list>

#include "engine/picture_decoder.h"
#include "engine/stb.h"

namespace emblemix {

namespace {

class StbPictureDecoder final : public PictureDecoder {
 public:
  RgbaImage Decode(std::span<const std::uint8_t> encoded) override {
    if (encoded.empty() || encoded.size() > INT_MAX)
      throw PictureError(PictureProblem::NotAPicture);
    const int length = static_cast<int>(encoded.size());
    // The header alone first: the size decides before any allocation.
    // stb_image's own look at the header refuses some huge sizes without
    // saying so: the stated size is checked first where it is easy to read.
    RefuseStatedTooLarge(encoded);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(encoded.data(), length, &width, &height, &channels)) {
      throw PictureError(KnownFormat(encoded) ? PictureProblem::Damaged
                                              : PictureProblem::NotAPicture);
    }
    if (!PictureSizeAllowed(static_cast<std::uint64_t>(width),
                            static_cast<std::uint64_t>(height))) {
      throw PictureError(PictureProblem::TooLarge, static_cast<std::uint32_t>(width),
                         static_cast<std::uint32_t>(height));
    }
    // stb_image allocates with malloc (stbi_image_free is free): its buffer
    // is taken over, not copied. Without transparency as RGB, or as grey
    // levels when the picture is grey. (stb_image's look at a PNG header
    // counts no colour key: a PNG with one is read with its transparency.)
    const bool transparent = channels == 2 || channels == 4 || PngHasColourKey(encoded);
    const int wanted = transparent ? 4 : channels == 1 ? 1 : 3;
    stbi_uc* pixels =
        stbi_load_from_memory(encoded.data(), length, &width, &height, &channels, wanted);
    if (pixels == nullptr) throw PictureError(PictureProblem::Damaged);
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.channels = wanted;
    image.pixels = PixelBuffer(
        pixels, std::size_t{image.width} * image.height * static_cast<std::size_t>(wanted));
    return image;
  }

 private:
  // True when a PNG has a tRNS chunk (transparency by a colour key or a
  // palette's alpha) before its pixels.
  static bool PngHasColourKey(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || bytes[0] != 0x89 || bytes[1] != 'P') return false;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
      const std::uint32_t length = std::uint32_t{bytes[at]} << 24 |
                                   std::uint32_t{bytes[at + 1]} << 16 |
                                   std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
      const auto type = bytes.subspan(at + 4, 4);
      const auto is = [&](const char* name) { return std::equal(type.begin(), type.end(), name); };
      if (is("tRNS")) return true;
      if (is("IDAT") || length > bytes.size()) return false;
      at += 12 + std::size_t{length};
    }
    return false;
  }

  // True when the bytes begin like a format stb_image reads.
  static bool KnownFormat(std::span<const std::uint8_t> bytes) {
    const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
      return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    return starts({0x89, 'P', 'N', 'G'}) || starts({0xFF, 0xD8}) || starts({'G', 'I', 'F', '8'}) ||
           starts({'B', 'M'});
  }
};

}  // namespace

PictureDecoder& NativePictureDecoder() {
  static StbPictureDecoder decoder;
  return decoder;
}

}  // namespace emblemix
