#pragma once
// What OK writes, in its order, for the dialog and the command line alike: the configuration file, then the
// model files when the flag changed (the file steps, here), then the registry value (the caller's last step).

#include <functional>
#include <optional>
#include <string>

#include "config/driver_config.h"
#include "core/error.h"
#include "core/file_api.h"
#include "core/line_list.h"

// Where OK writes: the line list and its state of the dialog (or of a command-line run), the configuration
// file, the start folder, whose parent is the model folder, and the file calls the steps are to make.
struct CommitPlace {
  LineList& lines;
  DriverConfigState config;
  std::wstring config_path;
  std::wstring start_directory;
  FileApi& files;
};

// The file steps still to do: the address (code page text) into the configuration file, the flag into every
// model file.
struct FileSteps {
  std::optional<std::string> address;
  std::optional<bool> model_flag;
};

// Told when a file step is refused for want of rights, with that step and the ones after it. Returns true
// when it has done them, false when they stay undone and the user has been told why; or raises.
using RefusedStepsHandler = std::function<bool(const FileSteps& rest, const AccessDeniedError& refusal)>;

// The file steps, in order; the first error ends them and what was saved before stays saved. A refusal for
// want of rights goes to `on_refused` when there is one, else it is raised like any error. Returns whether
// every step is done.
bool SaveFileSteps(CommitPlace& place, const FileSteps& steps, const RefusedStepsHandler& on_refused = nullptr);
