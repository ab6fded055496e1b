// The implementation of Debian's stb_image_write for emblemix-make-demo,
// compiled once and without the project's warnings (third-party code).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
