#pragma once
// The message of the UserError an action raises, so a test can compare it with the exact German text.

#include <functional>
#include <string>

#include "core/error.h"

namespace testing_support {

inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const UserError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace testing_support
