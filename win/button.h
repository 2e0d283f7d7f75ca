#pragma once
// A push button: its text and a margin of one average character on each side.

#include <string>

#include "win/control.h"

namespace win {

class Button : public Control {
 public:
  void Create(Form& form, const Bounds& bounds, const std::wstring& text);
  // What a click does: runs OnClick.
  void Click() { RunOnClick(); }

 private:
  SIZE NeededSize(HDC dc, const std::wstring& text, int dpi) const override;
  void Notify(Form& form, WORD code) override;
};

}  // namespace win
