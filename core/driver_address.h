#pragma once
// The PLC address line "IPAddress=..." of the driver's configuration file (no Windows calls here).

#include <optional>
#include <string>
#include <string_view>

#include "core/line_list.h"

struct AddressLine {
  int index = 0;      // index of the last line containing "IPAddress"
  std::string value;  // that line after its first "=", untrimmed; the whole line when it has none
};

// Last line that contains "IPAddress" (case-sensitive, anywhere in the line), if any.
std::optional<AddressLine> FindAddressLine(const LineList& lines);

// "IPAddress=" plus the address exactly as typed.
std::string MakeAddressLine(const std::string& address);

// Replaces line `index` with the address line, or appends it as a new last line when the file has none.
void PutAddressLine(LineList& lines, std::optional<int> index, const std::string& address);

// The first control character (U+0000 to U+001F, U+007F) of an address, which would break its line apart or
// end it early; nullopt when it has none. Blanks are no control characters: they stay as typed.
std::optional<char32_t> FirstControlCharacter(std::wstring_view address);
std::optional<char32_t> FirstControlCharacter(std::string_view code_page_address);

// Raises "Die IP-Adresse darf keinen Zeilenumbruch enthalten" (or names the tab or the control character's
// code) for an address with a control character; nothing is written then.
void CheckAddress(std::string_view code_page_address);

// The configuration file beside the executable: the folder of exe_path (with its separator) + "ZVS7DRV.CFG".
std::wstring ConfigFilePathFor(const std::wstring& exe_path);
