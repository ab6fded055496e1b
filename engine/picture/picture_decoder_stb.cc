// The portable picture decoder: the PNG reader (png_reader.h) for PNG,
// stb_image from Debian's libstb-dev for JPEG, GIF and BMP. Outside Windows
// it reads GIF and BMP for the system libraries' decoder, and it is the
// whole decoder where they are not built in.
#include <algorithm>
#include <climits>
#include <initializer_list>

#include "engine/picture/picture_decoder.h"
#include "engine/picture/png_reader.h"
#include "engine/picture/stb.h"

namespace emblemix {

namespace {

// The most memory stb_image may take for a whole GIF or BMP.
constexpr std::uint64_t kWholePictureBudget = 48u << 20;

class StbDecoder final : public PictureDecoder {
 public:
  RgbaImage Decode(std::span<const std::uint8_t> encoded) override {
    if (IsPng(encoded)) return PictureDecoder::Decode(encoded);
    return DecodeWhole(encoded, Admit(encoded));
  }

  // A PNG comes row by row; a JPEG that the sink allows to shrink by 8 at
  // an eighth of its size, as libjpeg's scaling gives it, where its grey is
  // its luminance; every other picture whole.
  void DecodeInto(std::span<const std::uint8_t> encoded, PictureSink& sink) override {
    if (IsPng(encoded)) {
      RefuseStatedTooLarge(encoded);
      ReadPng(encoded, sink);
      return;
    }
    const Admitted admitted = Admit(encoded);
    if (admitted.jpeg && sink.ShrinkAllowed(admitted.width, admitted.height) >= 8) {
      RgbaImage eighth;
      switch (StbJpegLumaEighth(encoded, eighth)) {
        case StbEighth::Made:
          GiveWhole(eighth, sink);
          return;
        case StbEighth::Unread:
          throw PictureError(PictureProblem::Damaged);
        case StbEighth::Unsuited:
          break;
      }
    }
    GiveWhole(DecodeWhole(encoded, admitted), sink);
  }

 private:
  // What the header says of a picture that may be decoded.
  struct Admitted {
    std::uint32_t width = 0, height = 0;
    int channels = 0;  // as stb_image counts them
    bool jpeg = false;
  };

