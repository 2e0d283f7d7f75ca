#pragma once
// Windows' rectangles and points as the Windows-free layout arithmetic (core/layout.h) takes them.

#include <windows.h>

#include "core/layout.h"

namespace win {

inline layout::Rect ToLayout(const RECT& r) {
  return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)};
}

inline RECT ToRect(const layout::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace win
