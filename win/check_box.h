#pragma once
// A check box: the box, a gap of one average character, and its text.

#include <string>

#include "win/control.h"

namespace win {

class CheckBox : public Control {
 public:
  void Create(Form& form, const Bounds& bounds, const std::wstring& text);
  bool Checked() const;
  // A change of the state runs OnClick, as a click does; setting the same state runs nothing.
  void SetChecked(bool checked);

 private:
  SIZE NeededSize(HDC dc, const std::wstring& text, int dpi) const override;
  void Notify(Form& form, WORD code) override;
};

}  // namespace win
