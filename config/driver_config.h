#pragma once
// Loading and committing the driver configuration file beside the running executable.

#include <optional>
#include <string>

#include "core/driver_address.h"
#include "core/file_api.h"
#include "core/line_list.h"

// Folder of the running executable's full path + "ZVS7DRV.CFG", derived afresh on every call.
std::wstring ConfigFilePath();

// The dialog's own fields, which load and commit read and write through these references (they keep no
// state of their own). `loaded`: the line list holds the configuration file's own lines. `has_address_line`:
// that file has an address line, at `address_line_index`.
struct DriverConfigState {
  bool& loaded;
  bool& has_address_line;
  int& address_line_index;
};

// `path` is ConfigFilePath() in the program (tests pass their own); `files` makes the file calls.
// Loads the configuration file into `lines` and finds the address line. Returns the address value to show
// (nullopt when there is no address line). Raises the open error; `state.loaded` stays false then.
std::optional<std::string> LoadDriverConfig(LineList& lines, DriverConfigState state, const std::wstring& path,
                                            FileApi& files);

// Writes "IPAddress=" + address into the configuration file. When the file's lines are not at hand
// (state.loaded false) they are read again first; if that fails the open error is raised, nothing written.
// A line appended for want of an address line is the address line from then on.
void CommitDriverAddress(LineList& lines, DriverConfigState state, const std::string& address, const std::wstring& path,
                         FileApi& files);
