// The system's libjpeg-turbo where it is built in, for the portable
// decoder: a grey or YCbCr JPEG at an eighth of its size through its
// scaling (the levels StbJpegLumaEighth gives, faster). A JPEG past
// MAX_JPEG_SCANS scans or at a corrupt segment is refused.
//
// The library reports errors by a longjmp: the functions that set the jump
// point hold no object with a destructor, and what they call never raises.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "engine/picture/picture_decoder.h"

namespace emblemix {

namespace {

// libjpeg's own allocations beyond it fail.
constexpr long kJpegMemory = 56l << 20;

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings about the data (cut short, a bad code, lost sync) are damage: the
// library would go on with the rest filled in. Others (extra bytes between
// segments, odd markers) are let pass, as other decoders do.
void JpegMessage(j_common_ptr cinfo, int level) {
  if (level != -1) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      JpegFail(cinfo);
    default:
      break;
  }
}

void JpegProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > MAX_JPEG_SCANS) JpegFail(cinfo);
}

// Decodes at an eighth as grey levels into `levels`; false when libjpeg
// refuses the picture or does not take it as grey or YCbCr.
bool RunJpegEighth(std::span<const std::uint8_t> encoded, RgbaImage& levels) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  errors.manager.emit_message = JpegMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kJpegMemory;
  progress.progress_monitor = JpegProgress;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, encoded.data(), static_cast<unsigned long>(encoded.size()));
  jpeg_read_header(&cinfo, TRUE);
  bool fits = (cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.jpeg_color_space == JCS_YCbCr) &&
              PictureSizeAllowed(cinfo.image_width, cinfo.image_height);
  if (fits && jpeg_has_multiple_scans(&cinfo)) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
      const jpeg_component_info& component = cinfo.comp_info[c];
      blocks += std::uint64_t{component.width_in_blocks} *
                (component.height_in_blocks + static_cast<unsigned>(component.v_samp_factor));
    }
    fits = blocks * DCTSIZE2 * sizeof(JCOEF) <= kJpegCoefficientBudget;
  }
  if (!fits) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  // An eighth of an allowed picture: at most 1.6 MB, allocated here with
  // malloc (a failure is refused as if libjpeg had failed).
  const std::uint32_t width = cinfo.output_width, height = cinfo.output_height;
  auto* pixels = static_cast<std::uint8_t*>(std::malloc(std::size_t{width} * height));
  if (pixels == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  levels = RgbaImage{width, height, 1, PixelBuffer(pixels, std::size_t{width} * height)};
  while (cinfo.output_scanline < height) {
    JSAMPROW rows[16];
    const std::uint32_t y = cinfo.output_scanline;
    const std::uint32_t count = std::min<std::uint32_t>(16, height - y);
    for (std::uint32_t i = 0; i < count; ++i) rows[i] = pixels + std::size_t{y + i} * width;
    jpeg_read_scanlines(&cinfo, rows, count);
  }
  // Every row is in: what follows the image data is not read.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool SystemJpegEighth(std::span<const std::uint8_t> encoded, RgbaImage& levels) {
  RgbaImage decoded;
  if (!RunJpegEighth(encoded, decoded)) return false;
  levels = std::move(decoded);
  return true;
}

}  // namespace emblemix
