#include "win/screen.h"

#include "win/gdi.h"

namespace win {

namespace {

int SystemDpi() {
  ScopedGetDC screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

// A function of user32 that Windows 7 and 8 (and Wine 8 for some) lack, looked up at run time; null without it.
template <typename Function>
Function User32Call(const char* name) {
  // Through void (*)(), the one function pointer type a cast may go through without a warning.
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// GetDpiForWindow where user32 has it; zero without it, and where Windows gives none.
int WindowDpi(HWND window) {
  static const auto get_dpi_for_window = User32Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  return get_dpi_for_window ? static_cast<int>(get_dpi_for_window(window)) : 0;
}

}  // namespace

int Screen::Dpi(HWND window) const {
  const int dpi = window ? WindowDpi(window) : 0;
  return dpi > 0 ? dpi : SystemDpi();
}

int SystemMetricForDpi(int index, int dpi) {
  static const auto get_system_metrics_for_dpi = User32Call<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  return get_system_metrics_for_dpi ? get_system_metrics_for_dpi(index, static_cast<UINT>(dpi))
                                    : GetSystemMetrics(index);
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
