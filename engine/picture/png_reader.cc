// The portable PNG reader (png_reader.h): the chunks walked once
// (PngChunkWalk, picture_formats.h), the image data inflated by zlib a row
// at a time, each row unfiltered against the one before and turned into the
// sink's pixels.
//
// What it refuses is what the libpng decoder (picture_decoder_libs.cc)
// refuses with its settings: a malformed header, a critical chunk out of
// order, repeated or unknown, a malformed PLTE or tRNS, a chunk longer than
// libpng's limit for it, image data that is broken, ends before the last
// row, has bytes after its end inside its chunk, or inflates to more than
// the rows; chunks after the image data are not read. A 16-bit picture
// without a colour key is unfiltered on its high bytes alone (a filter
// works on each byte of a pixel apart, and the low bytes are dropped):
// half the work of the largest rows.
#include "engine/picture/png_reader.h"

#include <zlib.h>

// SSE2 (every x86-64, the page's WebAssembly SIMD) for Paeth's predictor;
// the fuzz build takes the portable code, so that it is held to libpng too.
#if defined(__SSE2__) && !defined(EMBLEMIX_PNG_PORTABLE_CODE)
#define EMBLEMIX_PNG_SSE2 1
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

// A second thread inflates a large picture's rows ahead, wherever the
// platform has threads (the page's WebAssembly has none).
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define EMBLEMIX_PNG_ROWS_AHEAD 1
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

#include "engine/picture/byte_reader.h"

namespace emblemix {

namespace {

[[noreturn]] void Damaged() { throw PictureError(PictureProblem::Damaged); }

constexpr std::uint32_t kIHDR = PngChunkType("IHDR"), kPLTE = PngChunkType("PLTE"),
                        kTRNS = PngChunkType("tRNS"), kIDAT = PngChunkType("IDAT"),
                        kIEND = PngChunkType("IEND");
constexpr std::uint64_t kChunkMost = PngChunkWalk::kChunkMost;

struct Header {
  std::uint32_t width = 0, height = 0;
  unsigned depth = 0, colour = 0;
  bool interlaced = false;

  // Samples a pixel: grey, RGB, palette index, grey and alpha, RGBA.
  unsigned Samples() const {
    static constexpr unsigned kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
    return kSamples[colour];
  }
  // Bytes of a row of `pixels` pixels, without its filter byte.
  std::size_t RowBytes(std::uint32_t pixels) const {
    return (std::size_t{pixels} * Samples() * depth + 7) / 8;
  }
};

// The most image data a chunk may hold, as libpng works it out: the rows
// with their filter bytes (and 6 more bytes a row when interlaced), with
// deflate's overhead; never less than kChunkMost.
std::uint64_t ImageChunkMost(const Header& h) {
  std::uint64_t rowFactor =
      std::uint64_t{h.width} * h.Samples() * (h.depth > 8 ? 2 : 1) + 1 + (h.interlaced ? 6 : 0);
  std::uint64_t most = std::uint64_t{h.height} * rowFactor;
  rowFactor = std::min<std::uint64_t>(rowFactor, 32566);
  most += 6 + 5 * (most / rowFactor + 1);
  return std::max(std::min<std::uint64_t>(most, PngChunkWalk::kLengthMost), kChunkMost);
}

// The next chunk; damage where the walk finds none.
PngChunk NextChunk(PngChunkWalk& walk, std::uint64_t imageMost) {
  PngChunk chunk;
  if (!walk.Next(imageMost, &chunk)) Damaged();
  return chunk;
}

// The image data: one zlib stream over consecutive IDAT chunks, inflated
// as it is read.
class ImageData {
 public:
  ImageData(PngChunkWalk& walk, std::span<const std::uint8_t> first, std::uint64_t imageMost)
      : walk_(walk), imageMost_(imageMost) {
    // Window bits 0: the window the stream's header states, as libpng
    // asks for; a distance beyond it is damage.
    const int init = inflateInit2(&z_, 0);
    if (init == Z_MEM_ERROR) throw std::bad_alloc();
    if (init != Z_OK) Damaged();
    inflateValidate(&z_, 0);
    Feed(first);
  }
  ~ImageData() { inflateEnd(&z_); }
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  // The next `size` bytes of the data. Damage when the stream is broken,
  // ends first or is followed by more bytes in its chunk, or its chunks
  // end first.
  void Read(std::uint8_t* into, std::size_t size) {
    z_.next_out = into;
    z_.avail_out = static_cast<uInt>(size);
    while (z_.avail_out > 0) {
      if (ended_) Damaged();
      if (z_.avail_in == 0) FeedNextChunk();
      const int result = inflate(&z_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;
        if (z_.avail_in > 0) Damaged();
      } else if (result != Z_OK) {
        Damaged();
      }
    }
  }

