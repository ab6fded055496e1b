// The stages of the logo converter.
#include "engine/logo_conversion.h"

#include <algorithm>
#include <cmath>

#include "engine/stb.h"

namespace emblemix {

namespace {

// Averages k x k blocks of a width x height region (stride bytes a row);
// the blocks at the right and bottom edges average what they hold.
std::vector<std::uint8_t> ReduceByBlocks(const std::uint8_t* region, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t stride,
                                         std::uint32_t k, std::uint32_t& outWidth,
                                         std::uint32_t& outHeight) {
  outWidth = (width + k - 1) / k;
  outHeight = (height + k - 1) / k;
  std::vector<std::uint32_t> sums(outWidth);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight);
  for (std::uint32_t by = 0; by < outHeight; ++by) {
    std::fill(sums.begin(), sums.end(), 0u);
    const std::uint32_t rows = std::min(k, height - by * k);
    for (std::uint32_t y = by * k; y < by * k + rows; ++y) {
      const std::uint8_t* row = region + static_cast<std::size_t>(y) * stride;
      for (std::uint32_t x = 0; x < width; ++x) sums[x / k] += row[x];
    }
    for (std::uint32_t bx = 0; bx < outWidth; ++bx) {
      const std::uint32_t count = rows * std::min(k, width - bx * k);
      out[static_cast<std::size_t>(by) * outWidth + bx] =
          static_cast<std::uint8_t>((sums[bx] + count / 2) / count);
    }
  }
  return out;
}

// Resamples a width x height region of grey (stride bytes a row) to
// outWidth x outHeight, averaging areas when shrinking. A picture many times
// larger than the result is first averaged in whole blocks (the same areas,
// far fewer samples for the resampler), leaving it at least twice the result.
std::vector<std::uint8_t> Resample(const std::uint8_t* region, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t stride, int outWidth,
                                   int outHeight) {
  const std::uint32_t k = std::min(width / (2 * static_cast<std::uint32_t>(outWidth)),
                                   height / (2 * static_cast<std::uint32_t>(outHeight)));
  std::vector<std::uint8_t> reduced;
  if (k >= 2) {
    reduced = ReduceByBlocks(region, width, height, stride, k, width, height);
    region = reduced.data();
    stride = width;
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight);
  stbir_resize_uint8_generic(region, static_cast<int>(width), static_cast<int>(height),
                             static_cast<int>(stride), out.data(), outWidth, outHeight, outWidth, 1,
                             STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                             STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

// Copies a w x h block (stride `stride`) into the logo at (x, y), clipped.
void Paste(GreyLogo& logo, const std::uint8_t* block, int w, int h, std::size_t stride, int x,
           int y) {
  for (int row = 0; row < h; ++row) {
    const int ly = y + row;
    if (ly < 0 || ly >= LOGO_SIDE) continue;
    for (int col = 0; col < w; ++col) {
      const int lx = x + col;
      if (lx < 0 || lx >= LOGO_SIDE) continue;
      logo[static_cast<std::size_t>(ly * LOGO_SIDE + lx)] =
          block[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(col)];
    }
  }
}

void SetDot(LogoSlotImage& dots, int x, int y) {
  dots[static_cast<std::size_t>(y * LOGO_SIDE + x) / 8] |=
      static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// Error diffusion with the given neighbours (dx, dy, weight) and divisor.
template <std::size_t N>
LogoSlotImage Diffuse(const GreyLogo& logo, const std::array<std::array<int, 3>, N>& spread,
                      int divisor) {
  std::vector<int> level(logo.begin(), logo.end());
  LogoSlotImage dots{};
  for (int y = 0; y < LOGO_SIDE; ++y) {
    for (int x = 0; x < LOGO_SIDE; ++x) {
      const int old = level[static_cast<std::size_t>(y * LOGO_SIDE + x)];
      const bool black = old < 128;
      if (black) SetDot(dots, x, y);
      const int error = old - (black ? 0 : 255);
      for (const auto& [dx, dy, weight] : spread) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= LOGO_SIDE || ny >= LOGO_SIDE) continue;
        level[static_cast<std::size_t>(ny * LOGO_SIDE + nx)] += error * weight / divisor;
      }
    }
  }
  return dots;
}

}  // namespace

GreyImage ToGrey(RgbaImage&& picture) {
  GreyImage grey;
  grey.width = picture.width;
  grey.height = picture.height;
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  // In place: grey level i goes where RGBA pixel i started, never ahead of
  // what is still to be read.
  std::uint8_t* p = picture.pixels.data();
  const std::size_t channels = picture.channels == 3 ? 3 : 4;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* rgba = p + channels * i;
    const double y = 0.299 * rgba[0] + 0.587 * rgba[1] + 0.114 * rgba[2];
    const double alpha = channels == 4 ? rgba[3] / 255.0 : 1.0;
    p[i] = static_cast<std::uint8_t>(std::lround(y * alpha + 255.0 * (1.0 - alpha)));
  }
  // Given back before the copy: the grey levels never sit beside the
  // whole RGBA picture twice.
  picture.pixels.Shrink(count);
  grey.levels.assign(picture.pixels.data(), picture.pixels.data() + count);
  picture.pixels = PixelBuffer();
  return grey;
}

