#pragma once
// The program's one error type, UserError: its message is written for the user, in German (UTF-8), and the
// top-level error handler shows it as it is. No Windows calls here, so the portable code raises it too.
// A kind derives from it only where a caller must tell it apart from the others.

#include <stdexcept>
#include <string>
#include <utility>

#include "core/texts.h"

// The error box turns the UTF-8 message into UTF-16, so umlauts show whatever the ANSI code page.
class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A save this user has no right to make (access denied that outlasted the brief-lock retries), as opposed to a
// refusal the program owes (read-only, hidden or system targets). Told apart because saving with administrator
// rights can help here and nowhere else. Same message as any "kann nicht erstellt werden"; `Path` is the file
// as the message names it (UTF-8).
class AccessDeniedError : public UserError {
 public:
  AccessDeniedError(const std::string& message, std::string path) : UserError(message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
