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
#endif
#include "engine/stb.h"
