// The stages of the logo converter.
#include "engine/picture/logo_conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/picture/exif_orientation.h"
#include "engine/picture/stb.h"

namespace emblemix {

namespace {

// Copies a w x h block (stride `stride`) into the logo's first `rows` rows
// at (x, y), clipped.
void Paste(GreyLogo& logo, const std::uint8_t* block, int w, int h, std::size_t stride, int x,
           int y, int rows) {
  for (int row = 0; row < h; ++row) {
    const int ly = y + row;
    if (ly < 0 || ly >= rows) continue;
    for (int col = 0; col < w; ++col) {
      const int lx = x + col;
      if (lx < 0 || lx >= kLogoSide) continue;
      logo[static_cast<std::size_t>(ly * kLogoSide + lx)] =
          block[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(col)];
    }
  }
}

void SetDot(LogoSlotImage& dots, int x, int y) {
  dots[static_cast<std::size_t>(y * kLogoSide + x) / 8] |=
      static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// A neighbour that takes a share of a dot's error: weight / divisor of it.
struct Share {
  int dx, dy, weight;
};

// Error diffusion with the given neighbours and divisor, in whole levels,
// each share truncated toward zero; serpentine: every second row from
// right to left, the neighbours mirrored.
template <std::size_t N>
LogoSlotImage Diffuse(const GreyLogo& logo, const std::array<Share, N>& spread, int divisor,
                      bool serpentine, int rows) {
  std::vector<int> level(logo.begin(), logo.end());
  LogoSlotImage dots{};
  for (int y = 0; y < rows; ++y) {
    const bool back = serpentine && y % 2 == 1;
    const int mirror = back ? -1 : 1;
    for (int i = 0; i < kLogoSide; ++i) {
      const int x = back ? kLogoSide - 1 - i : i;
      const int old = level[static_cast<std::size_t>(y * kLogoSide + x)];
      const bool black = old < 128;
      if (black) SetDot(dots, x, y);
      const int error = old - (black ? 0 : 255);
      for (const auto& [dx, dy, weight] : spread) {
        const int nx = x + mirror * dx, ny = y + dy;
        if (nx < 0 || nx >= kLogoSide || ny >= rows) continue;
        level[static_cast<std::size_t>(ny * kLogoSide + nx)] += error * weight / divisor;
      }
    }
  }
  return dots;
}

// Entry (x, y) of the n x n Bayer matrix (n a power of two): M2 = [[0, 2],
// [3, 1]], M2n = [[4M, 4M + 2], [4M + 3, 4M + 1]].
int BayerEntry(int n, int x, int y) {
  if (n == 1) return 0;
  const int half = n / 2;
  constexpr int kQuarter[2][2] = {{0, 2}, {3, 1}};
  return 4 * BayerEntry(half, x % half, y % half) + kQuarter[y / half][x / half];
}

// Ordered dots: black when g < (M[y mod n][x mod n] + 0.5) 256 / n^2, in
// whole numbers: 2 g n^2 < (2 M + 1) 256; the first `rows` rows.
LogoSlotImage Ordered(const GreyLogo& logo, int n, int rows) {
  std::vector<int> limit(static_cast<std::size_t>(n * n));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x)
      limit[static_cast<std::size_t>(y * n + x)] = (2 * BayerEntry(n, x, y) + 1) * 256;
  }
  LogoSlotImage dots{};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kLogoSide; ++x) {
      const int g = logo[static_cast<std::size_t>(y * kLogoSide + x)];
      if (2 * g * n * n < limit[static_cast<std::size_t>((y % n) * n + x % n)]) SetDot(dots, x, y);
    }
  }
  return dots;
}

