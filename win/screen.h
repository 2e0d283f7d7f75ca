#pragma once
// What a form asks of the screen it appears on: its dpi and its work area.

#include <windows.h>

namespace win {

// The default asks the system; a test hands the form a screen of its own at construction.
class Screen {
 public:
  virtual ~Screen() = default;
  // Pixels per inch (LOGPIXELSY).
  virtual int Dpi() const;
  // The work area (screen coordinates, without task bars) of the monitor that holds most of `window`.
  virtual RECT WorkArea(const RECT& window) const;
};

// The system's screen; lives as long as the process.
const Screen& SystemScreen();

}  // namespace win
