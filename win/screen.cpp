#include "win/screen.h"

#include "win/gdi.h"

namespace win {

namespace {

int SystemDpi() {
  ScopedGetDC screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

int Win32Screen::Dpi(HWND window) const {
  // GetDpiForWindow (user32.dll): Windows 7 and 8 lack it, so it is looked up at run time; it gives zero where it knows
  // no dpi.
  using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
  // Through void (*)(), the one function pointer type a cast may go through without a warning.
  const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const int dpi = window && get_dpi_for_window ? static_cast<int>(get_dpi_for_window(window)) : 0;
  return dpi > 0 ? dpi : SystemDpi();
}

RECT Win32Screen::WorkArea(const RECT& window) const {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &info)) {
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
  }
  return info.rcWork;
}

const Screen& RealScreen() {
  static const Win32Screen screen;
  return screen;
}

}  // namespace win
