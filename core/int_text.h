#pragma once
// Integer conversion of a text: leading blanks, then a signed decimal within 32 bits, or "$", "x", "X",
// "0x", "0X" and up to 32 bits of hex read as signed. Nothing may follow.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

std::optional<std::int32_t> ParseInteger(std::string_view text);

// "'%s' ist kein gültiger Integerwert", naming the text read as Latin-1. Told apart from other user errors
// because Text() keeps its bytes, so the program can name it in the system's code page instead.
class NotAnIntegerError : public UserError {
 public:
  explicit NotAnIntegerError(std::string text);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Strict form: raises "'%s' ist kein gültiger Integerwert" for anything else.
std::int32_t StrToInt(std::string_view text);

// Lenient form: the caller's default for anything else.
std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value);
