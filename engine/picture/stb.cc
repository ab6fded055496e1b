// The implementations of the stb headers the engine uses, compiled once and
// without the project's warnings (third-party code).
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#ifndef _WIN32
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
// stb_image 2.27 reads memory it has not set from some damaged files (a JPEG
// without its quantization table): allocated zeroed, such a file decodes
// the same every time. Large blocks come zeroed from the system anyway.
#include <cstdlib>
#define STBI_MALLOC(size) std::calloc(1, size)
// stb_image grows a buffer only for a PNG: its compressed data, and the
// data inflated, which a bomb would grow without end: growth stops at
// StbGrowthLimit() (a failed allocation refuses the picture).
#define STBI_REALLOC_SIZED(pointer, old_size, size) \
  ((size) > emblemix::StbGrowthLimit() ? nullptr : std::realloc(pointer, size))
#define STBI_FREE(pointer) std::free(pointer)
#if defined(__wasm_simd128__) && defined(__SSE2__)
// In WebAssembly with its SIMD (Emscripten's -msimd128 -msse2), stb_image
// takes its SSE2 paths as on x86-64, whose results are those of its plain C.
#define STBI__X64_TARGET
#endif
#endif
#include "engine/picture/stb.h"

namespace emblemix {
namespace {
thread_local std::size_t growthLimit = static_cast<std::size_t>(-1);
}  // namespace

std::size_t StbGrowthLimit() { return growthLimit; }

StbGrowthLimited::StbGrowthLimited(std::size_t limit) : outer_(growthLimit) { growthLimit = limit; }

StbGrowthLimited::~StbGrowthLimited() { growthLimit = outer_; }

}  // namespace emblemix
