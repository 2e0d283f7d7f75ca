#include "dialog/commit.h"

#include "config/model_patch.h"

bool SaveFileSteps(CommitPlace& place, const FileSteps& steps, const RefusedStepsHandler& on_refused) {
  if (steps.Address()) {
    try {
      CommitDriverAddress(place.config, *steps.Address(), place.config_path, place.files, place.save_rules);
    } catch (const AccessDeniedError& refusal) {
      if (!on_refused) throw;
      return on_refused(steps, refusal);
    }
  }
  if (steps.ModelFlag()) {
    try {
      PatchModelFiles(place.start_directory, *steps.ModelFlag(), place.files, place.save_rules);
    } catch (const AccessDeniedError& refusal) {
      if (!on_refused) throw;
      return on_refused(steps.AfterAddress(), refusal);
    }
  }
  return true;
}
