#pragma once
// The dialog's geometry as plain arithmetic: lengths given at 96 dpi scaled to a screen's dpi, the room a
// form makes for a control that widened to its text, and where a window goes within a work area.

namespace layout {

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

// Edges in pixels; right and bottom lie just outside, as in a Windows RECT.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// `value_at_96_dpi` at `dpi` (below 22 million), rounded half away from zero as Windows' MulDiv rounds; held
// within int.
int Scale(int value_at_96_dpi, int dpi);

// Where a window of `window`'s size goes: its own place when it fits `work`, else moved just enough to fit,
// and never past the work area's left or top edge.
Point PlaceInside(const Rect& window, const Rect& work);

// The client area `client`, grown where a control that widened from `laid_out` to `now` would leave it. The
// margin kept to the right or bottom edge is the one the layout gave the control there, at most its margin on
// the other side: a control at the left keeps its left margin, one at the right edge its own.
Size MakeRoomFor(Size client, const Rect& laid_out, const Rect& now);

}  // namespace layout
