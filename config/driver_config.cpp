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
std::optional<AddressLine> ReadConfig(LineList& lines, DriverConfigState& state, const std::wstring& path) {
  state.loaded = false;
  state.address_index.reset();
  LoadLines(lines, path);
  state.loaded = true;
  std::optional<AddressLine> found = FindAddressLine(lines);
  if (found) state.address_index = found->index;
  return found;
}
}  // namespace

std::wstring ConfigFilePath() { return ConfigFilePathFor(ExecutablePath()); }

std::optional<std::string> LoadDriverConfig(LineList& lines, DriverConfigState& state, const std::wstring& path) {
  std::optional<AddressLine> found = ReadConfig(lines, state, path);
  if (!found) return std::nullopt;
  return std::move(found->value);
}

void CommitDriverAddress(LineList& lines, DriverConfigState& state, const std::string& address,
                         const std::wstring& path) {
  // The file is only ever written from its own lines: fetch them again when they are not at hand.
  if (!state.loaded) ReadConfig(lines, state, path);
  PutAddressLine(lines, state.address_index, address);
  // An appended line is the address line from now on, so a second commit replaces it instead of adding one.
  if (!state.address_index) state.address_index = lines.Count() - 1;
  SaveLines(lines, path);
}
