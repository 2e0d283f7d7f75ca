#pragma once
// The program's one error type: every failure carries the German message shown to the user.

#include <stdexcept>

#include "core/texts.h"
#include "core/user_error.h"

// Message is UTF-8; the error box turns it into UTF-16, so umlauts show whatever the ANSI code page.
class ConfigError : public UserError {
 public:
  using UserError::UserError;
};
