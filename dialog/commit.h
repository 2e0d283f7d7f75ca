#pragma once
// What OK writes, in its order, for the dialog and the command line alike: the configuration file, then the
// model files when the flag changed (the file steps, here), then the registry value (the caller's last step).

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "config/driver_config.h"
#include "core/error.h"
#include "core/file_api.h"

// Where OK writes: the configuration file as held in memory, the file calls the steps are to make, the
// configuration file's path and the start folder, whose parent is the model folder. The paths are set by name.
struct CommitPlace {
  CommitPlace(DriverConfig& held_config, FileApi& file_api) : config(held_config), files(file_api) {}

  DriverConfig& config;
  FileApi& files;
  std::wstring config_path;
  std::wstring start_directory;
  // How each file is saved: the dialog's OK keeps the defaults, a script's run leaves unchanged files alone.
  SaveRules save_rules;
};

// The file steps still to do: the address (code page text) into the configuration file, the flag into every
// model file. Built by name, so that no step can take another's value:
//   FileSteps().WithAddress(text).WithModelFlag(true)
class FileSteps {
 public:
  FileSteps& WithAddress(std::string address) {
    address_ = std::move(address);
    return *this;
  }
  FileSteps& WithModelFlag(bool flag) {
    model_flag_ = flag;
    return *this;
  }

  const std::optional<std::string>& Address() const { return address_; }
  const std::optional<bool>& ModelFlag() const { return model_flag_; }

  // The steps from the model files on: what is left once the configuration file is written.
  FileSteps AfterAddress() const {
    FileSteps rest;
    rest.model_flag_ = model_flag_;
    return rest;
  }

 private:
  std::optional<std::string> address_;
  std::optional<bool> model_flag_;
};

// Told when a file step is refused for want of rights, with that step and the ones after it. Returns true
// when it has done them, false when they stay undone and the user has been told why; or raises.
using RefusedStepsHandler = std::function<bool(const FileSteps& rest, const AccessDeniedError& refusal)>;

// The file steps, in order; the first error ends them and what was saved before stays saved. A refusal for
// want of rights goes to `on_refused` when there is one, else it is raised like any error. Returns whether
// every step is done.
bool SaveFileSteps(CommitPlace& place, const FileSteps& steps, const RefusedStepsHandler& on_refused = nullptr);
