#include "core/layout.h"

#include <algorithm>
#include <climits>

namespace layout {

int Scale(int value_at_96_dpi, int dpi) {
  const long long product = static_cast<long long>(value_at_96_dpi) * dpi;
  const long long rounded = product >= 0 ? (product + 48) / 96 : (product - 48) / 96;
  return static_cast<int>(std::clamp<long long>(rounded, INT_MIN, INT_MAX));
}

Point PlaceInside(const Rect& window, const Rect& work) {
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  return {std::max(work.left, std::min(window.left, work.right - width)),
          std::max(work.top, std::min(window.top, work.bottom - height))};
}

Size MakeRoomFor(Size client, const Rect& laid_out, const Rect& now) {
  const int right_margin = std::max(0, std::min(laid_out.left, client.width - laid_out.right));
  const int bottom_margin = std::max(0, std::min(laid_out.top, client.height - laid_out.bottom));
  return {std::max(client.width, now.right + right_margin), std::max(client.height, now.bottom + bottom_margin)};
}

}  // namespace layout