std::uint8_t GreyLevel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha) {
  // Y = (299 R + 587 G + 114 B) / 1000 exactly, over white by alpha / 255,
  // rounded half up: in integers, so that no rounding of the weights moves
  // a level that lies just on a half.
  const std::uint32_t y1000 = 299u * r + 587u * g + 114u * b;
  if (alpha == 255) return static_cast<std::uint8_t>((y1000 + 500) / 1000);
  if (alpha == 0) return 255;
  const std::uint32_t over = y1000 * alpha + 255'000u * (255u - alpha);
  return static_cast<std::uint8_t>((over + 127'500) / 255'000);
}

// One colour channel laid over white by alpha / 255, rounded.
std::uint32_t OverWhite(std::uint32_t c, std::uint32_t alpha) {
  return (c * alpha + 255 * (255 - alpha) + 127) / 255;
}

// The sums of a picture's k x k blocks laid over white as RGB, added as its
// rows come (in any order), for a view of outWidth x outHeight: whole
// blocks first, leaving at least twice the view for the resampler; the
// blocks at the right and bottom edges hold what they cover.
class ViewSums {
 public:
  ViewSums(std::uint32_t width, std::uint32_t height, int side) : width_(width), height_(height) {
    const double scale =
        std::min(static_cast<double>(side) / width, static_cast<double>(side) / height);
    outWidth_ = std::clamp(static_cast<int>(std::lround(width * scale)), 1, side);
    outHeight_ = std::clamp(static_cast<int>(std::lround(height * scale)), 1, side);
    k_ = std::max(1u, std::min(width / (2 * static_cast<std::uint32_t>(outWidth_)),
                               height / (2 * static_cast<std::uint32_t>(outHeight_))));
    cols_ = (width + k_ - 1) / k_;
    rows_ = (height + k_ - 1) / k_;
    sums_.resize(std::size_t{cols_} * rows_ * 3);
  }

  // Adds `count` pixels of `channels` (1, 3 or 4) of row y at columns x,
  // x + step, ...
  void Add(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* p,
           std::uint32_t count, int channels) {
    if (channels == 1) {
      AddRow<1>(y, x, step, p, count);
    } else if (channels == 3) {
      AddRow<3>(y, x, step, p, count);
    } else {
      AddRow<4>(y, x, step, p, count);
    }
  }

  // The view: each block's average, resampled.
  RgbaImage View() const {
    std::vector<std::uint8_t> rgb(sums_.size());
    for (std::uint32_t by = 0; by < rows_; ++by) {
      const std::uint32_t rows = std::min(k_, height_ - by * k_);
      for (std::uint32_t bx = 0; bx < cols_; ++bx) {
        const std::uint64_t count = std::uint64_t{rows} * std::min(k_, width_ - bx * k_);
        for (std::size_t c = 0; c < 3; ++c) {
          const std::size_t i = (std::size_t{by} * cols_ + bx) * 3 + c;
          rgb[i] = static_cast<std::uint8_t>((sums_[i] + count / 2) / count);
        }
      }
    }
    RgbaImage view;
    view.channels = 3;
    view.width = static_cast<std::uint32_t>(outWidth_);
    view.height = static_cast<std::uint32_t>(outHeight_);
    view.pixels = PixelBuffer(std::size_t{view.width} * view.height * 3);
    stbir_resize_uint8(rgb.data(), static_cast<int>(cols_), static_cast<int>(rows_), 0,
                       view.pixels.data(), outWidth_, outHeight_, 0, 3);
    return view;
  }

 private:
  template <int kChannels>
  void AddRow(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* p,
              std::uint32_t count) {
    std::uint64_t* row = sums_.data() + std::size_t{y / k_} * cols_ * 3;
    // A block's part of one row at a time (every pixel of a run in it).
    for (std::uint32_t i = 0, c = x; i < count;) {
      const std::uint32_t block = c / k_;
      const std::uint32_t run =
          step == 1 ? std::min(count - i, (block + 1) * k_ - c) : 1;  // pixels in this block
      std::uint32_t r = 0, g = 0, b = 0;
      for (std::uint32_t n = 0; n < run; ++n, p += kChannels) {
        if constexpr (kChannels == 1) {
          r += p[0];
        } else if constexpr (kChannels == 3) {
          r += p[0];
          g += p[1];
          b += p[2];
        } else {
          r += OverWhite(p[0], p[3]);
          g += OverWhite(p[1], p[3]);
          b += OverWhite(p[2], p[3]);
        }
      }
      std::uint64_t* sum = row + std::size_t{block} * 3;
      sum[0] += r;
      sum[1] += kChannels == 1 ? r : g;
      sum[2] += kChannels == 1 ? r : b;
      i += run;
      c += run * step;
    }
  }

  std::uint32_t width_, height_;
  int outWidth_ = 1, outHeight_ = 1;
  std::uint32_t k_ = 1, cols_ = 0, rows_ = 0;
  std::vector<std::uint64_t> sums_;
};

// The part of a width x height picture that a placement uses, and the
// side of the blocks it is averaged in before it is resampled: a picture
// many times larger than the result is averaged in whole blocks first (the
// same areas, far fewer samples for the resampler), leaving it at least
// twice the result.
struct Region {
  std::uint32_t x0 = 0, y0 = 0, width = 0, height = 0;
  std::uint32_t k = 1;
};

// The size a picture is fitted to in the area of kLogoSide x rows: aspect
// kept, at least 1 x 1.
std::pair<int, int> FittedSize(std::uint32_t w, std::uint32_t h, int rows) {
  const double scale = std::min(double(kLogoSide) / w, double(rows) / h);
  return {std::clamp(static_cast<int>(std::lround(w * scale)), 1, kLogoSide),
          std::clamp(static_cast<int>(std::lround(h * scale)), 1, rows)};
}

// Where the centre placement puts a picture's left or top edge in a span
// of `span` dots (negative when it is cropped).
int CenteredAt(std::uint32_t side, int span) { return (span - static_cast<int>(side)) / 2; }

// The region of a w x h picture placed into the area of the logo's first
// `rows` rows.
Region PlacementRegion(std::uint32_t w, std::uint32_t h, Placement placement, int rows) {
  Region r;
  const auto area = static_cast<std::uint32_t>(rows);
  switch (placement) {
    case Placement::Fit: {
      const auto [outW, outH] = FittedSize(w, h, rows);
      r.width = w;
      r.height = h;
      r.k = std::min(w / (2 * static_cast<std::uint32_t>(outW)),
                     h / (2 * static_cast<std::uint32_t>(outH)));
      break;
    }
    case Placement::Fill: {
      // The centred part of the picture that has the area's aspect (of a
      // square area, the centred square), rounded to whole pixels.
      std::uint32_t cw = w, ch = h;
      if (std::uint64_t{w} * area >= std::uint64_t{h} * kLogoSide) {
        cw = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>((std::uint64_t{h} * kLogoSide + area / 2) / area, 1, w));
      } else {
        ch = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>((std::uint64_t{w} * area + kLogoSide / 2) / kLogoSide, 1, h));
      }
      r = {(w - cw) / 2, (h - ch) / 2, cw, ch, std::min(cw / (2 * kLogoSide), ch / (2 * area))};
      break;
    }
    case Placement::Center: {
      // What lands inside the area, unscaled.
      const int left = CenteredAt(w, kLogoSide), top = CenteredAt(h, rows);
      r.x0 = static_cast<std::uint32_t>(std::max(0, -left));
      r.y0 = static_cast<std::uint32_t>(std::max(0, -top));
      r.width = static_cast<std::uint32_t>(std::min<std::int64_t>(w, kLogoSide - left)) - r.x0;
      r.height = static_cast<std::uint32_t>(std::min<std::int64_t>(h, rows - top)) - r.y0;
      break;
    }
  }
  r.k = std::max(r.k, 1u);
  return r;
}