GreyLogo PlaceLogo(const GreyImage& grey, Placement placement) {
  GreyLogo logo;
  logo.fill(255);
  const std::uint32_t w = grey.width, h = grey.height;
  if (w == 0 || h == 0) return logo;
  const std::uint8_t* data = grey.levels.data();
  if (w == LOGO_SIDE && h == LOGO_SIDE && placement != Placement::Center) {
    std::copy(grey.levels.begin(), grey.levels.end(), logo.begin());  // no resampling
    return logo;
  }
  switch (placement) {
    case Placement::Fit: {
      const double scale = std::min(double(LOGO_SIDE) / w, double(LOGO_SIDE) / h);
      const int outW = std::clamp(static_cast<int>(std::lround(w * scale)), 1, LOGO_SIDE);
      const int outH = std::clamp(static_cast<int>(std::lround(h * scale)), 1, LOGO_SIDE);
      const auto out = Resample(data, w, h, w, outW, outH);
      Paste(logo, out.data(), outW, outH, static_cast<std::size_t>(outW), (LOGO_SIDE - outW) / 2,
            (LOGO_SIDE - outH) / 2);
      break;
    }
    case Placement::Fill: {
      // The centred square of the picture, scaled to the logo.
      const std::uint32_t side = std::min(w, h);
      const std::uint8_t* square =
          data + static_cast<std::size_t>((h - side) / 2) * w + (w - side) / 2;
      const auto out = Resample(square, side, side, w, LOGO_SIDE, LOGO_SIDE);
      std::copy(out.begin(), out.end(), logo.begin());
      break;
    }
    case Placement::Center:
      Paste(logo, data, static_cast<int>(w), static_cast<int>(h), w,
            (LOGO_SIDE - static_cast<int>(w)) / 2, (LOGO_SIDE - static_cast<int>(h)) / 2);
      break;
  }
  return logo;
}

int OtsuThreshold(const GreyLogo& logo) {
  std::array<double, 256> histogram{};
  for (std::uint8_t level : logo) histogram[level] += 1;
  const double total = static_cast<double>(logo.size());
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

LogoSlotImage TwoLevels(const GreyLogo& logo, const ConversionOptions& options) {
  LogoSlotImage dots{};
  switch (options.method) {
    case TwoLevelMethod::Threshold: {
      const int t =
          options.threshold ? std::clamp(*options.threshold, 0, 255) : OtsuThreshold(logo);
      for (int y = 0; y < LOGO_SIDE; ++y) {
        for (int x = 0; x < LOGO_SIDE; ++x) {
          if (logo[static_cast<std::size_t>(y * LOGO_SIDE + x)] < t) SetDot(dots, x, y);
        }
      }
      break;
    }
    case TwoLevelMethod::FloydSteinberg:
      dots = Diffuse<4>(logo, {{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}}, 16);
      break;
    case TwoLevelMethod::Atkinson:
      dots = Diffuse<6>(logo, {{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}},
                        8);
      break;
  }
  if (options.invert) {
    for (auto& byte : dots) byte = static_cast<std::uint8_t>(~byte);
  }
  return dots;
}

LogoSlotImage ConvertPicture(std::span<const std::uint8_t> encoded,
                             const ConversionOptions& options, PictureDecoder& decoder) {
  return TwoLevels(PlaceLogo(ToGrey(decoder.Decode(encoded)), options.placement), options);
}

}  // namespace emblemix
