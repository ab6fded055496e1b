// The picture decoder outside Windows: stb_image from Debian's libstb-dev.
#include <climits>
#include <memory>
#include <utility>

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
    int width = 0, height = 0, channels = 0;
    // The header alone first: the size decides before any allocation.
    // stb_image's own look at the header refuses some huge sizes without
    // saying so: the stated size is checked first where it is easy to read.
    if (const auto [w, h] = HeaderSize(encoded); w != 0 && h != 0 && !PictureSizeAllowed(w, h)) {
      throw PictureError(PictureProblem::TooLarge, w, h);
    }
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
    // is taken over, not copied.
    // Without transparency (1 or 3 channels) as RGB.
    const int wanted = channels == 2 || channels == 4 ? 4 : 3;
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
  // The size a PNG, BMP or GIF header states (0 x 0 for other formats).
  static std::pair<std::uint32_t, std::uint32_t> HeaderSize(std::span<const std::uint8_t> b) {
    const auto be32 = [&](std::size_t at) {
      return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
             std::uint32_t{b[at + 2]} << 8 | b[at + 3];
    };
    const auto le32 = [&](std::size_t at) {
      return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
             std::uint32_t{b[at + 3]} << 24;
    };
    if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P') return {be32(16), be32(20)};
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
      const std::uint32_t h = le32(22);
      return {le32(18), h >= 0x80000000u ? 0u - h : h};
    }
    if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I') {
      return {std::uint32_t{b[6]} | std::uint32_t{b[7]} << 8,
              std::uint32_t{b[8]} | std::uint32_t{b[9]} << 8};
    }
    return {0, 0};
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