// The sums of a region's k x k blocks, added as the picture's rows come
// (in any order); the blocks at the right and bottom edges hold what they
// cover.
class BlockSums {
 public:
  explicit BlockSums(const Region& region)
      : r_(region),
        cols_((region.width + region.k - 1) / region.k),
        rows_((region.height + region.k - 1) / region.k),
        sums_(std::size_t{cols_} * rows_) {}

  const Region& region() const { return r_; }

  // Adds the levels of row y at columns x, x + step, ...: the level of the
  // i-th is levelOf(i).
  template <class LevelOf>
  void Add(std::uint32_t y, std::uint32_t x, std::uint32_t step, std::uint32_t count,
           const LevelOf& levelOf) {
    if (y < r_.y0 || y - r_.y0 >= r_.height) return;
    std::uint32_t* row = sums_.data() + std::size_t{(y - r_.y0) / r_.k} * cols_;
    if (step != 1) {
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t c = x + i * step - r_.x0;
        if (x + i * step >= r_.x0 && c < r_.width) row[c / r_.k] += levelOf(i);
      }
      return;
    }
    const std::uint64_t start = std::max(x, r_.x0);
    const std::uint64_t end = std::min(std::uint64_t{x} + count, std::uint64_t{r_.x0} + r_.width);
    if (start >= end) return;
    auto i = static_cast<std::uint32_t>(start - x);
    const auto last = static_cast<std::uint32_t>(end - r_.x0);
    for (auto c = static_cast<std::uint32_t>(start - r_.x0); c < last;) {
      const std::uint32_t block = c / r_.k, blockEnd = std::min((block + 1) * r_.k, last);
      std::uint32_t sum = 0;
      for (; c < blockEnd; ++c) sum += levelOf(i++);
      row[block] += sum;
    }
  }

  // Each block's average, rounded.
  GreyImage Averages() const {
    GreyImage out;
    out.width = cols_;
    out.height = rows_;
    out.levels.resize(sums_.size());
    for (std::uint32_t by = 0; by < rows_; ++by) {
      const std::uint32_t rows = std::min(r_.k, r_.height - by * r_.k);
      for (std::uint32_t bx = 0; bx < cols_; ++bx) {
        const std::uint32_t count = rows * std::min(r_.k, r_.width - bx * r_.k);
        const std::size_t i = std::size_t{by} * cols_ + bx;
        out.levels[i] = static_cast<std::uint8_t>((sums_[i] + count / 2) / count);
      }
    }
    return out;
  }

 private:
  Region r_;
  std::uint32_t cols_, rows_;
  std::vector<std::uint32_t> sums_;
};

// Resamples grey to outWidth x outHeight, averaging areas when shrinking.
std::vector<std::uint8_t> Resample(const GreyImage& grey, int outWidth, int outHeight) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight);
  stbir_resize_uint8_generic(grey.levels.data(), static_cast<int>(grey.width),
                             static_cast<int>(grey.height), static_cast<int>(grey.width),
                             out.data(), outWidth, outHeight, outWidth, 1, STBIR_ALPHA_CHANNEL_NONE,
                             0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR,
                             nullptr);
  return out;
}

// The logo of a w x h picture placed into the first `rows` rows, from the
// averaged blocks of its PlacementRegion; the other rows white.
GreyLogo PlaceReduced(const GreyImage& reduced, std::uint32_t w, std::uint32_t h,
                      Placement placement, int rows) {
  GreyLogo logo;
  logo.fill(255);
  if (w == kLogoSide && h == static_cast<std::uint32_t>(rows) && placement != Placement::Center) {
    std::copy(reduced.levels.begin(), reduced.levels.end(), logo.begin());  // no resampling
    return logo;
  }
  switch (placement) {
    case Placement::Fit: {
      const auto [outW, outH] = FittedSize(w, h, rows);
      const auto out = Resample(reduced, outW, outH);
      Paste(logo, out.data(), outW, outH, static_cast<std::size_t>(outW), (kLogoSide - outW) / 2,
            (rows - outH) / 2, rows);
      break;
    }
    case Placement::Fill: {
      const auto out = Resample(reduced, kLogoSide, rows);
      std::copy(out.begin(), out.end(), logo.begin());
      break;
    }
    case Placement::Center:
      Paste(logo, reduced.levels.data(), static_cast<int>(reduced.width),
            static_cast<int>(reduced.height), reduced.width, std::max(0, CenteredAt(w, kLogoSide)),
            std::max(0, CenteredAt(h, rows)), rows);
      break;
  }
  return logo;
}

// `shape` after `upright`, as one.
PictureShape AfterUpright(const PictureShape& upright, const PictureShape& shape) {
  return upright == PictureShape{} ? shape : ThenShape(upright, shape);
}

GreyImage ReshapedFor(const GreyImage& grey, const PictureShape& shape,
                      std::optional<Placement> placement, int rows);

// The grey levels of a picture as a decoder gives them (its rows in any
// order), for a picture that is reshaped before it is placed.
class GreyCollector {
 public:
  void Start(std::uint32_t width, std::uint32_t height) {
    grey_.width = width;
    grey_.height = height;
    grey_.levels.assign(std::size_t{width} * height, 255);
  }
  // Sets the levels of row y at columns x, x + step, ...
  void Add(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* levels,
           std::uint32_t count) {
    if (y >= grey_.height) return;
    std::uint8_t* row = grey_.levels.data() + std::size_t{y} * grey_.width;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t c = x + std::uint64_t{i} * step;
      if (c < grey_.width) row[c] = levels[i];
    }
  }
  const GreyImage& grey() const { return grey_; }
  GreyImage Take() && { return std::move(grey_); }

 private:
  GreyImage grey_;
};

