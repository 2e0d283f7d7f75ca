#include "win/screen.h"

#include "win/gdi.h"

namespace win {

int Screen::Dpi() const {
  ScopedGetDC screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

RECT Screen::WorkArea(const RECT& window) const {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &info)) {
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
  }
  return info.rcWork;
}

const Screen& SystemScreen() {
  static const Screen screen;
  return screen;
}

}  // namespace win
