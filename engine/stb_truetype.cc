// The implementation of stb_truetype (Debian's libstb-dev), compiled once and
// without the project's warnings (third-party code). Like text_logo.cc it is
// built for SSE2 arithmetic on 32-bit x86 (engine/CMakeLists.txt), so that
// its floats round as they do everywhere else.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
