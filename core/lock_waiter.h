#pragma once
// Waiting out brief locks that other programs (virus scanners, indexers, backup agents) hold on a file.

#include <cstdint>
#include <functional>

#include "core/file_api.h"

// The one retry policy of a save: a step failing with a sharing violation, a lock violation or (where the
// caller says it can be brief) access denied is tried again after growing pauses, 2 s in all per save.
class LockWaiter {
 public:
  static constexpr std::uint32_t kBudgetMs = 2000;
  explicit LockWaiter(FileApi& files) : files_(files) {}
  // Runs `step` until it returns 0, an error that is no brief lock, or the budget is spent; returns the last
  // result.
  std::uint32_t Run(const std::function<std::uint32_t()>& step, bool access_denied_is_brief = true);

 private:
  FileApi& files_;
  std::uint32_t slept_ms_ = 0;
  std::uint32_t next_pause_ms_ = 10;
};
