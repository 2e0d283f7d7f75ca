#include "win/control.h"

#include <algorithm>

#include "core/layout.h"
#include "core/texts.h"
#include "win/application.h"
#include "win/form.h"
#include "win/gdi.h"
#include "win/geometry.h"

namespace win {

namespace {

// The control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A control as the user knows it, for the error when it cannot be created: "Die Schaltfläche 'OK'".
std::wstring ControlName(const wchar_t* window_class, DWORD style, const std::wstring& text) {
  std::wstring kind = text::kControl;
  if (lstrcmpiW(window_class, L"EDIT") == 0) {
    kind = text::kEdit;
  } else if (lstrcmpiW(window_class, L"STATIC") == 0) {
    kind = text::kLabel;
  } else if (lstrcmpiW(window_class, L"BUTTON") == 0) {
    const DWORD type = style & BS_TYPEMASK;
    kind = type == BS_AUTOCHECKBOX || type == BS_CHECKBOX ? text::kCheckBox : text::kButton;
  }
  return text.empty() ? kind : kind + L" '" + text + L"'";
}

// The layout's rectangle at `dpi`, in the parent's client coordinates.
RECT ScaledRect(const Bounds& bounds, int dpi) {
  const int left = layout::Scale(bounds.left, dpi);
  const int top = layout::Scale(bounds.top, dpi);
  return {left, top, left + layout::Scale(bounds.width, dpi), top + layout::Scale(bounds.height, dpi)};
}

}  // namespace

SIZE TextExtent(HDC dc, const std::wstring& text) {
  SIZE extent = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  return extent;
}

int AverageCharWidth(HDC dc) {
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  return metrics.tmAveCharWidth;
}

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring Control::Text() const { return WindowText(hwnd_); }

void Control::SetText(const std::wstring& text) { SetWindowTextW(hwnd_, text.c_str()); }

void Control::CreateWindowIn(Form& form, const wchar_t* window_class, DWORD style, DWORD ex_style, const Bounds& bounds,
                             const std::wstring& text) {
  id_ = form.AddControl(*this);
  bounds_ = bounds;
  const RECT place = ScaledRect(bounds_, form.Dpi());
  hwnd_ = CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                          place.right - place.left, place.bottom - place.top, form.Handle(),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), Application::Instance().ModuleInstance(),
                          nullptr);
  if (!hwnd_) {
    const DWORD error = GetLastError();
    ThrowCannotCreate(
        ControlName(window_class, style, text) + text::kInWindow + L"'" + WindowText(form.Handle()) + L"'", error);
  }
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
  WidenToText(form);
}

void Control::LayOut(Form& form) {
  const RECT place = ScaledRect(bounds_, form.Dpi());
  SetWindowPos(hwnd_, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), TRUE);
  WidenToText(form);
}

SIZE Control::NeededSize(HDC, const std::wstring&, int) const { return {}; }

// The layout's size holds wherever it suffices (a standard Windows at 96 dpi); a font that is wider at another
// dpi or as a substitute widens the control instead of cutting its text, and the form makes room for it.
void Control::WidenToText(Form& form) {
  SIZE needed;
  {
    ScopedGetDC dc(hwnd_);
    ScopedSelectObject font(dc.get(), form.Font());
    needed = NeededSize(dc.get(), Text(), form.Dpi());
  }
  const RECT laid_out = RectInParent(hwnd_);
  const LONG width = std::max(needed.cx, laid_out.right - laid_out.left);
  const LONG height = std::max(needed.cy, laid_out.bottom - laid_out.top);
  if (width == laid_out.right - laid_out.left && height == laid_out.bottom - laid_out.top) return;
  SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  form.MakeRoomFor(ToLayout(laid_out), ToLayout(RectInParent(hwnd_)));
}

void Control::Notify(Form&, WORD) {}

}  // namespace win
