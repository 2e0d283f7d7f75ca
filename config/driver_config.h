#pragma once
// Loading and committing the driver configuration file beside the running executable.

#include <optional>
#include <string>

#include "config/driver_address.h"
#include "config/line_list.h"

// Folder of the running executable's full path + "ZVS7DRV.CFG", derived afresh on every call.
std::wstring ConfigFilePath();

// What the dialog keeps between load and commit.
struct DriverConfigState {
  bool loaded = false;               // `lines` holds the configuration file's own lines
  std::optional<int> address_index;  // where the address line is, when there is one
};

// `path` is ConfigFilePath() in the program (tests pass their own).
// Loads the configuration file into `lines` and finds the address line. Returns the address value to show
// (nullopt when there is no address line). Raises the open error; `state.loaded` stays false then.
std::optional<std::string> LoadDriverConfig(LineList& lines, DriverConfigState& state, const std::wstring& path);

// Writes "IPAddress=" + address into the configuration file. When the file's lines are not at hand
// (state.loaded false) they are read again first; if that fails the open error is raised, nothing written.
void CommitDriverAddress(LineList& lines, DriverConfigState& state, const std::string& address,
                         const std::wstring& path);
