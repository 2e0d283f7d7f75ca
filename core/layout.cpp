#include "core/layout.h"

#include <algorithm>
#include <climits>

namespace layout {

int Scale(int value_at_96_dpi, int dpi) {
  // value = whole * 96 + rest, both with value's sign, so value * dpi / 96 = whole * dpi + rest * dpi / 96: no
  // 64-bit division (a library call on this 32-bit target), and rest * dpi fits an int for any screen's dpi.
  const int whole = value_at_96_dpi / 96;
  const int rest_scaled = value_at_96_dpi % 96 * dpi;
  const int rounded_rest = (rest_scaled < 0 ? rest_scaled - 48 : rest_scaled + 48) / 96;
  const long long scaled = static_cast<long long>(whole) * dpi + rounded_rest;
  return static_cast<int>(std::clamp<long long>(scaled, INT_MIN, INT_MAX));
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
