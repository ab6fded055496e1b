// Drawing a logo's dots (emblemix::LogoSlotImage) with plain GDI: the one
// 1-bit bitmap header that the preview pane and the converter share, and
// the DIB headers they are made from.
#pragma once

#include <windows.h>

#include "engine/logo_picture.h"

// The header of an uncompressed top-down DIB of width x height pixels,
// `bits` bits each.
BITMAPINFOHEADER TopDownDibHeader(int width, int height, WORD bits);

// Draws `dots` into the width x height rectangle at (x, y): each dot as a
// block of pixels when the rectangle is a whole multiple of 128 x 128,
// otherwise averaged (a thumbnail).
void DrawLogoDots(HDC dc, const emblemix::LogoSlotImage& dots, int x, int y, int width, int height);
