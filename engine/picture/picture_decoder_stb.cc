// The portable picture decoder, the one reader of PNG, JPEG, GIF and BMP on
// every platform: the PNG reader (png_reader.h) for PNG, stb_image from
// Debian's libstb-dev for JPEG, GIF and BMP, and our own reading of
// RLE-compressed BMPs; where libjpeg-turbo is built in, it reads a JPEG at
// an eighth (the levels stb_image's reading gives, faster). The CLI, the
// browser page and Windows use it alike, so that a picture gives the same
// logo on every front end.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/picture/picture_decoder.h"
#include "engine/picture/png_reader.h"
#include "engine/picture/stb.h"

namespace emblemix {

#ifdef EMBLEMIX_PICTURE_LIBS
// picture_decoder_libs.cc: a grey or YCbCr JPEG through libjpeg-turbo's
// scaling by 1/8 as grey levels (false for any other JPEG and for one that
// libjpeg refuses).
bool SystemJpegEighth(std::span<const std::uint8_t> encoded, RgbaImage& levels);
#endif

namespace {

// The most memory stb_image may take for a whole GIF or BMP, and for the
// indices of an RLE-compressed BMP.
constexpr std::uint64_t kWholePictureBudget = 48u << 20;

class PortableDecoder final : public PictureDecoder {
 public:
  explicit PortableDecoder(bool systemCodecs) : systemCodecs_(systemCodecs) {}

  // A JPEG that the sink allows to shrink by 8 comes at an eighth of its
  // size, as libjpeg's scaling gives it, where its grey is its luminance;
  // every other picture whole, a grey or YCbCr JPEG as its luminance row by
  // row, a PNG row by row.
  void DecodeInto(std::span<const std::uint8_t> encoded, PictureSink& sink) override {
    const PictureFormat format = SniffPictureFormat(encoded);
    if (encoded.size() > INT_MAX || format == PictureFormat::Unknown)
      throw PictureError(PictureProblem::NotAPicture);
    if (format == PictureFormat::Other) throw PictureError(PictureProblem::Unsupported);
    if (format == PictureFormat::Png) {
      // The stated size decides before any allocation.
      RefuseStatedTooLarge(encoded);
      ReadPng(encoded, sink);
      return;
    }
    if (format == PictureFormat::Bmp && DecodeRleBmp(encoded, sink)) return;
    const Admitted admitted = Admit(encoded, format);
    switch (format) {
      case PictureFormat::Jpeg:
        DecodeJpeg(encoded, sink, admitted);
        return;
      default:
        GiveWhole(DecodeWhole(encoded, admitted), sink);
        return;
    }
  }

 private:
  // What the header says of a picture that may be decoded.
  struct Admitted {
    std::uint32_t width = 0, height = 0;
    int channels = 0;  // as stb_image counts them
  };

  // A JPEG at an eighth where libjpeg-turbo is built in goes through its
  // scaling: the levels StbJpegLumaEighth gives (the tests compare them),
  // for the same JPEGs, faster.
  void DecodeJpeg(std::span<const std::uint8_t> encoded, PictureSink& sink,
                  const Admitted& admitted) const {
    StbEighth read = StbEighth::Unsuited;
    if (sink.ShrinkAllowed(admitted.width, admitted.height) >= 8) {
      RgbaImage eighth;
#ifdef EMBLEMIX_PICTURE_LIBS
      // One that libjpeg refuses is left to stb_image, whose verdict every
      // front end gives.
      if (systemCodecs_ && StbJpegEighthSuits(encoded) && SystemJpegEighth(encoded, eighth)) {
        GiveWhole(eighth, sink);
        return;
      }
#endif
      read = StbJpegLumaEighth(encoded, eighth);
      if (read == StbEighth::Made) {
        GiveWhole(eighth, sink);
        return;
      }
    } else {
      read = StbJpegLumaInto(encoded, sink);
      if (read == StbEighth::Made) return;
    }
    if (read == StbEighth::Unread) throw PictureError(PictureProblem::Damaged);
    // RGB, CMYK or YCCK: its colours, whose grey the converter works out.
    GiveWhole(DecodeWhole(encoded, admitted), sink);
  }

