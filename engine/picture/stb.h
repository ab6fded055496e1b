// The parts of stb (Debian's libstb-dev) that the engine uses, declared
// once; engine/stb.cc holds their implementations.
#pragma once

#include <cstddef>

namespace emblemix {

// The most bytes stb_image may grow one of its buffers to, on this thread
// (no limit unless set); StbGrowthLimited sets it for as long as it lives.
std::size_t StbGrowthLimit();

class StbGrowthLimited {
 public:
  explicit StbGrowthLimited(std::size_t limit);
  ~StbGrowthLimited();
  StbGrowthLimited(const StbGrowthLimited&) = delete;
  StbGrowthLimited& operator=(const StbGrowthLimited&) = delete;

 private:
  std::size_t outer_;
};

}  // namespace emblemix

#include <stb_image_resize.h>
#ifndef _WIN32
#include <stb_image.h>
#endif
