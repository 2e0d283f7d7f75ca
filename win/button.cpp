#include "win/button.h"

#include "core/texts.h"

#include "win/form.h"

namespace win {

void Button::Create(Form& form, const Bounds& bounds, const std::wstring& text) {
  // BS_NOTIFY: the form learns of focus changes to move the default look.
  CreateWindowIn(form, L"BUTTON", text::kButton, WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, bounds, text);
}

SIZE Button::NeededSize(HDC dc, const std::wstring& text, int) const {
  const SIZE extent = TextExtent(dc, text);
  const int margin = AverageCharWidth(dc);
  return {extent.cx + 2 * margin, extent.cy + margin};
}

void Button::Notify(Form& form, WORD code) {
  switch (code) {
    case BN_CLICKED:
      Click();
      break;
    case BN_SETFOCUS:
    case BN_KILLFOCUS:
      PostMessageW(form.Handle(), Form::kUpdateDefaultButton, 0, 0);
      break;
  }
}

}  // namespace win
