#include "dialog/commit.h"

#include "config/model_patch.h"

bool SaveFileSteps(CommitPlace& place, const FileSteps& steps, const RefusedStepsHandler& on_refused) {
  if (steps.address) {
    try {
      CommitDriverAddress(place.lines, place.config, *steps.address, place.config_path, place.files);
    } catch (const AccessDeniedError& refusal) {
      if (!on_refused) throw;
      return on_refused(steps, refusal);
    }
  }
  if (steps.model_flag) {
    try {
      PatchModelFiles(place.start_directory, *steps.model_flag, place.files);
    } catch (const AccessDeniedError& refusal) {
      if (!on_refused) throw;
      return on_refused(FileSteps{std::nullopt, steps.model_flag}, refusal);
    }
  }
  return true;
}
