#pragma once
// The program's one error type: every failure carries the German message shown to the user.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/user_error.h"

// Message is UTF-8; the error box turns it into UTF-16, so umlauts show whatever the ANSI code page.
class ConfigError : public UserError {
 public:
  using UserError::UserError;
};

// The message texts, with their arguments already in UTF-8.
namespace msg {
std::string CannotOpen(std::string_view path);         // "Datei %s kann nicht geöffnet werden"
std::string CannotCreate(std::string_view path);       // "Datei %s kann nicht erstellt werden"
std::string TooBig(std::string_view path);             // "Datei %s ist zu groß"
std::string StreamWriteError();                        // "Stream-Schreibfehler"
std::string ContainsNul(std::string_view path);        // "Datei %s enthält ein NUL-Byte und wird nicht überschrieben"
std::string ListIndexOutOfBounds(std::int64_t index);  // "Listenindex überschreitet das Maximum (%d)"
std::string NotAnInteger(std::string_view utf8_text);  // "'%s' ist kein gültiger Integerwert"
std::string InvalidDataType(std::string_view name);    // "Ungültiger Datentyp für '%s'"
std::string ReadDataError(std::string_view name);      // "Fehler beim Holen der Daten für '%s'"
std::string WriteDataError(std::string_view name);     // "Fehler beim Setzen der Daten für '%s'"
std::string KeyCreateError(std::string_view key);      // "Erzeugung von Schlüssel %s mißlungen"
std::string InvalidCount(std::string_view name, std::int64_t count);  // "Datei %s enthält einen ungültigen Zähler (%d)"
std::string CannotReadFolder(std::string_view path);                  // "Verzeichnis %s kann nicht gelesen werden"
}  // namespace msg
