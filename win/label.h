#pragma once
// Static text, as wide and high as its text.

#include <string>

#include "win/control.h"

namespace win {

class Label : public Control {
 public:
  void Create(Form& form, const Bounds& bounds, const std::wstring& text);

 private:
  SIZE NeededSize(HDC dc, const std::wstring& text, int dpi) const override;
};

}  // namespace win
