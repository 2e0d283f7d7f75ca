#pragma once
// A one-line text field.

#include "win/control.h"

namespace win {

class Edit : public Control {
 public:
  void Create(Form& form, const Bounds& bounds);
};

}  // namespace win
