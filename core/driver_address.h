#pragma once
// The PLC address line "IPAddress=..." of the driver's configuration file (no Windows calls here).

#include <optional>
#include <string>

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

// The configuration file beside the executable: the folder of exe_path (with its separator) + "ZVS7DRV.CFG".
std::wstring ConfigFilePathFor(const std::wstring& exe_path);
