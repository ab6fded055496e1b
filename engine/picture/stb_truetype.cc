// The implementation of stb_truetype (Debian's libstb-dev), compiled once and
// without the project's warnings (third-party code). Like text_logo.cc it is
// built for SSE2 arithmetic on 32-bit x86 (engine/CMakeLists.txt), so that
// its floats round as they do everywhere else.
#define STB_TRUETYPE_IMPLEMENTATION
// stb_truetype asserts on some data it does not handle (a character map of
// format 2, a component placed by matching points, a damaged CFF number):
// a damaged font file must not end the program, and text_logo.cc refuses
// the first two before they are read.
#define STBTT_assert(condition) ((void)0)
#include <stb_truetype.h>
