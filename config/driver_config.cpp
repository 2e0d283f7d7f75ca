#include "config/driver_config.h"

#include <windows.h>

#include "config/line_file.h"
#include "win/module_path.h"

namespace {
// Fills `lines` from the file and remembers where its address line is. Raises the open error.
std::optional<AddressLine> ReadConfig(LineList& lines, DriverConfigState state, const std::wstring& path,
                                      FileApi& files) {
  state.loaded = false;
  state.has_address_line = false;
  state.address_line_index = 0;
  LoadLines(lines, path, files);
  state.loaded = true;
  std::optional<AddressLine> found = FindAddressLine(lines);
  if (found) {
    state.has_address_line = true;
    state.address_line_index = found->index;
  }
  return found;
}
}  // namespace

std::wstring ConfigFilePath() { return ConfigFilePathFor(ModulePath(nullptr)); }

std::optional<std::string> LoadDriverConfig(LineList& lines, DriverConfigState state, const std::wstring& path,
                                            FileApi& files) {
  std::optional<AddressLine> found = ReadConfig(lines, state, path, files);
  if (!found) return std::nullopt;
  return std::move(found->value);
}

void CommitDriverAddress(LineList& lines, DriverConfigState state, const std::string& address, const std::wstring& path,
                         FileApi& files) {
  // The file is only ever written from its own lines: fetch them again when they are not at hand.
  if (!state.loaded) ReadConfig(lines, state, path, files);
  PutAddressLine(lines, state.has_address_line ? std::optional<int>(state.address_line_index) : std::nullopt, address);
  // An appended line is the address line from now on, so a second commit replaces it instead of adding one.
  if (!state.has_address_line) {
    state.has_address_line = true;
    state.address_line_index = lines.Count() - 1;
  }
  SaveLines(lines, path, files);
}
