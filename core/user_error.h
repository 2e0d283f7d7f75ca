#pragma once
// An error whose message is written for the user, in German (UTF-8): the one kind of exception whose text
// the top-level error handler shows as it is. No Windows calls here, so the portable code can raise it too.

#include <stdexcept>

class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
