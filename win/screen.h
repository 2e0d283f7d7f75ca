#pragma once
// What a form asks of the screen it appears on: its dpi and its work area. The one place the program asks
// for a dpi.

#include <windows.h>

namespace win {

// An interface, asked through Win32Screen in the program; a test hands the form a screen of its own at
// construction.
class Screen {
 public:
  virtual ~Screen() = default;
  // Pixels per inch for `window`: its monitor's where Windows keeps a dpi per window (GetDpiForWindow,
  // Windows 10 1607 and later, with per-monitor awareness), else the system's (LOGPIXELSY); null `window`:
  // the system's.
  virtual int Dpi(HWND window) const = 0;
  // The work area (screen coordinates, without task bars) of the monitor that holds most of `window`.
  virtual RECT WorkArea(const RECT& window) const = 0;
};

class Win32Screen : public Screen {
 public:
  int Dpi(HWND window) const override;
  RECT WorkArea(const RECT& window) const override;
};

// The system's screen; lives as long as the process.
const Screen& RealScreen();

}  // namespace win