// The grey levels of `count` pixels of `channels` (1, 3 or 4) into `levels`.
void LevelsOf(const std::uint8_t* p, std::uint32_t count, int channels, std::uint8_t* levels) {
  for (std::uint32_t i = 0; i < count; ++i) {
    levels[i] = channels == 1   ? p[i]
                : channels == 3 ? GreyLevel(p[3 * i], p[3 * i + 1], p[3 * i + 2], 255)
                                : GreyLevel(p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]);
  }
}

// By how much a decoder may shrink each side of a width x height picture
// for a placement: as much as leaves it at least twice the logo. The whole
// logo, whatever the picture's area: so a caption never changes the pixels
// decoded, and a front end places them again for another caption's area.
std::uint32_t PlacingShrink(std::uint32_t width, std::uint32_t height, Placement placement) {
  const std::uint32_t k = PlacementRegion(width, height, placement, kLogoSide).k;
  return k >= 8 ? 8 : k >= 4 ? 4 : k >= 2 ? 2 : 1;
}

// Places a picture as a decoder gives it, keeping only the sums of the
// blocks that the placement uses; a JPEG may come scaled down, by as much as
// leaves it at least twice the logo.
// A picture that is reshaped is kept whole (as decoded) and placed once it
// has come.
class PlacingSink final : public PictureSink {
 public:
  PlacingSink(Placement placement, const PictureShape& shape, int rows)
      : placement_(placement), shape_(shape), rows_(rows) {}

  std::uint32_t ShrinkAllowed(std::uint32_t width, std::uint32_t height) override {
    return PlacingShrink(width, height, placement_);
  }
  void Start(std::uint32_t width, std::uint32_t height, int channels) override {
    width_ = width;
    height_ = height;
    channels_ = channels;
    if (shape_.Reshapes()) {
      whole_.emplace().Start(width, height);
    } else {
      sums_.emplace(PlacementRegion(width, height, placement_, rows_));
    }
  }
  void Pixels(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* pixels,
              std::uint32_t count) override {
    const std::uint8_t* p = pixels;
    if (whole_) {
      if (count > levels_.size()) levels_.resize(count);
      LevelsOf(p, count, channels_, levels_.data());
      whole_->Add(y, x, step, levels_.data(), count);
    } else if (channels_ == 1) {
      sums_->Add(y, x, step, count, [p](std::uint32_t i) { return p[i]; });
    } else if (channels_ == 3) {
      sums_->Add(y, x, step, count, [p](std::uint32_t i) {
        return GreyLevel(p[3 * i], p[3 * i + 1], p[3 * i + 2], 255);
      });
    } else {
      sums_->Add(y, x, step, count, [p](std::uint32_t i) {
        return GreyLevel(p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]);
      });
    }
  }

  GreyLogo Logo() && {
    if (whole_) {
      return PlaceLogo(ReshapedFor(whole_->grey(), shape_, placement_, rows_), placement_, rows_);
    }
    if (!sums_) {
      GreyLogo logo;
      logo.fill(255);
      return logo;
    }
    return PlaceReduced(sums_->Averages(), width_, height_, placement_, rows_);
  }

 private:
  Placement placement_;
  PictureShape shape_;
  int rows_;
  std::uint32_t width_ = 0, height_ = 0;
  int channels_ = 4;
  std::optional<BlockSums> sums_;
  std::optional<GreyCollector> whole_;
  std::vector<std::uint8_t> levels_;
};

// Places `grey` reshaped in each placement of `decoded` whose pixels it
// is, into decoded.pictureRows: reshaped once for fit and fill, the
// centre's part alone for the centre.
void PlaceFrom(ConverterDecoding& decoded, const std::shared_ptr<const GreyImage>& grey,
               const PictureShape& shape) {
  const int rows = decoded.pictureRows;
  std::optional<GreyImage> whole;
  for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
    if (decoded.pixels[i] != grey) continue;
    const auto placement = static_cast<Placement>(i);
    if (!shape.Reshapes()) {
      decoded.placed[i] = PlaceLogo(*grey, placement, rows);
    } else if (placement == Placement::Center) {
      decoded.placed[i] = PlaceLogo(ReshapedFor(*grey, shape, placement, rows), placement, rows);
    } else {
      if (!whole) whole = ReshapedFor(*grey, shape, std::nullopt, rows);
      decoded.placed[i] = PlaceLogo(*whole, placement, rows);
    }
  }
}

// Takes a picture as a decoder gives it when it was asked to shrink it as
// much as placement `first` allows, for `first` and for every other
// placement for which a PlacingSink would have been given the same pixels:
// one that allows the same shrink, or any when the decoder gave every pixel
// anyway. Keeps the grey levels as decoded, reshapes them once and places
// them in each of those placements; also sums the view of the pixels.
class ConverterSink final : public PictureSink {
 public:
  ConverterSink(Placement first, const PictureShape& shape, int viewSide)
      : first_(first), shape_(shape), viewSide_(viewSide) {}

