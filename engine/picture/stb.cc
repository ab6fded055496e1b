// The implementations of the stb headers the engine uses, compiled once and
// without the project's warnings (third-party code). stb_image reads PNG,
// JPEG, GIF and BMP on every platform: the portable decoder's formats.
//
// What this file and the portable decoder rely on inside stb_image, which
// another version may change (engine/picture/CMakeLists.txt reads the next
// line and refuses to configure with any other version of stb_image.h):
// stb_image pinned: v2.27
// - Internals of its JPEG decoder, for the reading at an eighth and of the
//   luminance alone: stbi__context (img_x, img_y, img_n), stbi__jpeg (s,
//   img_comp[i].h, .v, .data, .w2, .h2, img_h_max, img_v_max, progressive,
//   rgb, app14_color_transform, jfif, idct_block_kernel with its signature
//   (out, stride, short data[64]) and the dequantized DC coefficient in
//   data[0]), stbi__start_mem, stbi__setup_jpeg, stbi__decode_jpeg_header
//   with STBI__SCAN_header, stbi__decode_jpeg_image (which makes no
//   full-size pixels of its own), stbi__cleanup_jpeg; its grey decision (the
//   rule in JpegDecoder::LumaWhole); that a luminance block goes to its
//   place in img_comp[0].data; the progressive coefficients sized as in
//   StbJpegCoefficientBytes.
// - Its hooks: STBI_MALLOC, STBI_REALLOC_SIZED (growth only for a PNG's
//   data), STBI_FREE, STBI__X64_TARGET; stbi_failure_reason's "outofmem".
// - Its faults, guarded before it reads a file: a Huffman table of more
//   than 256 codes built over its decoder (StbJpegTablesFit, walking the
//   segments as it does); a BMP palette counted from the pixels' offset,
//   negative or short of the indices used (BmpPaletteRead,
//   BmpIndicesInPalette in picture_decoder_stb.cc); memory it reads unset
//   in damaged files (cleared allocations below); a BMP's height as stated
//   by stbi_info_from_memory (negative for rows top first); RLE BMPs not
//   read; a GIF built in three pictures of its screen's size.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
// stb_image reads memory it has not set from some damaged files (a JPEG
// without its quantization table): allocated zeroed, such a file decodes
// the same every time. Large blocks come zeroed from the system anyway
// (not in WebAssembly, where clearing them is most of a photo's memset):
// StbJpegLumaEighth leaves the blocks of a baseline JPEG's pixels, which
// nothing reads, as they come.
#include <cstdlib>
namespace emblemix {
bool StbClearsAllocations();
}  // namespace emblemix
#define STBI_MALLOC(size) \
  (emblemix::StbClearsAllocations() ? std::calloc(1, size) : std::malloc(size))
// stb_image grows a buffer only for a PNG, which it is never given (the
// PNG reader reads them).
#define STBI_REALLOC_SIZED(pointer, old_size, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#if defined(__wasm_simd128__) && defined(__SSE2__)
// In WebAssembly with its SIMD (Emscripten's -msimd128 -msse2), stb_image
// takes its SSE2 paths as on x86-64, whose results are those of its plain C.
#define STBI__X64_TARGET
#endif
#include "engine/picture/stb.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace emblemix {
namespace {
thread_local bool clearsAllocations = true;
}  // namespace

bool StbClearsAllocations() { return clearsAllocations; }

