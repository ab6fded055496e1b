// The system's libraries where they are built in, for the portable decoder:
// PNG through libpng, row by row, so that memory follows what the sink
// keeps, not the picture (the same pixels as stb_image gives), and a grey or
// YCbCr JPEG at an eighth of its size through libjpeg-turbo's scaling (the
// levels StbJpegLumaEighth gives, faster). A PNG is refused as damaged when
// its image data inflates to more than its header implies; a JPEG past
// MAX_JPEG_SCANS scans or at a corrupt segment.
//
// Both libraries report errors by a longjmp: the functions that set the
// jump point hold no object with a destructor, and what they call never
// raises.
#include <png.h>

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

// Where a sink's exception waits while the library's frames are left by a
// longjmp, and the verdict that the jump gives.
struct Outcome {
  std::exception_ptr raised;
  PictureProblem problem = PictureProblem::Damaged;
  std::uint32_t width = 0, height = 0;
  void Throw() const {
    if (raised) std::rethrow_exception(raised);
    throw PictureError(problem, width, height);
  }
};

// Calls the sink, keeping what it raises for after the jump.
template <class F>
bool Guarded(Outcome& outcome, F&& call) {
  try {
    call();
    return true;
  } catch (...) {
    outcome.raised = std::current_exception();
    return false;
  }
}

// --- JPEG ---------------------------------------------------------------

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

// --- PNG ----------------------------------------------------------------

// What a PNG may still read once its last row is decoded: the end of its
// compressed stream and its checksum take a few bytes. Beyond it the data
// would inflate on, unread (up to 1,032 times its size), before the library
// found it too much: the picture is damaged at once.
constexpr std::size_t kReadPastLastRow = 16 << 10;

struct PngJob {
  std::span<const std::uint8_t> encoded;
  PictureSink* sink;
  Outcome outcome;
  std::vector<std::uint8_t> row;
  std::size_t at = 0;
  bool rowsStarted = false, interlaced = false;
  std::uint32_t height = 0;
  std::size_t pastLastRow = 0;
};

void PngRead(png_structp png, png_bytep into, std::size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (length > job->encoded.size() - job->at) png_error(png, "cut short");
  // Past the last row, the library reads on with its row number at the
  // height, or after the last of an interlaced picture's passes.
  const bool pastLastRow =
      job->rowsStarted && (job->interlaced ? png_get_current_pass_number(png) >= 7
                                           : png_get_current_row_number(png) >= job->height);
  if (pastLastRow && (job->pastLastRow += length) > kReadPastLastRow)
    png_error(png, "image data past the last row");
  std::copy_n(job->encoded.data() + job->at, length, into);
  job->at += length;
}

[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Decodes; false with job.outcome set when the picture is refused.
bool RunPng(PngJob& job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarning);
  if (png == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &job, PngRead);
  // Only the chunks that make the pixels are read; the checksums are not
  // checked (other decoders do not either). Benign errors, such as image
  // data that goes on past the last row, are errors.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_set_benign_errors(png, 0);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(png, 4u << 20);
  png_read_info(png, info);
  const std::uint32_t width = png_get_image_width(png, info);
  const std::uint32_t height = png_get_image_height(png, info);
  if (!PictureSizeAllowed(width, height)) {
    job.outcome = {nullptr, PictureProblem::TooLarge, width, height};
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // To 8 bits a channel (the high byte of 16), a palette and a colour key
  // expanded; grey with transparency as RGBA.
  const int colour = png_get_color_type(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  const bool key = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (key) png_set_tRNS_to_alpha(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0 && ((colour & PNG_COLOR_MASK_ALPHA) != 0 || key))
    png_set_gray_to_rgb(png);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  job.interlaced = interlaced;
  job.height = height;
  job.rowsStarted = true;
  if (!Guarded(job.outcome, [&] {
        job.row.resize(png_get_rowbytes(png, info));
        job.sink->Start(width, height, channels);
      })) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Without interlace handling the library gives each pass's rows as they
  // are stored: every pixel once, placed here.
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const std::uint32_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    const std::uint32_t cols = interlaced ? PNG_PASS_COLS(width, pass) : width;
    if (rows == 0 || cols == 0) continue;
    for (std::uint32_t r = 0; r < rows; ++r) {
      png_read_row(png, job.row.data(), nullptr);
      const std::uint32_t y = interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
      const std::uint32_t x = interlaced ? PNG_PASS_START_COL(pass) : 0;
      const std::uint32_t step = interlaced ? 1u << PNG_PASS_COL_SHIFT(pass) : 1;
      if (!Guarded(job.outcome, [&] { job.sink->Pixels(y, x, step, job.row.data(), cols); })) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool SystemJpegEighth(std::span<const std::uint8_t> encoded, RgbaImage& levels) {
  RgbaImage decoded;
  if (!RunJpegEighth(encoded, decoded)) return false;
  levels = std::move(decoded);
  return true;
}

void SystemPngDecodeInto(std::span<const std::uint8_t> encoded, PictureSink& sink) {
  PngJob job{encoded, &sink, {}, {}};
  if (!RunPng(job)) job.outcome.Throw();
}

}  // namespace emblemix