  std::uint32_t ShrinkAllowed(std::uint32_t width, std::uint32_t height) override {
    asked_ = true;
    width_ = width;
    height_ = height;
    shrink_ = PlacingShrink(width, height, first_);
    return shrink_;
  }
  void Start(std::uint32_t width, std::uint32_t height, int channels) override {
    const bool everyPixel = !asked_ || (width == width_ && height == height_);
    channels_ = channels;
    for (const Placement p : {Placement::Fit, Placement::Fill, Placement::Center}) {
      if (p == first_ || everyPixel || PlacingShrink(width_, height_, p) == shrink_)
        wanted_[static_cast<std::size_t>(p)] = true;
    }
    whole_.emplace().Start(width, height);
    if (viewSide_ > 0) view_.emplace(width, height, viewSide_);
    levels_.resize(width);
  }
  void Pixels(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* pixels,
              std::uint32_t count) override {
    if (count > levels_.size()) levels_.resize(count);
    LevelsOf(pixels, count, channels_, levels_.data());
    whole_->Add(y, x, step, levels_.data(), count);
    if (view_) view_->Add(y, x, step, pixels, count, channels_);
  }

  // What was placed and viewed, for each placement not placed yet. A
  // picture that gave no pixels places as white in the first placement, as
  // ConvertPicture's does.
  void GiveTo(ConverterDecoding& decoded) && {
    if (whole_) {
      auto grey = std::make_shared<const GreyImage>(std::move(*whole_).Take());
      for (std::size_t i = 0; i < wanted_.size(); ++i) {
        if (wanted_[i] && !decoded.placed[i]) decoded.pixels[i] = grey;
      }
      PlaceFrom(decoded, grey, shape_);
    }
    auto& first = decoded.placed[static_cast<std::size_t>(first_)];
    if (!first) first.emplace().fill(255);
    if (view_) decoded.view = view_->View();
  }

 private:
  Placement first_;
  PictureShape shape_;
  int viewSide_;
  bool asked_ = false;
  std::uint32_t width_ = 0, height_ = 0, shrink_ = 1;
  int channels_ = 4;
  std::array<bool, 3> wanted_{};  // in the order of Placement
  std::optional<GreyCollector> whole_;
  std::optional<ViewSums> view_;
  std::vector<std::uint8_t> levels_;
};

}  // namespace

GreyImage ToGrey(RgbaImage&& picture) {
  GreyImage grey;
  grey.width = picture.width;
  grey.height = picture.height;
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  // In place: grey level i goes where pixel i started, never ahead of what
  // is still to be read.
  std::uint8_t* p = picture.pixels.data();
  if (picture.channels == 3) {
    for (std::size_t i = 0; i < count; ++i, p += 3)
      picture.pixels.data()[i] = GreyLevel(p[0], p[1], p[2], 255);
  } else if (picture.channels == 4) {
    for (std::size_t i = 0; i < count; ++i, p += 4)
      picture.pixels.data()[i] = GreyLevel(p[0], p[1], p[2], p[3]);
  }
  // Given back before the copy: the grey levels never sit beside the
  // whole RGBA picture twice.
  picture.pixels.Shrink(count);
  grey.levels.assign(picture.pixels.data(), picture.pixels.data() + count);
  picture.pixels = PixelBuffer();
  return grey;
}

namespace {

// A rectangle of a picture.
struct Rect {
  std::uint32_t x0 = 0, y0 = 0, width = 0, height = 0;
};

// The smallest rectangle that holds every level below kTrimLevel; the
// whole picture when none is.
Rect TrimBox(const GreyImage& grey) {
  const std::uint32_t w = grey.width, h = grey.height;
  std::uint32_t top = h, bottom = 0, left = w, right = 0;  // [left, right) x [top, bottom)
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = grey.levels.data() + std::size_t{y} * w;
    std::uint32_t first = 0;
    while (first < w && row[first] >= kTrimLevel) ++first;
    if (first == w) continue;
    std::uint32_t last = w;
    while (row[last - 1] >= kTrimLevel) --last;
    top = std::min(top, y);
    bottom = y + 1;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top >= bottom) return {0, 0, w, h};
  return {left, top, right - left, bottom - top};
}

// How a shape turns: quarter turns clockwise, then the mirrors.
struct Turn {
  int quarters = 0;
  bool leftRight = false, topBottom = false;

  explicit Turn(const PictureShape& shape)
      : quarters((shape.rotate % 360 + 360) % 360 / 90),
        leftRight(shape.mirrorLeftRight),
        topBottom(shape.mirrorTopBottom) {}
  bool Turns() const { return quarters != 0 || leftRight || topBottom; }
  // The size of a w x h picture turned.
  std::pair<std::uint32_t, std::uint32_t> Size(std::uint32_t w, std::uint32_t h) const {
    return quarters % 2 ? std::pair{h, w} : std::pair{w, h};
  }
};

// Rectangle `box` of the picture turned, and of that only `window` (in the
// turned picture's coordinates). Output pixel (x, y) is source level
// origin + x sx + y sy; the copy goes in tiles, so that a quarter turn of a
// large picture reads its rows in runs.
// Where the pixels of a w x h picture (rows `stride` pixels apart) turned
// come from: turned pixel (x, y) is source pixel origin + x sx + y sy.
struct TurnSteps {
  std::int64_t origin = 0, sx = 1, sy = 1;
};
TurnSteps StepsOf(const Turn& turn, std::uint32_t width, std::uint32_t height,
                  std::int64_t stride) {
  const std::int64_t w = width, h = height;
  const auto [turnedWidth, turnedHeight] = turn.Size(width, height);
  std::int64_t origin = 0, sx = 1, sy = stride;
  switch (turn.quarters) {
    case 1:  // column y, row h - 1 - x
      origin = (h - 1) * stride, sx = -stride, sy = 1;
      break;
    case 2:
      origin = (h - 1) * stride + (w - 1), sx = -1, sy = -stride;
      break;
    case 3:  // column w - 1 - y, row x
      origin = w - 1, sx = stride, sy = -1;
      break;
    default:
      break;
  }
  if (turn.leftRight) origin += (std::int64_t{turnedWidth} - 1) * sx, sx = -sx;
  if (turn.topBottom) origin += (std::int64_t{turnedHeight} - 1) * sy, sy = -sy;
  return {origin, sx, sy};
}