  // Refuses, before any allocation, a picture that is too large, of a kind
  // not read, or evidently damaged, and one that stb_image would read
  // wrongly.
  static Admitted Admit(std::span<const std::uint8_t> encoded, PictureFormat format) {
    const int length = static_cast<int>(encoded.size());
    // The header alone first: the size decides before any allocation.
    // stb_image's own look at the header refuses some huge sizes without
    // saying so: the stated size is checked first where it is easy to read.
    RefuseStatedTooLarge(encoded);
    if ((format == PictureFormat::Jpeg && !JpegKindRead(encoded)) ||
        (format == PictureFormat::Bmp && !BmpKindRead(encoded))) {
      throw PictureError(PictureProblem::Unsupported);
    }
    RefuseEvidentDamage(encoded);
    if (!StbJpegTablesFit(encoded) || !BmpPaletteRead(encoded) || !BmpIndicesInPalette(encoded))
      throw PictureError(PictureProblem::Damaged);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(encoded.data(), length, &width, &height, &channels))
      throw PictureError(PictureProblem::Damaged);
    // stb_image states a BMP's height as its header does: negative for rows
    // top first.
    if (format == PictureFormat::Bmp && height < 0 && height != INT_MIN) height = -height;
    if (!PictureSizeAllowed(static_cast<std::uint64_t>(width),
                            static_cast<std::uint64_t>(height))) {
      throw PictureError(PictureProblem::TooLarge, static_cast<std::uint32_t>(width),
                         static_cast<std::uint32_t>(height));
    }
    // stb_image builds a GIF in three pictures of the screen's size, a BMP
    // in one, always whole, and keeps a progressive JPEG's coefficients
    // whole: one larger than its budget is refused.
    const bool gif = format == PictureFormat::Gif, bmp = format == PictureFormat::Bmp;
    const bool jpeg = format == PictureFormat::Jpeg;
    const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(width)} *
                                static_cast<std::uint32_t>(height) * (gif ? 9 : 4);
    if (((gif || bmp) && bytes > kWholePictureBudget) ||
        (jpeg && StbJpegCoefficientBytes(encoded) > kJpegCoefficientBudget)) {
      throw PictureError(PictureProblem::TooLarge, static_cast<std::uint32_t>(width),
                         static_cast<std::uint32_t>(height));
    }
    return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), channels};
  }

  static RgbaImage DecodeWhole(std::span<const std::uint8_t> encoded, const Admitted& admitted) {
    const int length = static_cast<int>(encoded.size());
    const int channels = admitted.channels;
    // stb_image allocates with malloc (stbi_image_free is free): its buffer
    // is taken over, not copied. Without transparency as RGB, or as grey
    // levels when the picture is grey.
    const bool transparent = channels == 2 || channels == 4;
    const int wanted = transparent ? 4 : channels == 1 ? 1 : 3;
    int width = 0, height = 0, stated = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(encoded.data(), length, &width, &height, &stated, wanted);
    if (pixels == nullptr) {
      // A picture whose pixels take more memory than there is is too large.
      if (StbRanOutOfMemory()) {
        throw PictureError(PictureProblem::TooLarge, admitted.width, admitted.height);
      }
      throw PictureError(PictureProblem::Damaged);
    }
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.channels = wanted;
    image.pixels = PixelBuffer(
        pixels, std::size_t{image.width} * image.height * static_cast<std::size_t>(wanted));
    return image;
  }

  // The entries of a BMP's palette as stb_image counts them (stb.cc pins
  // its version): from where the pixels start, its offset and header size
  // read as ints.
  static std::int64_t StbPaletteEntries(const BmpHeader& h) {
    const std::int64_t offset = static_cast<std::int32_t>(h.pixelsAt);
    const std::int64_t header = static_cast<std::int32_t>(h.headerSize);
    return h.Oldest() ? (offset - 14 - 24) / 3 : (offset - 14 - header) / 4;
  }

  // False when a BMP with a palette leaves stb_image no
  // palette to read: it counts the palette from where the pixels start,
  // goes on with a negative count and colours the picture from memory it
  // never set. The count is worked out as stb_image does.
  static bool BmpPaletteRead(std::span<const std::uint8_t> b) {
    BmpHeader h;
    if (!ReadBmpHeader(b, &h) || !h.HasBits()) return true;
    if (h.bits >= (h.Oldest() ? 24 : 16)) return true;  // no palette
    return StbPaletteEntries(h) >= 1;
  }

  // False when a BMP of 1, 4 or 8 bits a pixel uses a colour past the end of
  // its palette: stb_image keeps the palette in memory it never set and
  // colours such a pixel from it, differently from run to run. The palette
  // is counted as stb_image counts it; missing pixel data is left to the
  // check for cut files.
  static bool BmpIndicesInPalette(std::span<const std::uint8_t> b) {
    BmpHeader h;
    if (!ReadBmpHeader(b, &h) || !h.HasCompression()) return true;
    const std::int64_t bits = h.bits;
    // stb_image reads every compression but 1, 2 and those from 4 up (a
    // signed int: a negative one too) as plain rows.
    const std::int64_t compression = static_cast<std::int32_t>(h.compression);
    if ((bits != 1 && bits != 4 && bits != 8) || compression == 1 || compression == 2 ||
        compression >= 4) {
      return true;
    }
    const std::int64_t entries = StbPaletteEntries(h);
    if (entries >= (std::int64_t{1} << bits)) return true;
    const std::int64_t offset = static_cast<std::int32_t>(h.pixelsAt), width = h.width;
    const std::int64_t height = h.height < 0 ? -h.height : h.height;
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

  // False when a BMP is valid but of a kind stb_image does not read: a
  // header of another size than the common ones, bits a pixel other than
  // 1, 4, 8, 16, 24 or 32, or pixels compressed as JPEG or PNG or in the
  // old OS/2 ways. (RLE4 and RLE8 are read by DecodeRleBmp before.)
  static bool BmpKindRead(std::span<const std::uint8_t> b) {
    BmpHeader h;
    if (!ReadBmpHeader(b, &h) || !h.HasBits()) return true;  // cut short: damaged
    const std::uint32_t header = h.headerSize;
    if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 &&
        header != 124) {
      return false;
    }
    const std::uint32_t bits = h.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (h.Oldest() || !h.HasCompression()) return true;
    const std::uint32_t compression = h.compression;
    return compression == 0 || compression == 1 || compression == 2 || compression == 3 ||
           compression == 6;
  }

  // Reads a BMP whose rows are compressed as RLE8 or RLE4 (stb_image reads
  // neither) and gives it to the sink as RGB; false for any other BMP.
  // Rows run bottom first; runs, absolute stretches, end-of-row and
  // end-of-picture marks and jumps (the pixels jumped over are palette
  // colour 0, as are those of rows the data never reaches). Damaged: data
  // cut short before the end of the picture, a pixel colour past the
  // palette, a top-first height (not allowed with RLE).
  static bool DecodeRleBmp(std::span<const std::uint8_t> b, PictureSink& sink) {
    BmpHeader h;
    if (!ReadBmpHeader(b, &h) || !h.HasColoursUsed()) return false;
    const std::uint32_t header = h.headerSize, compression = h.compression, bits = h.bits;
    if (header < 40 || (compression != 1 && compression != 2)) return false;
    if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4))
      throw PictureError(PictureProblem::Damaged);
    if (h.width <= 0 || h.height <= 0) throw PictureError(PictureProblem::Damaged);
    const auto w = static_cast<std::uint32_t>(h.width), hh = static_cast<std::uint32_t>(h.height);
    if (!PictureSizeAllowed(w, hh)) throw PictureError(PictureProblem::TooLarge, w, hh);
    if (std::uint64_t{w} * hh * 4 > kWholePictureBudget)
      throw PictureError(PictureProblem::TooLarge, w, hh);
    // The palette: 4 bytes (B, G, R, 0) an entry, as many as stated (all
    // for 0) and as fit before the pixels.
    const std::uint64_t offset = h.pixelsAt, paletteAt = 14 + std::uint64_t{header};
    const std::uint32_t stated = h.coloursUsed, most = 1u << bits;
    const std::uint64_t room = offset > paletteAt ? (offset - paletteAt) / 4 : 0;
    const auto entries = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({stated == 0 || stated > most ? most : stated, room}));
    if (entries == 0 || offset >= b.size() || paletteAt + 4u * entries > b.size())
      throw PictureError(PictureProblem::Damaged);
    const std::span<const std::uint8_t> palette =
        b.subspan(static_cast<std::size_t>(paletteAt), 4u * std::size_t{entries});

    std::vector<std::uint8_t> indices(std::size_t{w} * hh, 0);  // rows bottom first
    ByteReader data(b);
    data.Skip(static_cast<std::size_t>(offset));
    std::uint32_t x = 0, y = 0;
    bool ended = false;
    const auto put = [&](std::uint32_t index) {
      if (index >= entries) throw PictureError(PictureProblem::Damaged);
      if (x < w && y < hh) indices[std::size_t{y} * w + x] = static_cast<std::uint8_t>(index);
      ++x;
    };
    const auto next = [&] {
      std::uint8_t byte = 0;
      if (!data.U8(&byte)) throw PictureError(PictureProblem::Damaged);
      return std::uint32_t{byte};
    };
    while (!ended && y < hh) {
      const std::uint32_t count = next(), value = next();
      if (count > 0) {  // a run: one colour, or two in turn for RLE4
        for (std::uint32_t i = 0; i < count; ++i)
          put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
      } else if (value == 0) {  // end of the row
        x = 0;
        ++y;
      } else if (value == 1) {  // end of the picture
        ended = true;
      } else if (value == 2) {  // a jump right and up
        const std::uint32_t right = next(), up = next();
        x += right;
        y += up;
      } else {  // an absolute stretch of `value` pixels, padded to 2 bytes
        const std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
        std::span<const std::uint8_t> stretch;
        if (!data.Bytes(bytes, &stretch)) throw PictureError(PictureProblem::Damaged);
        for (std::uint32_t i = 0; i < value; ++i) {
          const std::uint8_t byte = stretch[bits == 8 ? i : i / 2];
          put(bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 15));
        }
        // (A pad byte the file ends before leaves the next read short.)
        data.Skip(bytes % 2);
      }
    }
    // Colours from the palette, rows top first.
    sink.Start(w, hh, 3);
    std::vector<std::uint8_t> row(std::size_t{w} * 3);
    for (std::uint32_t top = 0; top < hh; ++top) {
      const std::uint8_t* from = indices.data() + std::size_t{hh - 1 - top} * w;
      for (std::uint32_t i = 0; i < w; ++i) {
        const std::uint8_t* entry = palette.data() + 4u * from[i];
        row[3 * i] = entry[2];
        row[3 * i + 1] = entry[1];
        row[3 * i + 2] = entry[0];
      }
      sink.Pixels(top, 0, 1, row.data(), w);
    }
    return true;
  }

  [[maybe_unused]] const bool systemCodecs_;
};

}  // namespace

PictureDecoder& StbPictureDecoder() {
  static PortableDecoder decoder(false);
  return decoder;
}

#ifndef _WIN32
PictureDecoder& NativePictureDecoder() {
#ifdef EMBLEMIX_PICTURE_LIBS
  // EMBLEMIX_PICTURE_DECODER=stb: stb_image alone, as the browser page
  // decodes, so that the two can be compared.
  static const bool portable = [] {
    const char* chosen = std::getenv("EMBLEMIX_PICTURE_DECODER");
    return chosen != nullptr && std::string_view(chosen) == "stb";
  }();
  static PortableDecoder withSystemCodecs(true);
  if (!portable) return withSystemCodecs;
#endif
  return StbPictureDecoder();
}
#endif

}  // namespace emblemix
