#include "config/driver_config.h"

#include <windows.h>

#include "config/line_file.h"
#include "win/module_path.h"

namespace {
// Fills `config` from the file and remembers where its address line is. Raises the open error.
std::optional<AddressLine> ReadConfig(DriverConfig& config, const std::wstring& path, FileApi& files) {
  config.loaded = false;
  config.has_address_line = false;
  config.address_line_index = 0;
  LoadLines(config.lines, path, files);
  config.loaded = true;
  std::optional<AddressLine> found = FindAddressLine(config.lines);
  if (found) {
    config.has_address_line = true;
    config.address_line_index = found->index;
  }
  return found;
}
}  // namespace

std::wstring ConfigFilePath() { return ConfigFilePathFor(ModulePath(nullptr)); }

std::optional<std::string> LoadDriverConfig(DriverConfig& config, const std::wstring& path, FileApi& files) {
  std::optional<AddressLine> found = ReadConfig(config, path, files);
  if (!found) return std::nullopt;
  return std::move(found->value);
}

void CommitDriverAddress(DriverConfig& config, const std::string& address, const std::wstring& path, FileApi& files,
                         const SaveRules& rules) {
  // Whoever typed or passed it, an address never breaks its line apart.
  CheckAddress(address);
  // The file is only ever written from its own lines: fetch them again when they are not at hand.
  if (!config.loaded) ReadConfig(config, path, files);
  PutAddressLine(config.lines, config.has_address_line ? std::optional<int>(config.address_line_index) : std::nullopt,
                 address);
  // An appended line is the address line from now on, so a second commit replaces it instead of adding one.
  if (!config.has_address_line) {
    config.has_address_line = true;
    config.address_line_index = config.lines.Count() - 1;
  }
  SaveLines(config.lines, path, files, rules);
}