  // After the last row: the stream ends without another byte of data (or
  // stops, with what is left of its chunk read, short of its end marker or
  // checksum, which libpng lets pass too).
  void Finish() {
    if (ended_) return;
    if (z_.avail_in == 0) FeedNextChunk();
    std::array<std::uint8_t, 1024> spare;
    z_.next_out = spare.data();
    z_.avail_out = static_cast<uInt>(spare.size());
    const int result = inflate(&z_, Z_NO_FLUSH);
    if ((result != Z_OK && result != Z_STREAM_END) || z_.avail_out != spare.size() ||
        (result == Z_STREAM_END && z_.avail_in > 0)) {
      Damaged();
    }
  }

 private:
  void Feed(std::span<const std::uint8_t> data) {
    z_.next_in = const_cast<Bytef*>(data.data());  // zlib never writes through it
    z_.avail_in = static_cast<uInt>(data.size());
  }
  // The data of the next IDAT chunk that has any; damage at another chunk.
  void FeedNextChunk() {
    for (;;) {
      const PngChunk chunk = NextChunk(walk_, imageMost_);
      if (chunk.type != kIDAT) Damaged();
      if (!chunk.data.empty()) return Feed(chunk.data);
    }
  }

  PngChunkWalk& walk_;
  std::uint64_t imageMost_;
  z_stream z_{};
  bool ended_ = false;
};

std::uint8_t Paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = b - c, q = a - c;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Paeth on `upper`, whose row above is `previous`, and, when given, on
// `lower`, the row below it, a pixel behind: a pixel depends on the one
// before it, and two such chains side by side take little more time than
// one. kBpp: bytes a pixel.
template <std::size_t kBpp>
void PaethRows(std::uint8_t* upper, std::uint8_t* lower, const std::uint8_t* previous,
               std::size_t size) {
#ifdef EMBLEMIX_PNG_SSE2
  if constexpr (kBpp == 3 || kBpp == 4) {
    // A pixel's bytes side by side in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const auto load = [zero](const std::uint8_t* p) {
      std::uint32_t v = 0;
      std::memcpy(&v, p, kBpp);
      return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero);
    };
    const auto store = [](std::uint8_t* p, __m128i lanes) {
      const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
      std::memcpy(p, &v, kBpp);
    };
    const auto abs16 = [zero](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
    const auto choose = [](__m128i when, __m128i then, __m128i otherwise) {
      return _mm_or_si128(_mm_and_si128(when, then), _mm_andnot_si128(when, otherwise));
    };
    // The filtered pixel x plus the predictor of a (left), b (up), c (up left);
    // bytewise, so that each lane's low byte wraps and its high byte stays 0.
    const auto step = [&](__m128i x, __m128i a, __m128i b, __m128i c) {
      const __m128i pa = abs16(_mm_sub_epi16(b, c)), pb = abs16(_mm_sub_epi16(a, c));
      const __m128i pc = abs16(_mm_add_epi16(_mm_sub_epi16(b, c), _mm_sub_epi16(a, c)));
      const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
      return _mm_add_epi8(
          x, choose(_mm_cmpeq_epi16(pa, least), a, choose(_mm_cmpeq_epi16(pb, least), b, c)));
    };
    __m128i a1 = zero, c1 = zero, a2 = zero, c2 = zero;
    for (std::size_t i = 0; i + kBpp <= size; i += kBpp) {
      const __m128i b1 = load(previous + i);
      const __m128i up = step(load(upper + i), a1, b1, c1);
      store(upper + i, up);
      c1 = b1;
      if (lower != nullptr && i > 0) {
        a2 = step(load(lower + i - kBpp), a2, a1, c2);
        store(lower + i - kBpp, a2);
        c2 = a1;
      }
      a1 = up;
    }
    if (lower != nullptr && size >= kBpp)
      store(lower + size - kBpp, step(load(lower + size - kBpp), a2, a1, c2));
    return;
  }
#endif
  const auto add = [](std::uint8_t* row, std::size_t i, std::uint8_t predicted) {
    row[i] = static_cast<std::uint8_t>(row[i] + predicted);
  };
  // Row `row` at byte i, below `above`.
  const auto one = [&](std::uint8_t* row, const std::uint8_t* above, std::size_t i) {
    add(row, i, i < kBpp ? above[i] : Paeth(row[i - kBpp], above[i], above[i - kBpp]));
  };
  for (std::size_t i = 0; i < size; ++i) {
    one(upper, previous, i);
    if (lower != nullptr && i >= kBpp) one(lower, upper, i - kBpp);
  }
  if (lower != nullptr) {
    for (std::size_t i = size > kBpp ? size - kBpp : 0; i < size; ++i) one(lower, upper, i);
  }
}

// Undoes a row's filter in place; `previous` is the row above unfiltered
// (zeros above the first). kBpp: bytes a pixel, at least 1.
template <std::size_t kBpp>
void UnfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous,
                 std::size_t size) {
  const auto add = [](std::uint8_t& to, unsigned v) { to = static_cast<std::uint8_t>(to + v); };
  switch (filter) {
    case 0:
      return;
    case 1:  // sub
      for (std::size_t i = kBpp; i < size; ++i) add(row[i], row[i - kBpp]);
      return;
    case 2:  // up
      for (std::size_t i = 0; i < size; ++i) add(row[i], previous[i]);
      return;
    case 3:  // average
      for (std::size_t i = 0; i < std::min(kBpp, size); ++i) add(row[i], previous[i] >> 1);
      for (std::size_t i = kBpp; i < size; ++i)
        add(row[i], (unsigned{row[i - kBpp]} + previous[i]) >> 1);
      return;
    case 4:  // Paeth
      return PaethRows<kBpp>(row, nullptr, previous, size);
    default:
      Damaged();
  }
}

void Unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous,
              std::size_t size, std::size_t bpp) {
  switch (bpp) {
    case 1:
      return UnfilterRow<1>(filter, row, previous, size);
    case 2:
      return UnfilterRow<2>(filter, row, previous, size);
    case 3:
      return UnfilterRow<3>(filter, row, previous, size);
    case 4:
      return UnfilterRow<4>(filter, row, previous, size);
    case 6:
      return UnfilterRow<6>(filter, row, previous, size);
    default:
      return UnfilterRow<8>(filter, row, previous, size);
  }
}

// to[0] = from[0] (a row's filter byte), then every other byte from
// from[1] on: the high bytes of 16-bit samples.
void KeepHighBytes(const std::uint8_t* __restrict from, std::uint8_t* __restrict to,
                   std::size_t size) {
  to[0] = from[0];
  for (std::size_t i = 1; i < size; ++i) to[i] = from[2 * i - 1];
}

// Adam7: where each pass starts and how far apart its pixels lie.
struct Pass {
  std::uint32_t x0, dx, y0, dy;
};
constexpr Pass kAdam7[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                            {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

std::uint32_t PassSize(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

// The picture's passes (one when it is not interlaced), with their columns
// and rows; passes without a pixel are left out.
template <class Each>
void ForEachPass(const Header& h, const Each& each) {
  const int passes = h.interlaced ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const Pass pass = h.interlaced ? kAdam7[p] : Pass{0, 1, 0, 1};
    const std::uint32_t cols = PassSize(h.width, pass.x0, pass.dx);
    const std::uint32_t rows = PassSize(h.height, pass.y0, pass.dy);
    if (cols != 0 && rows != 0) each(pass, cols, rows);
  }
}

// The rows as stored, in the order of the passes: each its filter byte and
// its bytes, the high bytes alone where those are all that is kept, in a
// ring of slots where the caller unfilters them in place. A row stays
// until the caller releases it: it holds at most three at once (the row
// above, the row and the one read ahead).
//
// A large picture's rows are inflated on a second thread, up to a ring of
// rows ahead, while the caller's thread unfilters, converts and gives the
// rows before them: zlib is given the same calls in the same order, so
// the rows and the verdicts are those of inflating them in turn; a failure
// of the image data reaches the caller after every row before it, as it
// would in turn. The memory is still that of a few rows.
class StoredRows {
 public:
  StoredRows(ImageData& data, const Header& h, bool highBytes)
      : data_(data),
        h_(h),
        highBytes_(highBytes),
        raw_(highBytes ? h.RowBytes(h.width) + 1 : 0),
        slotSize_(Kept(h.RowBytes(h.width))) {
#ifdef EMBLEMIX_PNG_ROWS_AHEAD
    if (std::uint64_t{h.height} * (h.RowBytes(h.width) + 1) >= kAheadLeast) {
      ForEachPass(h, [this](const Pass&, std::uint32_t, std::uint32_t rows) { rows_ += rows; });
      // At least 4: the caller holds 3 while it waits for another.
      slots_ = std::clamp<std::size_t>(kRingBytes / slotSize_, 4, 64);
      ring_.resize(slots_ * slotSize_);
      try {
        thread_ = std::thread([this] { Produce(); });
        return;
      } catch (const std::system_error&) {
        // No thread to be had: each row inflated in turn.
      }
    }
#endif
    slots_ = kHeldMost;
    ring_.resize(slots_ * slotSize_);
  }
  ~StoredRows() {
#ifdef EMBLEMIX_PNG_ROWS_AHEAD
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    freed_.notify_one();
    thread_.join();
#endif
  }
  StoredRows(const StoredRows&) = delete;
  StoredRows& operator=(const StoredRows&) = delete;

  // The next row, of `stored` bytes as stored after its filter byte; it
  // is the taken()-th (from 0) and stays until released. Raises what the
  // image data raises (ImageData::Read).
  std::uint8_t* Next(std::size_t stored) {
#ifdef EMBLEMIX_PNG_ROWS_AHEAD
    if (thread_.joinable()) return Take();
#endif
    std::uint8_t* slot = Slot(taken_);
    Inflate(slot, stored);
    ++taken_;
    return slot;
  }
  std::uint64_t taken() const { return taken_; }
  // Releases the rows before the `row`-th: their slots may take new rows.
  void ReleaseBefore(std::uint64_t row) {
#ifdef EMBLEMIX_PNG_ROWS_AHEAD
    if (thread_.joinable()) {
      const std::lock_guard lock(mutex_);
      released_ = std::max(released_, row);
      if (released_ >= producerWants_) freed_.notify_one();
    }
#endif
    static_cast<void>(row);  // in turn, a row is inflated only where three are free
  }

  // After the last row: ImageData::Finish's verdict.
  void Finish() {
#ifdef EMBLEMIX_PNG_ROWS_AHEAD
    if (thread_.joinable()) {
      thread_.join();
      if (error_) std::rethrow_exception(error_);
      return;
    }
#endif
    data_.Finish();
  }

 private:
  // The rows the caller holds at most, and so the slots of rows inflated
  // in turn.
  static constexpr std::size_t kHeldMost = 3;

  std::size_t Kept(std::size_t stored) const { return (highBytes_ ? stored / 2 : stored) + 1; }
  std::uint8_t* Slot(std::uint64_t row) {
    return ring_.data() + static_cast<std::size_t>(row % slots_) * slotSize_;
  }

  // The next row inflated into `into`.
  void Inflate(std::uint8_t* into, std::size_t stored) {
    if (!highBytes_) return data_.Read(into, stored + 1);
    data_.Read(raw_.data(), stored + 1);
    KeepHighBytes(raw_.data(), into, Kept(stored));
  }

  ImageData& data_;
  [[maybe_unused]] const Header& h_;  // for the second thread
  bool highBytes_;
  std::vector<std::uint8_t> raw_;  // a 16-bit row as stored, before its high bytes are kept
  std::size_t slotSize_, slots_ = 0;
  std::vector<std::uint8_t> ring_;
  std::uint64_t taken_ = 0;

#ifdef EMBLEMIX_PNG_ROWS_AHEAD
  // Pictures of fewer bytes to inflate are inflated in turn: a thread
  // would cost more than it saves. The ring holds about kRingBytes of rows.
  static constexpr std::uint64_t kAheadLeast = 1 << 20;
  static constexpr std::size_t kRingBytes = 1 << 20;
  static constexpr std::uint64_t kNobody = ~std::uint64_t{0};
  struct Stopped {};

  // The second thread: every row into the ring, then the end of the data.
  void Produce() {
    try {
      ForEachPass(h_, [this](const Pass&, std::uint32_t cols, std::uint32_t rows) {
        const std::size_t stored = h_.RowBytes(cols);
        for (std::uint32_t r = 0; r < rows; ++r) {
          std::uint8_t* slot = nullptr;
          {
            std::unique_lock lock(mutex_);
            if (produced_ - released_ == slots_) {
              // Woken once half the ring is free again.
              producerWants_ = produced_ - slots_ + std::max<std::size_t>(1, slots_ / 2);
              freed_.wait(lock, [this] { return stop_ || released_ >= producerWants_; });
              producerWants_ = kNobody;
            }
            if (stop_) throw Stopped{};
            slot = Slot(produced_);
          }
          Inflate(slot, stored);
          const std::lock_guard lock(mutex_);
          ++produced_;
          if (produced_ >= consumerWants_) filled_.notify_one();
        }
      });
      data_.Finish();
    } catch (const Stopped&) {
      return;  // the caller gave up: nobody waits for the rest
    } catch (...) {
      error_ = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    done_ = true;
    filled_.notify_one();
  }

  // The next row from the ring; what the second thread raised once every
  // row before it has been taken.
  std::uint8_t* Take() {
    std::unique_lock lock(mutex_);
    if (produced_ == taken_ && !done_) {
      // Woken when half the ring is full, or the rows left are there.
      consumerWants_ =
          taken_ + std::min<std::uint64_t>(std::max<std::size_t>(1, slots_ / 2), rows_ - taken_);
      filled_.wait(lock, [this] { return done_ || produced_ >= consumerWants_; });
      consumerWants_ = kNobody;
    }
    if (produced_ == taken_) {
      if (error_) std::rethrow_exception(error_);
      Damaged();  // never: a row is asked for only where there is one
    }
    return Slot(taken_++);
  }

  std::uint64_t rows_ = 0;
  std::thread thread_;
  // Guarded by mutex_: rows inflated and released since the start, the
  // counts each side waits for, the end of the second thread's work
  // (taken_ is the caller's thread's alone).
  std::mutex mutex_;
  std::condition_variable filled_, freed_;
  std::uint64_t produced_ = 0, released_ = 0;
  std::uint64_t producerWants_ = kNobody, consumerWants_ = kNobody;
  bool done_ = false, stop_ = false;
  std::exception_ptr error_;  // set before done_
#endif
};

// Paeth on two rows at once (PaethRows).
void PaethTwoRows(std::uint8_t* upper, std::uint8_t* lower, const std::uint8_t* previous,
                  std::size_t size, std::size_t bpp) {
  switch (bpp) {
    case 1:
      return PaethRows<1>(upper, lower, previous, size);
    case 2:
      return PaethRows<2>(upper, lower, previous, size);
    case 3:
      return PaethRows<3>(upper, lower, previous, size);
    case 4:
      return PaethRows<4>(upper, lower, previous, size);
    case 6:
      return PaethRows<6>(upper, lower, previous, size);
    default:
      return PaethRows<8>(upper, lower, previous, size);
  }
}

// What a picture's pixels become for the sink.
struct Output {
  int channels = 0;
  // The palette (and its alpha) as RGBA, 256 entries: black past its end,
  // opaque past the end of its alpha.
  std::array<std::uint8_t, 256 * 4> palette{};
  // The colour key, masked to the picture's depth, when there is one.
  bool keyed = false;
  std::array<std::uint16_t, 3> key{};
};

// Turns an unfiltered row of `count` pixels into the sink's pixels in
// `out`; `row` is the high bytes alone for a 16-bit picture without a key.
// Returns what the sink is given: `out`, or `row` itself when it is already
// what the sink takes.
const std::uint8_t* Convert(const Header& h, const Output& o, const std::uint8_t* row,
                            std::uint32_t count, std::uint8_t* out) {
  const unsigned depth = h.depth;
  const auto put4 = [](std::uint8_t* to, std::uint8_t g, std::uint8_t a) {
    to[0] = to[1] = to[2] = g;
    to[3] = a;
  };
  switch (h.colour) {
    case 0:  // grey
      if (depth == 16 && o.keyed) {
        for (std::uint32_t i = 0; i < count; ++i, row += 2) {
          const unsigned v = DecodeBe16(row);
          put4(out + 4 * i, row[0], v == o.key[0] ? 0 : 255);
        }
        return out;
      }
      if (depth >= 8 && !o.keyed) return row;
      if (depth == 8) {
        for (std::uint32_t i = 0; i < count; ++i)
          put4(out + 4 * i, row[i], row[i] == o.key[0] ? 0 : 255);
        return out;
      }
      {
        const unsigned mask = (1u << depth) - 1, scale = 255 / mask, perByte = 8 / depth;
        for (std::uint32_t i = 0; i < count; ++i) {
          const unsigned shift = 8 - depth * (i % perByte + 1);
          const unsigned v = row[i / perByte] >> shift & mask;
          const auto level = static_cast<std::uint8_t>(v * scale);
          if (o.keyed) {
            put4(out + 4 * i, level, v == o.key[0] ? 0 : 255);
          } else {
            out[i] = level;
          }
        }
      }
      return out;
    case 2:  // RGB
      if (!o.keyed) return row;
      if (depth == 16) {
        for (std::uint32_t i = 0; i < count; ++i, row += 6) {
          const bool key = DecodeBe16(row) == o.key[0] && DecodeBe16(row + 2) == o.key[1] &&
                           DecodeBe16(row + 4) == o.key[2];
          std::uint8_t* to = out + 4 * i;
          to[0] = row[0];
          to[1] = row[2];
          to[2] = row[4];
          to[3] = key ? 0 : 255;
        }
      } else {
        for (std::uint32_t i = 0; i < count; ++i, row += 3) {
          std::uint8_t* to = out + 4 * i;
          to[0] = row[0];
          to[1] = row[1];
          to[2] = row[2];
          to[3] = row[0] == o.key[0] && row[1] == o.key[1] && row[2] == o.key[2] ? 0 : 255;
        }
      }
      return out;
    case 3: {  // palette
      const unsigned mask = (1u << depth) - 1, perByte = 8 / depth;
      const auto c = static_cast<std::size_t>(o.channels);
      for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned v =
            depth == 8 ? row[i] : row[i / perByte] >> (8 - depth * (i % perByte + 1)) & mask;
        std::memcpy(out + c * i, o.palette.data() + 4 * v, c);
      }
      return out;
    }
    case 4:  // grey and alpha
      for (std::uint32_t i = 0; i < count; ++i) put4(out + 4 * i, row[2 * i], row[2 * i + 1]);
      return out;
    default:  // RGBA
      return row;
  }
}

Header ReadHeader(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  Header h;
  std::uint8_t depth = 0, colour = 0, compression = 0, filter = 0, interlace = 0;
  if (data.size() != 13 || !r.Be32(&h.width) || !r.Be32(&h.height) || !r.U8(&depth) ||
      !r.U8(&colour) || !r.U8(&compression) || !r.U8(&filter) || !r.U8(&interlace)) {
    Damaged();
  }
  if (h.width == 0 || h.height == 0) Damaged();
  if (!PictureSizeAllowed(h.width, h.height))
    throw PictureError(PictureProblem::TooLarge, h.width, h.height);
  h.depth = depth;
  h.colour = colour;
  const bool depthFits =
      colour == 0   ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
      : colour == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                    : (colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16);
  if (!depthFits || compression != 0 || filter != 0 || interlace > 1) Damaged();
  h.interlaced = interlace == 1;
  return h;
}

}  // namespace

void ReadPng(std::span<const std::uint8_t> encoded, PictureSink& sink) {
  if (!IsPng(encoded)) throw PictureError(PictureProblem::NotAPicture);
  PngChunkWalk walk(encoded);

  // The chunks up to the image data.
  Header h;
  bool haveHeader = false, havePalette = false, haveTransparency = false;
  unsigned paletteSize = 0;
  Output o;
  for (unsigned i = 0; i < 256; ++i) o.palette[4 * i + 3] = 255;
  std::uint64_t imageMost = kChunkMost;
  PngChunk chunk;
  for (;;) {
    chunk = NextChunk(walk, imageMost);
    if (chunk.type == kIHDR) {
      if (haveHeader) Damaged();
      h = ReadHeader(chunk.data);
      haveHeader = true;
      imageMost = ImageChunkMost(h);
    } else if (chunk.type == kIDAT) {
      if (!haveHeader || (h.colour == 3 && !havePalette)) Damaged();
      break;
    } else if (chunk.type == kPLTE) {
      // A palette in a colour picture without one is read and unused.
      if (!haveHeader || havePalette || (h.colour & 2) == 0) Damaged();
      havePalette = true;
      const std::size_t size = chunk.data.size();
      if (size > 3 * 256 || size % 3 != 0 || size == 0) Damaged();
      // Entries past those its depth can index are dropped.
      paletteSize = std::min(static_cast<unsigned>(size / 3), h.colour == 3 ? 1u << h.depth : 256u);
      for (unsigned e = 0; e < paletteSize; ++e)
        std::memcpy(o.palette.data() + 4 * e, chunk.data.data() + 3 * e, 3);
      // libpng takes a colour key before the palette as damage.
      if (haveTransparency) Damaged();
    } else if (chunk.type == kTRNS) {
      if (!haveHeader || haveTransparency) Damaged();
      haveTransparency = true;
      const std::span<const std::uint8_t> d = chunk.data;
      if (h.colour == 0) {
        if (d.size() != 2) Damaged();
        const unsigned mask = h.depth == 16 ? 0xFFFF : (1u << h.depth) - 1;
        o.key[0] = static_cast<std::uint16_t>(DecodeBe16(d.data()) & mask);
      } else if (h.colour == 2) {
        if (d.size() != 6) Damaged();
        const unsigned mask = h.depth == 16 ? 0xFFFF : 0xFF;
        for (std::size_t c = 0; c < 3; ++c)
          o.key[c] = static_cast<std::uint16_t>(DecodeBe16(d.data() + 2 * c) & mask);
      } else if (h.colour == 3) {
        if (!havePalette || d.empty() || d.size() > paletteSize) Damaged();
        for (std::size_t e = 0; e < d.size(); ++e) o.palette[4 * e + 3] = d[e];
      } else {
        Damaged();  // a colour key with an alpha channel
      }
    } else if (chunk.type == kIEND || chunk.Critical()) {
      Damaged();  // the end before any image data, or a critical chunk unknown here
    }
  }

  // What the sink is given: 8 bits a channel; RGBA wherever there is
  // transparency.
  o.keyed = haveTransparency && h.colour != 3;
  const bool alpha = haveTransparency || h.colour == 4 || h.colour == 6;
  o.channels = alpha ? 4 : (h.colour == 0 ? 1 : 3);
  const bool highBytes = h.depth == 16 && !o.keyed;
  const std::size_t filterBpp =
      highBytes ? h.Samples() : std::max<std::size_t>(1, h.Samples() * h.depth / 8);

  std::vector<std::uint8_t> out(std::size_t{h.width} * static_cast<std::size_t>(o.channels));
  sink.Start(h.width, h.height, o.channels);

  ImageData data(walk, chunk.data, imageMost);
  StoredRows stored(data, h, highBytes);
  // The row above a pass's first.
  const std::vector<std::uint8_t> zeros(
      (highBytes ? h.RowBytes(h.width) / 2 : h.RowBytes(h.width)) + 1);
  ForEachPass(h, [&](const Pass& pass, std::uint32_t cols, std::uint32_t rows) {
    const std::size_t storedSize = h.RowBytes(cols);
    const std::size_t size = highBytes ? storedSize / 2 : storedSize;
    const auto give = [&](std::uint32_t r, const std::uint8_t* row) {
      sink.Pixels(pass.y0 + r * pass.dy, pass.x0, pass.dx, Convert(h, o, row + 1, cols, out.data()),
                  cols);
    };
    // Rows as the ring holds them: filter byte first. `next`, when read
    // ahead, holds row r as stored.
    const std::uint8_t* previous = zeros.data();
    std::uint8_t* next = nullptr;
    stored.ReleaseBefore(stored.taken());
    for (std::uint32_t r = 0; r < rows;) {
      std::uint8_t* current = next != nullptr ? next : stored.Next(storedSize);
      next = nullptr;
      if (current[0] == 4 && r + 1 < rows) {
        next = stored.Next(storedSize);
        if (next[0] == 4) {
          PaethTwoRows(current + 1, next + 1, previous + 1, size, filterBpp);
          give(r, current);
          give(r + 1, next);
          previous = next;
          next = nullptr;
          stored.ReleaseBefore(stored.taken() - 1);
          r += 2;
          continue;
        }
      }
      Unfilter(current[0], current + 1, previous + 1, size, filterBpp);
      give(r, current);
      previous = current;
      // The row above stays; so does the row read ahead.
      stored.ReleaseBefore(stored.taken() - (next != nullptr ? 2 : 1));
      ++r;
    }
  });
  stored.Finish();
}

}  // namespace emblemix