GreyImage Turned(const GreyImage& grey, const Rect& box, const Turn& turn, const Rect& window) {
  const std::int64_t stride = grey.width;
  auto [origin, sx, sy] = StepsOf(turn, box.width, box.height, stride);
  origin += std::int64_t{box.y0} * stride + box.x0 + std::int64_t{window.x0} * sx +
            std::int64_t{window.y0} * sy;
  GreyImage out;
  out.width = window.width;
  out.height = window.height;
  out.levels.resize(std::size_t{out.width} * out.height);
  constexpr std::uint32_t kTile = 64;
  const std::uint8_t* from = grey.levels.data();
  for (std::uint32_t ty = 0; ty < out.height; ty += kTile) {
    for (std::uint32_t tx = 0; tx < out.width; tx += kTile) {
      const std::uint32_t yEnd = std::min(out.height, ty + kTile);
      const std::uint32_t xEnd = std::min(out.width, tx + kTile);
      for (std::uint32_t y = ty; y < yEnd; ++y) {
        std::uint8_t* row = out.levels.data() + std::size_t{y} * out.width;
        const std::int64_t start = origin + std::int64_t{y} * sy;
        for (std::uint32_t x = tx; x < xEnd; ++x) row[x] = from[start + std::int64_t{x} * sx];
      }
    }
  }
  return out;
}

// The picture reshaped, or only what `placement` uses of it: the part the
// centre placement keeps (at most the logo) is all that is copied of a
// large picture, which PlaceLogo then places as it would place the whole.
// A trim is found before the turn (the same rows and columns, turned), so
// that only what is kept is turned.
GreyImage ReshapedFor(const GreyImage& grey, const PictureShape& shape,
                      std::optional<Placement> placement, int rows) {
  const Turn turn(shape);
  const Rect box = shape.trim ? TrimBox(grey) : Rect{0, 0, grey.width, grey.height};
  const auto [w, h] = turn.Size(box.width, box.height);
  Rect window{0, 0, w, h};
  if (placement == Placement::Center) {
    const Region r = PlacementRegion(w, h, Placement::Center, rows);
    window = {r.x0, r.y0, r.width, r.height};
  }
  return Turned(grey, box, turn, window);
}

}  // namespace

PictureShape UprightShape(std::span<const std::uint8_t> encoded, const PictureShape& shape) {
  return AfterUpright(OrientationShape(ExifOrientation(encoded)), shape);
}

GreyImage Reshape(GreyImage grey, const PictureShape& shape) {
  if (!shape.Reshapes()) return grey;
  return ReshapedFor(grey, shape, std::nullopt, kLogoSide);
}

GreyLogo PlaceLogo(const GreyImage& grey, Placement placement, int pictureRows) {
  const std::uint32_t w = grey.width, h = grey.height;
  if (w == 0 || h == 0) {
    GreyLogo logo;
    logo.fill(255);
    return logo;
  }
  BlockSums sums(PlacementRegion(w, h, placement, pictureRows));
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = grey.levels.data() + std::size_t{y} * w;
    sums.Add(y, 0, 1, w, [row](std::uint32_t i) { return row[i]; });
  }
  return PlaceReduced(sums.Averages(), w, h, placement, pictureRows);
}

int OtsuThreshold(const GreyLogo& logo, int pictureRows) {
  std::array<double, 256> histogram{};
  const auto end = logo.begin() + static_cast<std::ptrdiff_t>(pictureRows) * kLogoSide;
  for (auto level = logo.begin(); level != end; ++level) histogram[*level] += 1;
  const double total = static_cast<double>(pictureRows) * kLogoSide;
  double sumAll = 0;
  for (int t = 0; t < 256; ++t) sumAll += t * histogram[static_cast<std::size_t>(t)];
  double weightBelow = 0, sumBelow = 0, best = -1;
  int threshold = 128;
  // T splits [0, T) from [T, 255]; only splits with pixels on both sides.
  for (int t = 1; t < 256; ++t) {
    weightBelow += histogram[static_cast<std::size_t>(t - 1)];
    sumBelow += (t - 1) * histogram[static_cast<std::size_t>(t - 1)];
    const double weightAbove = total - weightBelow;
    if (weightBelow == 0 || weightAbove == 0) continue;
    const double meanBelow = sumBelow / weightBelow;
    const double meanAbove = (sumAll - sumBelow) / weightAbove;
    const double between =
        weightBelow * weightAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
    if (between > best) {
      best = between;
      threshold = t;
    }
  }
  return threshold;
}

GreyLogo Toned(const GreyLogo& logo, const Tone& tone) {
  if (tone == Tone{}) return logo;
  // Gamma in floating point; contrast and brightness as one quotient,
  // ((g - 128) (100 + C) + 255 B) / 100 + 128, which is exact for whole g
  // (a level that lies on a half rounds up, as it should).
  std::array<std::uint8_t, 256> table;
  const double exponent = 1 / tone.gamma;
  for (int g = 0; g < 256; ++g) {
    const double curved = tone.gamma == 1 ? g : 255 * std::pow(g / 255.0, exponent);
    const double v = ((curved - 128) * (100 + tone.contrast) + 255.0 * tone.brightness) / 100 + 128;
    table[static_cast<std::size_t>(g)] =
        static_cast<std::uint8_t>(std::floor(std::clamp(v, 0.0, 255.0) + 0.5));
  }
  GreyLogo out;
  std::transform(logo.begin(), logo.end(), out.begin(), [&](std::uint8_t g) { return table[g]; });
  return out;
}

