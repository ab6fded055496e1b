// Draws the demo picture and encodes it as PNG with stb_image_write (its
// implementation is compiled in stb_write.cc).
#include "tools/demo_png.h"

#include <cstdint>
#include <stdexcept>

#include <stb_image_write.h>

namespace emblemix {

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

// `over` painted over `under` (straight alpha).
Rgba Over(Rgba over, Rgba under) {
  const int a = over.a + under.a * (255 - over.a) / 255;
  if (a == 0) return {0, 0, 0, 0};
  const auto mix = [&](int top, int bottom) {
    return static_cast<std::uint8_t>((top * over.a + bottom * under.a * (255 - over.a) / 255) / a);
  };
  return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b),
          static_cast<std::uint8_t>(a)};
}

long Square(long v) { return v * v; }

Rgba PixelAt(int x, int y) {
  Rgba pixel{0, 0, 0, 0};
  // The badge: a rounded rectangle from (40, 30) to (260, 170), corner radius 30.
  const int cx = x < 70 ? 70 : x > 230 ? 230 : x;
  const int cy = y < 60 ? 60 : y > 140 ? 140 : y;
  if (Square(x - cx) + Square(y - cy) <= Square(30)) pixel = {20, 40, 110, 255};
  // The ring in its middle.
  const long d = Square(x - 150) + Square(y - 100);
  if (d <= Square(55) && d >= Square(38)) pixel = Over({255, 255, 255, 255}, pixel);
  // The disc across the badge's lower right edge.
  if (Square(x - 235) + Square(y - 150) <= Square(45)) pixel = Over({250, 140, 20, 160}, pixel);
  return pixel;
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

Bytes MakeDemoPng() {
  Bytes pixels(static_cast<std::size_t>(kDemoPngWidth) * kDemoPngHeight * 4);
  for (int y = 0; y < kDemoPngHeight; ++y) {
    for (int x = 0; x < kDemoPngWidth; ++x) {
      const Rgba p = PixelAt(x, y);
      std::uint8_t* at = &pixels[(static_cast<std::size_t>(y) * kDemoPngWidth + x) * 4];
      at[0] = p.r;
      at[1] = p.g;
      at[2] = p.b;
      at[3] = p.a;
    }
  }
  Bytes png;
  if (!stbi_write_png_to_func(Append, &png, kDemoPngWidth, kDemoPngHeight, 4, pixels.data(),
                              kDemoPngWidth * 4)) {
    throw std::runtime_error("cannot encode the demo PNG");
  }
  return png;
}

}  // namespace emblemix
