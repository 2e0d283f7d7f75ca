#pragma once
// The font a form draws its controls in.

#include <string>

#include "win/handle.h"

namespace win {

// The installed face to use for `wanted`: itself, else "Microsoft Sans Serif", "Tahoma", or the face of the
// default GUI font.
std::wstring InstalledFontFace(const std::wstring& wanted);

// The font of a form: the installed face for `face`, `height_at_96_dpi` (negative: character height) scaled
// to `dpi`, normal weight, default character set.
FontHandle CreateFormFont(const std::wstring& face, int height_at_96_dpi, int dpi);

}  // namespace win