std::optional<int> LargeBlackShare(const LogoSlotImage& dots) {
  int black = 0;
  for (std::uint8_t byte : dots) black += std::popcount(byte);
  constexpr int kDots = kLogoSide * kLogoSide;
  if (2 * black <= kDots) return std::nullopt;
  return (200 * black + kDots) / (2 * kDots);
}

LogoSlotImage TwoLevels(const GreyLogo& placed, const ConversionOptions& options, int pictureRows) {
  const GreyLogo logo = Toned(placed, options.tone);
  const bool serpentine = options.serpentine;
  const int rows = pictureRows;
  LogoSlotImage dots{};
  switch (options.method) {
    case TwoLevelMethod::Threshold: {
      const int t =
          options.threshold ? std::clamp(*options.threshold, 0, 255) : OtsuThreshold(logo, rows);
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < kLogoSide; ++x) {
          if (logo[static_cast<std::size_t>(y * kLogoSide + x)] < t) SetDot(dots, x, y);
        }
      }
      break;
    }
    case TwoLevelMethod::FloydSteinberg:
      dots =
          Diffuse<4>(logo, {{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}}, 16, serpentine, rows);
      break;
    case TwoLevelMethod::Atkinson:
      dots = Diffuse<6>(logo, {{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}},
                        8, serpentine, rows);
      break;
    case TwoLevelMethod::Bayer2:
      dots = Ordered(logo, 2, rows);
      break;
    case TwoLevelMethod::Bayer4:
      dots = Ordered(logo, 4, rows);
      break;
    case TwoLevelMethod::Bayer8:
      dots = Ordered(logo, 8, rows);
      break;
    case TwoLevelMethod::Jarvis:
      dots = Diffuse<12>(logo,
                         {{{1, 0, 7},
                           {2, 0, 5},
                           {-2, 1, 3},
                           {-1, 1, 5},
                           {0, 1, 7},
                           {1, 1, 5},
                           {2, 1, 3},
                           {-2, 2, 1},
                           {-1, 2, 3},
                           {0, 2, 5},
                           {1, 2, 3},
                           {2, 2, 1}}},
                         48, serpentine, rows);
      break;
    case TwoLevelMethod::Stucki:
      dots = Diffuse<12>(logo,
                         {{{1, 0, 8},
                           {2, 0, 4},
                           {-2, 1, 2},
                           {-1, 1, 4},
                           {0, 1, 8},
                           {1, 1, 4},
                           {2, 1, 2},
                           {-2, 2, 1},
                           {-1, 2, 2},
                           {0, 2, 4},
                           {1, 2, 2},
                           {2, 2, 1}}},
                         42, serpentine, rows);
      break;
    case TwoLevelMethod::Sierra:
      dots = Diffuse<10>(logo,
                         {{{1, 0, 5},
                           {2, 0, 3},
                           {-2, 1, 2},
                           {-1, 1, 4},
                           {0, 1, 5},
                           {1, 1, 4},
                           {2, 1, 2},
                           {-1, 2, 2},
                           {0, 2, 3},
                           {1, 2, 2}}},
                         32, serpentine, rows);
      break;
  }
  if (options.invert) {
    const auto end = dots.begin() + static_cast<std::ptrdiff_t>(rows) * LOGO_ROW_BYTES;
    for (auto byte = dots.begin(); byte != end; ++byte) *byte = static_cast<std::uint8_t>(~*byte);
  }
  return dots;
}

RgbaImage FitForView(const RgbaImage& picture, int side) {
  if (picture.width == 0 || picture.height == 0 || side <= 0) {
    RgbaImage view;
    view.channels = 3;
    return view;
  }
  ViewSums sums(picture.width, picture.height, side);
  const std::size_t row = std::size_t{picture.width} * static_cast<std::size_t>(picture.channels);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    sums.Add(y, 0, 1, picture.pixels.data() + y * row, picture.width, picture.channels);
  return sums.View();
}

RgbaImage ShapedView(const RgbaImage& view, const PictureShape& shape) {
  const Turn turn(shape);
  RgbaImage out;
  out.channels = 3;
  if (view.width == 0 || view.height == 0) return out;
  const auto [w, h] = turn.Size(view.width, view.height);
  out.width = w;
  out.height = h;
  out.pixels = PixelBuffer(std::size_t{w} * h * 3);
  const auto [origin, sx, sy] = StepsOf(turn, view.width, view.height, view.width);
  const std::uint8_t* from = view.pixels.data();
  std::uint8_t* to = out.pixels.data();
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::int64_t start = origin + std::int64_t{y} * sy;
    for (std::uint32_t x = 0; x < w; ++x, to += 3) {
      const std::uint8_t* pixel = from + 3 * (start + std::int64_t{x} * sx);
      to[0] = pixel[0], to[1] = pixel[1], to[2] = pixel[2];
    }
  }
  return out;
}

PlacedLogos::PlacedLogos(const GreyImage& grey, const PictureShape& shape, int pictureRows)
    : shape_(shape), pictureRows_(pictureRows) {
  const auto at = [](Placement p) { return static_cast<std::size_t>(p); };
  const int rows = pictureRows;
  if (!shape.Reshapes()) {
    for (const Placement p : {Placement::Fit, Placement::Fill, Placement::Center})
      logos_[at(p)] = PlaceLogo(grey, p, rows);
    return;
  }
  const GreyImage whole = ReshapedFor(grey, shape, std::nullopt, rows);
  logos_[at(Placement::Fit)] = PlaceLogo(whole, Placement::Fit, rows);
  logos_[at(Placement::Fill)] = PlaceLogo(whole, Placement::Fill, rows);
  logos_[at(Placement::Center)] =
      PlaceLogo(ReshapedFor(grey, shape, Placement::Center, rows), Placement::Center, rows);
}