namespace {

// Where BlockMean puts the levels of a JPEG's luminance blocks, on this
// thread.
struct EighthTarget {
  const stbi__jpeg* decoder;
  std::uint8_t* levels;
  std::uint32_t width, height;  // in blocks
};
thread_local const EighthTarget* eighthTarget = nullptr;

// stb_image's inverse DCT replaced: a luminance block becomes its one level
// in eighthTarget, as libjpeg's 1 x 1 inverse DCT makes it from the
// dequantized DC coefficient. Nothing is written where stb_image would put
// the block's pixels (the block is known by that place), and the other
// components' blocks are dropped.
void BlockMean(stbi_uc* out, int, short data[64]) {
  const EighthTarget& target = *eighthTarget;
  const auto& luma = target.decoder->img_comp[0];
  const auto at = reinterpret_cast<std::uintptr_t>(out);
  const auto start = reinterpret_cast<std::uintptr_t>(luma.data);
  const auto stride = static_cast<std::uintptr_t>(luma.w2);
  if (at < start || at - start >= stride * static_cast<std::uintptr_t>(luma.h2)) return;
  const std::uintptr_t x = (at - start) % stride / 8, y = (at - start) / stride / 8;
  if (x >= target.width || y >= target.height) return;  // an MCU's part past the picture
  const int level = ((data[0] + 4) >> 3) + 128;
  target.levels[y * target.width + x] = static_cast<std::uint8_t>(level < 0     ? 0
                                                                  : level > 255 ? 255
                                                                                : level);
}

// Sets, for as long as it lives, whether stb_image's allocations are cleared
// and where BlockMean puts its levels.
class EighthDecoding {
 public:
  EighthDecoding(bool clears, const EighthTarget& target) {
    clearsAllocations = clears;
    eighthTarget = &target;
  }
  ~EighthDecoding() {
    clearsAllocations = true;
    eighthTarget = nullptr;
  }
  EighthDecoding(const EighthDecoding&) = delete;
  EighthDecoding& operator=(const EighthDecoding&) = delete;
};

// The parts of stb_image's JPEG decoder used below, released however it ends.
struct JpegDecoder {
  explicit JpegDecoder(std::span<const std::uint8_t> jpeg)
      : state(static_cast<stbi__jpeg*>(STBI_MALLOC(sizeof(stbi__jpeg)))) {
    stbi__start_mem(&context, jpeg.data(), static_cast<int>(jpeg.size()));
    if (state == nullptr) return;
    state->s = &context;
    stbi__setup_jpeg(state);
  }
  ~JpegDecoder() {
    if (state == nullptr) return;
    stbi__cleanup_jpeg(state);
    STBI_FREE(state);
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Reads up to the frame's header, and works out the sampling as stb_image
  // does when it decodes; false when stb_image cannot read so far.
  bool ReadFrameHeader() {
    if (state == nullptr || !stbi__decode_jpeg_header(state, STBI__SCAN_header)) return false;
    int hMax = 1, vMax = 1;
    for (int i = 0; i < context.img_n; ++i) {
      hMax = std::max(hMax, state->img_comp[i].h);
      vMax = std::max(vMax, state->img_comp[i].v);
    }
    state->img_h_max = hMax;
    state->img_v_max = vMax;
    return true;
  }

  // True when its luminance, or its one component, is the picture's
  // grey at full resolution; as stb_image's own conversion to grey decides.
  bool LumaWhole() const {
    const int n = context.img_n;
    const bool rgb =
        n == 3 && (state->rgb == 3 || (state->app14_color_transform == 0 && !state->jfif));
    return (n == 1 || (n == 3 && !rgb)) && state->img_comp[0].h == state->img_h_max &&
           state->img_comp[0].v == state->img_v_max;
  }

  stbi__context context{};
  stbi__jpeg* state;
};

// Where LumaBlock finds the luminance's plane, and the inverse DCT it
// passes the luminance's blocks to, on this thread.
struct LumaTarget {
  const stbi__jpeg* decoder;
  void (*idct)(stbi_uc* out, int stride, short data[64]);
};
thread_local const LumaTarget* lumaTarget = nullptr;

// stb_image's inverse DCT for the luminance's blocks only: a block of any
// other component (whose plane nothing reads) is dropped.
void LumaBlock(stbi_uc* out, int stride, short data[64]) {
  const LumaTarget& target = *lumaTarget;
  const auto& luma = target.decoder->img_comp[0];
  const auto at = reinterpret_cast<std::uintptr_t>(out);
  const auto start = reinterpret_cast<std::uintptr_t>(luma.data);
  const auto size = static_cast<std::uintptr_t>(luma.w2) * static_cast<std::uintptr_t>(luma.h2);
  if (at >= start && at - start < size) target.idct(out, stride, data);
}

class LumaDecoding {
 public:
  explicit LumaDecoding(const LumaTarget& target) { lumaTarget = &target; }
  ~LumaDecoding() { lumaTarget = nullptr; }
  LumaDecoding(const LumaDecoding&) = delete;
  LumaDecoding& operator=(const LumaDecoding&) = delete;
};

}  // namespace

bool StbRanOutOfMemory() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr && std::strcmp(reason, "outofmem") == 0;
}

// stb_image builds a table of up to 4,080 codes into room for 256. The
// segments are walked as stb_image reads them, and each table as it reads
// one: on past the segment's stated end, a byte past the file's end read
// as 0.
bool StbJpegTablesFit(std::span<const std::uint8_t> b) {
  JpegSegmentWalk walk(b, JpegSegmentWalk::Rule::Lenient);
  JpegSegment segment;
  while (walk.Next(&segment)) {
    if (segment.marker != 0xC4) continue;
    // DHT: tables of a class/number byte, 16 counts and the codes.
    ByteReader tables(segment.rest);
    const auto skip = [&](std::size_t n) { tables.Skip(std::min(n, tables.remaining())); };
    long left = static_cast<long>(segment.length) - 2;
    while (left > 0) {
      std::uint32_t codes = 0;
      std::uint8_t count = 0;
      skip(1);
      for (int i = 0; i < 16; ++i) codes += tables.U8(&count) ? count : 0u;
      if (codes > 256) return false;
      skip(codes);
      left -= 17 + static_cast<long>(codes);
    }
    // stb_image stops at a length that does not add up.
    if (left != 0) return true;
  }
  return true;
}

