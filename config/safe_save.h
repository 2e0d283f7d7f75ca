#pragma once
// Saving a line list so that the target's name holds the whole old or the whole new text at every moment:
// the text is written and flushed into a temporary file beside the target, whose name is tied to the
// target's ("ZVS7DRV.CFG.1.spstmp"), and then renamed over the target in one step. Brief locks by other
// programs (virus scanners, indexers, backup agents) are waited out. No Windows header: the file calls come
// through FileApi.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/file_api.h"
#include "config/line_list.h"

// Saves the list's joined text to `target`, an absolute, normalised path; `shown` is the path as the user
// gave it (UTF-8), for the messages.
// - A list cut at a NUL byte: "Datei %s enthält ein NUL-Byte und wird nicht überschrieben", nothing written.
// - A read-only, hidden or system target, a folder, a target that stays in use, a folder where nothing can be
//   created: "Datei %s kann nicht erstellt werden", the target untouched.
// - A short or failed write or flush: "Stream-Schreibfehler", the target untouched.
// When the folder refuses new files but the target itself can be written, the text is written into the
// target in place (truncate, write, flush): the one case that cannot be atomic.
// After the save, failed or not, no temporary file of this target is left, not even from earlier saves
// that were killed.
void SaveListTo(FileApi& files, const LineList& list, const std::wstring& target, std::string_view shown);

// The one retry policy of a save: a step failing with a sharing violation, a lock violation or (where the
// caller says it can be brief) access denied is tried again after growing pauses, 2 s in all per save.
class LockWaiter {
 public:
  static constexpr std::uint32_t kBudgetMs = 2000;
  explicit LockWaiter(FileApi& files) : files_(files) {}
  // Runs `step` until it returns 0, an error that is no brief lock, or the budget is spent; returns the last
  // result.
  std::uint32_t Run(const std::function<std::uint32_t()>& step, bool access_denied_is_brief = true);
  std::uint32_t SleptMs() const { return slept_ms_; }

 private:
  FileApi& files_;
  std::uint32_t slept_ms_ = 0;
  std::uint32_t next_pause_ms_ = 10;
};

// "<target>.<number>.spstmp": the temporary file of a save of `target`.
std::wstring TempPathFor(const std::wstring& target, unsigned number);
// Whether `name` (no folder) is such a temporary file of the target named `target_name`, letter case aside.
bool IsTempNameOf(std::wstring_view name, std::wstring_view target_name);
// The folder of an absolute path (no separator at its end) and the name after it.
std::wstring FolderOf(const std::wstring& path);
std::wstring NameOf(const std::wstring& path);
// The "\\?\" form of an absolute, normalised path, which Windows' file calls take beyond MAX_PATH.
std::wstring ExtendedLengthPath(const std::wstring& path);
