// The font a logo's text is drawn in until another is chosen, and the
// bytes of a font as the system has them: what the text logo and the
// converter's caption draw with (and what the Windows tests give
// emblemix-cli.exe's --font to compare with them).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The system's sans-serif (Arial), TrueType outlines only.
LOGFONTW DefaultLogoFont();

// The whole file of the font `font` names, as the system has it: the
// collection for a face of a .ttc (whose first face TextFont draws, which
// need not be the face chosen), else the font file; empty when the system
// has no such data for it (a bitmap or vector font).
std::vector<std::uint8_t> FontFileBytes(const LOGFONTW& font);

// The face the system uses for `font` (after its substitutions).
std::wstring FaceNameOf(const LOGFONTW& font);