std::uint64_t StbJpegCoefficientBytes(std::span<const std::uint8_t> jpeg) {
  if (jpeg.empty() || jpeg.size() > INT_MAX) return 0;
  JpegDecoder header(jpeg);
  if (!header.ReadFrameHeader() || !header.state->progressive) return 0;
  // As stb_image sizes them: whole MCUs of every component, 2 bytes a
  // coefficient.
  const std::uint64_t mcuX =
      (header.context.img_x + 8u * header.state->img_h_max - 1) / (8u * header.state->img_h_max);
  const std::uint64_t mcuY =
      (header.context.img_y + 8u * header.state->img_v_max - 1) / (8u * header.state->img_v_max);
  std::uint64_t bytes = 0;
  for (int i = 0; i < header.context.img_n; ++i) {
    bytes += mcuX * 8u * static_cast<std::uint64_t>(header.state->img_comp[i].h) * mcuY * 8u *
             static_cast<std::uint64_t>(header.state->img_comp[i].v) * 2u;
  }
  return bytes;
}

StbEighth StbJpegLumaEighth(std::span<const std::uint8_t> jpeg, RgbaImage& luma) {
  if (jpeg.empty() || jpeg.size() > INT_MAX || !StbJpegTablesFit(jpeg)) return StbEighth::Unread;
  bool progressive = false;
  std::uint32_t width = 0, height = 0;
  {
    // The frame's header first, before any pixel memory: what the colours
    // and sampling are.
    JpegDecoder header(jpeg);
    if (!header.ReadFrameHeader()) return StbEighth::Unread;
    if (!header.LumaWhole()) return StbEighth::Unsuited;
    progressive = header.state->progressive != 0;
    width = (header.context.img_x + 7) / 8;
    height = (header.context.img_y + 7) / 8;
  }
  // Cleared: a block that a damaged file never gives is white, every time.
  PixelBuffer levels(std::size_t{width} * height);
  std::fill_n(levels.data(), levels.size(), std::uint8_t{255});
  JpegDecoder decoder(jpeg);
  if (decoder.state == nullptr) return StbEighth::Unread;
  decoder.context.img_n = 0;  // nothing to release until the frame is read
  decoder.state->idct_block_kernel = BlockMean;
  const EighthTarget target{decoder.state, levels.data(), width, height};
  {
    // A progressive JPEG's coefficients are kept, and must start cleared.
    const EighthDecoding decoding(progressive, target);
    if (!stbi__decode_jpeg_image(decoder.state)) return StbEighth::Unread;
  }
  // A colour marker after the frame's header may still change its mind; so
  // may a frame header unlike the first.
  if (!decoder.LumaWhole() || (decoder.state->progressive != 0) != progressive ||
      (decoder.context.img_x + 7) / 8 != width || (decoder.context.img_y + 7) / 8 != height) {
    return StbEighth::Unsuited;
  }
  luma = {width, height, 1, std::move(levels)};
  return StbEighth::Made;
}

bool StbJpegEighthSuits(std::span<const std::uint8_t> jpeg) {
  if (jpeg.empty() || jpeg.size() > INT_MAX || !StbJpegTablesFit(jpeg)) return false;
  JpegDecoder header(jpeg);
  return header.ReadFrameHeader() && header.LumaWhole();
}

StbEighth StbJpegLumaInto(std::span<const std::uint8_t> jpeg, PictureSink& sink) {
  if (jpeg.empty() || jpeg.size() > INT_MAX || !StbJpegTablesFit(jpeg)) return StbEighth::Unread;
  {
    JpegDecoder header(jpeg);
    if (!header.ReadFrameHeader()) return StbEighth::Unread;
    if (!header.LumaWhole()) return StbEighth::Unsuited;
  }
  JpegDecoder decoder(jpeg);
  if (decoder.state == nullptr) return StbEighth::Unread;
  decoder.context.img_n = 0;  // nothing to release until the frame is read
  const LumaTarget target{decoder.state, decoder.state->idct_block_kernel};
  decoder.state->idct_block_kernel = LumaBlock;
  {
    const LumaDecoding decoding(target);
    if (!stbi__decode_jpeg_image(decoder.state)) return StbEighth::Unread;
  }
  if (!decoder.LumaWhole()) return StbEighth::Unsuited;
  // The plane holds whole blocks: each row's first img_x levels are the
  // picture's.
  const auto& luma = decoder.state->img_comp[0];
  const std::uint32_t width = decoder.context.img_x, height = decoder.context.img_y;
  sink.Start(width, height, 1);
  for (std::uint32_t y = 0; y < height; ++y)
    sink.Pixels(y, 0, 1, luma.data + std::size_t{y} * static_cast<std::size_t>(luma.w2), width);
  return StbEighth::Made;
}

}  // namespace emblemix
