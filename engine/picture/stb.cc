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
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#if defined(__wasm_simd128__) && defined(__SSE2__)
// In WebAssembly with its SIMD (Emscripten's -msimd128 -msse2), stb_image
// takes its SSE2 paths as on x86-64, whose results are those of its plain C.
#define STBI__X64_TARGET
#endif
#endif
#include "engine/picture/stb.h"