  // Refuses, before any allocation, a picture that is too large or
  // evidently damaged, and one that stb_image would read wrongly.
  static Admitted Admit(std::span<const std::uint8_t> encoded) {
    if (encoded.empty() || encoded.size() > INT_MAX)
      throw PictureError(PictureProblem::NotAPicture);
    const int length = static_cast<int>(encoded.size());
    // The header alone first: the size decides before any allocation.
    // stb_image's own look at the header refuses some huge sizes without
    // saying so: the stated size is checked first where it is easy to read.
    RefuseStatedTooLarge(encoded);
    RefuseEvidentDamage(encoded);
    if (!StbJpegTablesFit(encoded) || !BmpPaletteRead(encoded) || !BmpIndicesInPalette(encoded))
      throw PictureError(PictureProblem::Damaged);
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
    // stb_image builds a GIF in three pictures of the screen's size, a BMP
    // in one, always whole, and keeps a progressive JPEG's coefficients
    // whole: one larger than its budget is refused.
    const bool gif = encoded[0] == 'G', bmp = encoded[0] == 'B', jpeg = encoded[0] == 0xFF;
    const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(width)} *
                                static_cast<std::uint32_t>(height) * (gif ? 9 : 4);
    if (((gif || bmp) && bytes > kWholePictureBudget) ||
        (jpeg && StbJpegCoefficientBytes(encoded) > kJpegCoefficientBudget)) {
      throw PictureError(PictureProblem::TooLarge, static_cast<std::uint32_t>(width),
                         static_cast<std::uint32_t>(height));
    }
    return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), channels, jpeg};
  }

  static RgbaImage DecodeWhole(std::span<const std::uint8_t> encoded, const Admitted& admitted) {
    const int length = static_cast<int>(encoded.size());
    const int channels = admitted.channels;
    // stb_image allocates with malloc (stbi_image_free is free): its buffer
    // is taken over, not copied. Without transparency as RGB, or as grey
    // levels when the picture is grey.
    const bool transparent = channels == 2 || channels == 4;
    const int wanted = transparent ? 4 : channels == 1 || admitted.jpeg ? 1 : 3;
    int width = 0, height = 0, stated = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(encoded.data(), length, &width, &height, &stated, wanted);
    if (pixels == nullptr) throw PictureError(PictureProblem::Damaged);
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.channels = wanted;
    image.pixels = PixelBuffer(
        pixels, std::size_t{image.width} * image.height * static_cast<std::size_t>(wanted));
    return image;
  }

  // False when a BMP with a palette leaves stb_image 2.27 no
  // palette to read: it counts the palette from where the pixels start,
  // goes on with a negative count and colours the picture from memory it
  // never set. The count is worked out as stb_image does.
  static bool BmpPaletteRead(std::span<const std::uint8_t> b) {
    if (b.size() < 30 || b[0] != 'B' || b[1] != 'M') return true;
    const auto le = [&](std::size_t at, int n) {
      std::uint32_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
      return std::int64_t{static_cast<std::int32_t>(v)};  // as stb_image reads them: ints
    };
    const std::int64_t offset = le(10, 4), header = le(14, 4);
    const bool oldest = header == 12;
    if (le(oldest ? 24 : 28, 2) >= (oldest ? 24 : 16)) return true;  // no palette
    const std::int64_t entries = oldest ? (offset - 14 - 24) / 3 : (offset - 14 - header) / 4;
    return entries >= 1;
  }

  // False when a BMP of 1, 4 or 8 bits a pixel uses a colour past the end of
  // its palette: stb_image 2.27 keeps the palette in memory it never set and
  // colours such a pixel from it, differently from run to run. The palette
  // is counted as stb_image counts it; missing pixel data is left to the
  // check for cut files.
  static bool BmpIndicesInPalette(std::span<const std::uint8_t> b) {
    if (b.size() < 34 || b[0] != 'B' || b[1] != 'M') return true;
    const auto le = [&](std::size_t at, int n) {
      std::uint32_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
      return std::int64_t{static_cast<std::int32_t>(v)};
    };
    const std::int64_t offset = le(10, 4), header = le(14, 4);
    const bool oldest = header == 12;
    const std::int64_t bits = le(oldest ? 24 : 28, 2);
    // stb_image reads every compression but 1, 2 and those from 4 up (a
    // signed int: a negative one too) as plain rows.
    const std::int64_t compression = oldest ? 0 : le(30, 4);
    if ((bits != 1 && bits != 4 && bits != 8) || compression == 1 || compression == 2 ||
        compression >= 4) {
      return true;
    }
    const std::int64_t entries = oldest ? (offset - 14 - 24) / 3 : (offset - 14 - header) / 4;
    if (entries >= (std::int64_t{1} << bits)) return true;
    const std::int64_t width = oldest ? le(18, 2) : le(18, 4);
    std::int64_t height = oldest ? le(20, 2) : le(22, 4);
    if (height < 0) height = -height;
    if (offset < 0 || width <= 0 || height <= 0 || width > kMaxPictureSide) return true;
    const auto rowBytes = static_cast<std::size_t>((width * bits + 31) / 32 * 4);
    const auto mask = static_cast<std::uint32_t>((1 << bits) - 1);
    std::size_t row = static_cast<std::size_t>(offset);
    for (std::int64_t y = 0; y < height && row < b.size(); ++y, row += rowBytes) {
      for (std::int64_t x = 0; x < width; ++x) {
        const std::size_t at = row + static_cast<std::size_t>(x * bits / 8);
        if (at >= b.size()) return true;
        const auto shift = static_cast<std::uint32_t>(8 - bits - x * bits % 8);
        if (static_cast<std::int64_t>(b[at] >> shift & mask) >= entries) return false;
      }
    }
    return true;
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

PictureDecoder& StbPictureDecoder() {
  static StbDecoder decoder;
  return decoder;
}

#ifndef EMBLEMIX_PICTURE_LIBS
PictureDecoder& NativePictureDecoder() { return StbPictureDecoder(); }
#endif

}  // namespace emblemix
