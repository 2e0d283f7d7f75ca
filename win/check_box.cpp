#include "win/check_box.h"

#include <algorithm>

#include "core/layout.h"
#include "core/texts.h"

namespace win {

void CheckBox::Create(Form& form, const Bounds& bounds, const std::wstring& text) {
  CreateWindowIn(form, L"BUTTON", text::kCheckBox, WS_TABSTOP | BS_AUTOCHECKBOX, 0, bounds, text);
}

SIZE CheckBox::NeededSize(HDC dc, const std::wstring& text, int dpi) const {
  // The box is drawn at the size of a menu check mark: 13 pixels at 96 dpi, scaled with the dpi.
  const int box = std::max(GetSystemMetrics(SM_CXMENUCHECK), layout::Scale(13, dpi));
  const SIZE extent = TextExtent(dc, text);
  return {box + AverageCharWidth(dc) + extent.cx, std::max<LONG>(box, extent.cy)};
}

bool CheckBox::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) {
  if (checked == Checked()) return;
  SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  RunOnClick();
}

void CheckBox::Notify(Form&, WORD code) {
  if (code == BN_CLICKED) RunOnClick();  // the box has already toggled itself
}

}  // namespace win
