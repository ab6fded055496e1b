// libpng as the PNG reader's reference: see libpng_reference.h. Errors
// leave libpng by a longjmp: RunPng holds no object with a destructor, and
// the sinks the tests give never raise.
#include "tests/support/libpng_reference.h"

#include <png.h>

#include <algorithm>
#include <new>
#include <vector>

namespace emblemix::testing {

namespace {

// What a PNG may still read once its last row is decoded: the end of its
// compressed stream and its checksum take a few bytes. Beyond it the data
// would inflate on, unread, before the library found it too much: the
// picture is damaged at once.
constexpr std::size_t kReadPastLastRow = 16 << 10;

struct PngJob {
  std::span<const std::uint8_t> encoded;
  PictureSink* sink = nullptr;
  PictureProblem problem = PictureProblem::Damaged;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> row;
  std::size_t at = 0;
  bool rowsStarted = false, interlaced = false;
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

// Decodes; false with job.problem set when the picture is refused.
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
  // checked. Benign errors, such as image data that goes on past the last
  // row, are errors.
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
    job.problem = PictureProblem::TooLarge;
    job.width = width;
    job.height = height;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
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
  job.row.resize(png_get_rowbytes(png, info));
  job.sink->Start(width, height, channels);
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
      job.sink->Pixels(y, x, step, job.row.data(), cols);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

class Libpng final : public PictureDecoder {
 public:
  void DecodeInto(std::span<const std::uint8_t> encoded, PictureSink& sink) override {
    // What the engine refuses from the header alone comes first, as for
    // every decoder.
    RefuseStatedTooLarge(encoded);
    RefuseEvidentDamage(encoded);
    PngJob job;
    job.encoded = encoded;
    job.sink = &sink;
    if (!RunPng(job)) throw PictureError(job.problem, job.width, job.height);
  }
};

}  // namespace

PictureDecoder& LibpngDecoder() {
  static Libpng decoder;
  return decoder;
}

}  // namespace emblemix::testing
