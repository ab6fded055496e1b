// The parts of stb (Debian's libstb-dev) that the engine uses, declared
// once; engine/stb.cc holds their implementations.
#pragma once

#include <stb_image_resize.h>
#ifndef _WIN32
#include <stb_image.h>
#endif