const GreyLogo& PlacedLogos::operator[](Placement placement) const {
  return logos_[static_cast<std::size_t>(placement)];
}

CaptionLayout LayOutCaption(const Caption& caption) {
  CaptionLayout layout;
  const std::vector<std::string> lines = TextLines(caption.text);
  if (lines.empty()) return layout;  // a blank caption is none
  if (lines.size() > kCaptionMaxLines) throw TextLogoError(TextProblem::TooManyLines);
  if (!caption.font) throw std::invalid_argument("LayOutCaption: a caption without a font");
  TextLogoOptions options;
  if (caption.size) options.sizes = {caption.size};
  options.bold = caption.bold;
  const TextBlock block =
      RenderTextBlock(*caption.font, caption.text, options, kCaptionBoxWidth, kCaptionBoxHeight);
  const int top = kLogoSide - kCaptionGap - block.height;
  for (int y = 0; y < block.height; ++y) {
    for (int x = 0; x < block.width; ++x) {
      if (block.dots[static_cast<std::size_t>(y * block.width + x)])
        SetDot(layout.dots, kCaptionGap + x, top + y);
    }
  }
  layout.pictureRows = top - kCaptionGap;
  layout.sizes = block.sizes;
  return layout;
}

CaptionLayout LayOutCaption(const std::optional<Caption>& caption) {
  return caption ? LayOutCaption(*caption) : CaptionLayout{};
}

LogoSlotImage FinishLogo(const GreyLogo& placed, const ConversionOptions& options,
                         const CaptionLayout& layout) {
  for (const TouchedDot& dot : options.touched) {
    if (dot.x < 0 || dot.x >= kLogoSide || dot.y < 0 || dot.y >= kLogoSide)
      throw std::invalid_argument("FinishLogo: a touched dot outside the logo");
  }
  LogoSlotImage dots = TwoLevels(placed, options, layout.pictureRows);
  for (std::size_t i = 0; i < dots.size(); ++i) dots[i] |= layout.dots[i];
  for (const TouchedDot& dot : options.touched) {
    const auto at = static_cast<std::size_t>(dot.y * kLogoSide + dot.x) / 8;
    const auto bit = static_cast<std::uint8_t>(0x80 >> (dot.x % 8));
    dots[at] = static_cast<std::uint8_t>(dot.black ? dots[at] | bit : dots[at] & ~bit);
  }
  return dots;
}

LogoSlotImage ConvertPicture(std::span<const std::uint8_t> encoded,
                             const ConversionOptions& options, PictureDecoder& decoder) {
  const CaptionLayout layout = LayOutCaption(options.caption);
  PlacingSink sink(options.placement, UprightShape(encoded, options.shape), layout.pictureRows);
  decoder.DecodeInto(encoded, sink);
  return FinishLogo(std::move(sink).Logo(), options, layout);
}

ConverterDecoding DecodeForConverter(std::span<const std::uint8_t> encoded, Placement first,
                                     int viewSide, PictureDecoder& decoder) {
  return DecodeForConverter(encoded, first, PictureShape{}, kLogoSide, viewSide, decoder);
}

ConverterDecoding DecodeForConverter(std::span<const std::uint8_t> encoded, Placement first,
                                     const PictureShape& shape, int viewSide,
                                     PictureDecoder& decoder) {
  return DecodeForConverter(encoded, first, shape, kLogoSide, viewSide, decoder);
}

ConverterDecoding DecodeForConverter(std::span<const std::uint8_t> encoded, Placement first,
                                     const PictureShape& shape, int pictureRows, int viewSide,
                                     PictureDecoder& decoder) {
  ConverterSink sink(first, UprightShape(encoded, shape), viewSide);
  decoder.DecodeInto(encoded, sink);
  ConverterDecoding decoded;
  decoded.shape = shape;
  decoded.pictureRows = pictureRows;
  decoded.upright = UprightShape(encoded, PictureShape{});
  std::move(sink).GiveTo(decoded);
  return decoded;
}

void ReshapeDecoding(ConverterDecoding& decoded, const PictureShape& shape) {
  ReshapeDecoding(decoded, shape, decoded.pictureRows);
}

void ReshapeDecoding(ConverterDecoding& decoded, const PictureShape& shape, int pictureRows) {
  // The pixels decoded do not depend on the area (PlacingShrink).
  decoded.pictureRows = pictureRows;
  const PictureShape whole = AfterUpright(decoded.upright, shape);
  for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
    const std::shared_ptr<const GreyImage>& grey = decoded.pixels[i];
    const bool done = std::any_of(decoded.pixels.begin(), decoded.pixels.begin() + i,
                                  [&](const auto& earlier) { return earlier == grey; });
    if (grey && !done) PlaceFrom(decoded, grey, whole);
  }
  decoded.shape = shape;
}

void DecodeMissingPlacements(std::span<const std::uint8_t> encoded, ConverterDecoding& decoded,
                             PictureDecoder& decoder) {
  for (std::size_t i = 0; i < decoded.placed.size(); ++i) {
    if (decoded.placed[i]) continue;
    ConverterSink sink(static_cast<Placement>(i), UprightShape(encoded, decoded.shape), 0);
    decoder.DecodeInto(encoded, sink);
    std::move(sink).GiveTo(decoded);
  }
}

}  // namespace emblemix
