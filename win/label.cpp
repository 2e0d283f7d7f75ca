#include "win/label.h"

#include "core/texts.h"

namespace win {

// As the class library's label: sized to its text.
void Label::Create(Form& form, const Bounds& bounds, const std::wstring& text) {
  CreateWindowIn(form, L"STATIC", text::kLabel, SS_LEFT, 0, bounds, text);
}

SIZE Label::NeededSize(HDC dc, const std::wstring& text, int) const { return TextExtent(dc, text); }

}  // namespace win
