#include "core/lock_waiter.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kLongestPauseMs = 250;

bool IsBriefLock(std::uint32_t error, bool access_denied_is_brief) {
  return error == file_error::kSharingViolation || error == file_error::kLockViolation ||
         (access_denied_is_brief && error == file_error::kAccessDenied);
}

}  // namespace

std::uint32_t LockWaiter::Run(const std::function<std::uint32_t()>& step, bool access_denied_is_brief) {
  for (;;) {
    const std::uint32_t error = step();
    if (!IsBriefLock(error, access_denied_is_brief) || slept_ms_ >= kBudgetMs) return error;
    const std::uint32_t pause = std::min(next_pause_ms_, kBudgetMs - slept_ms_);
    files_.SleepMs(pause);
    slept_ms_ += pause;
    next_pause_ms_ = std::min(next_pause_ms_ * 2, kLongestPauseMs);
  }
}
