#pragma once
// The program's one error type: every failure carries the German message shown to the user.

#include <stdexcept>
#include <string>
#include <utility>

#include "core/texts.h"
#include "core/user_error.h"

// Message is UTF-8; the error box turns it into UTF-16, so umlauts show whatever the ANSI code page.
class ConfigError : public UserError {
 public:
  using UserError::UserError;
};

// A save this user has no right to make (access denied that outlasted the brief-lock retries), as opposed to a
// refusal the program owes (read-only, hidden or system targets): saving with administrator rights can help.
// Same message as any "kann nicht erstellt werden"; `Path` is the file as the message names it (UTF-8).
class AccessDeniedError : public ConfigError {
 public:
  AccessDeniedError(const std::string& message, std::string path) : ConfigError(message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
