#pragma once
// Loading and committing the driver configuration file beside the running executable.

#include <optional>
#include <string>

#include "core/driver_address.h"
#include "core/file_api.h"
#include "core/line_list.h"
#include "core/safe_save.h"

// Folder of the running executable's full path + "ZVS7DRV.CFG", derived afresh on every call.
std::wstring ConfigFilePath();

// The configuration file as the program holds it from load to commit: one value, owned by the dialog (or by a
// command-line run, or a test) and passed whole, so a new piece of state is added here and nowhere else.
struct DriverConfig {
  // The file's lines once loaded; a commit replaces the address line in them and saves them.
  LineList lines;
  // `lines` holds the configuration file's own lines; when not (its load failed), a commit reads it again first.
  bool loaded = false;
  // The index in `lines` of the address line, valid when `has_address_line`. A line that a commit appended is
  // the address line from then on.
  int address_line_index = 0;
  bool has_address_line = false;
};

// `path` is ConfigFilePath() in the program (tests pass their own); `files` makes the file calls.
// Loads the configuration file into `config` and finds the address line. Returns the address value to show
// (nullopt when there is no address line). Raises the open error; `config.loaded` stays false then.
std::optional<std::string> LoadDriverConfig(DriverConfig& config, const std::wstring& path, FileApi& files);

// Writes "IPAddress=" + address into the configuration file. When the file's lines are not at hand
// (config.loaded false) they are read again first; if that fails the open error is raised, nothing written.
// An address with a control character is refused first (CheckAddress), nothing read or written.
// `rules` say how the file is saved (SaveRules: an unchanged file left alone, the privileged run's refusals).
void CommitDriverAddress(DriverConfig& config, const std::string& address, const std::wstring& path, FileApi& files,
                         const SaveRules& rules = {});
