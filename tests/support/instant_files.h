#pragma once
// The real file calls with pauses that take no time, so that a test of a file kept in use does not sit
// through the 2 s a real wait for it takes. The pauses are counted instead.

#include <cstdint>
#include <functional>

#include "config/file_api_win.h"

namespace testing_support {

class InstantFiles : public Win32FileApi {
 public:
  std::uint32_t slept_ms = 0;
  std::function<void()> on_pause;  // e.g. lets go of a lock

  void SleepMs(std::uint32_t ms) override {
    slept_ms += ms;
    if (on_pause) on_pause();
  }
};

}  // namespace testing_support
