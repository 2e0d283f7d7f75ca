#include "config/driver_config.h"

#include <windows.h>

#include "config/line_file.h"

namespace {
// The running executable's full path; the buffer grows until the path fits, so long paths come whole.
std::wstring ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return std::wstring();
    if (length < size) {
      buffer.resize(length);
      return buffer;
    }
    // Truncated: the length equals the buffer size.
    buffer.resize(buffer.size() * 2);
  }
}

// Fills `lines` from the file and remembers where its address line is. Raises the open error.
std::optional<AddressLine> ReadConfig(LineList& lines, DriverConfigState state, const std::wstring& path) {
  state.loaded = false;
  state.has_address_line = false;
  state.address_line_index = 0;
  LoadLines(lines, path);
  state.loaded = true;
  std::optional<AddressLine> found = FindAddressLine(lines);
  if (found) {
    state.has_address_line = true;
    state.address_line_index = found->index;
  }
  return found;
}
}  // namespace

std::wstring ConfigFilePath() { return ConfigFilePathFor(ExecutablePath()); }

std::optional<std::string> LoadDriverConfig(LineList& lines, DriverConfigState state, const std::wstring& path) {
  std::optional<AddressLine> found = ReadConfig(lines, state, path);
  if (!found) return std::nullopt;
  return std::move(found->value);
}

void CommitDriverAddress(LineList& lines, DriverConfigState state, const std::string& address,
                         const std::wstring& path) {
  // The file is only ever written from its own lines: fetch them again when they are not at hand.
  if (!state.loaded) ReadConfig(lines, state, path);
  PutAddressLine(lines, state.has_address_line ? std::optional<int>(state.address_line_index) : std::nullopt, address);
  // An appended line is the address line from now on, so a second commit replaces it instead of adding one.
  if (!state.has_address_line) {
    state.has_address_line = true;
    state.address_line_index = lines.Count() - 1;
  }
  SaveLines(lines, path);
}
