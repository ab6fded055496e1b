// Drawing a logo's dots (emblemix::LogoSlotImage) with plain GDI: the one
// 1-bit bitmap header that the preview pane and the converter share.
#pragma once

#include <windows.h>

#include "engine/logo_picture.h"

// Draws `dots` into the width x height rectangle at (x, y): each dot as a
// block of pixels when the rectangle is a whole multiple of 128 x 128,
// otherwise averaged (a thumbnail).
void DrawLogoDots(HDC dc, const emblemix::LogoSlotImage& dots, int x, int y, int width, int height);
