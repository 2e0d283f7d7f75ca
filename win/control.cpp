#include "win/control.h"

#include <algorithm>

#include "core/layout.h"
#include "core/texts.h"
#include "win/application.h"
#include "win/form.h"
#include "win/gdi.h"

namespace win {

namespace {

// A control as the user knows it, for the error when it cannot be created: "Die Schaltfläche 'OK'".
std::wstring ControlName(const wchar_t* kind, const std::wstring& text) {
  return text.empty() ? std::wstring(kind) : kind + (L" '" + text) + L"'";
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

void Control::CreateWindowIn(Form& form, const wchar_t* window_class, const wchar_t* kind, DWORD style, DWORD ex_style,
                             const Bounds& bounds, const std::wstring& text) {
  id_ = form.AddControl(*this);
  bounds_ = bounds;
  hwnd_ = CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                          form.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                          Application::Instance().ModuleInstance(), nullptr);
  if (!hwnd_) {
    const DWORD error = GetLastError();
    ThrowCannotCreate(ControlName(kind, text) + text::kInWindow + L"'" + WindowText(form.Handle()) + L"'", error);
  }
  LayOut(form);
}

SIZE Control::NeededSize(HDC, const std::wstring&, int) const { return {}; }

// The layout's size holds wherever it suffices (a standard Windows at 96 dpi); a font that is wider at another
// dpi or as a substitute widens the control instead of cutting its text, and the form makes room for it.
void Control::LayOut(Form& form) {
  const int dpi = form.Dpi();
  const int left = layout::Scale(bounds_.left, dpi);
  const int top = layout::Scale(bounds_.top, dpi);
  const int laid_out_width = layout::Scale(bounds_.width, dpi);
  const int laid_out_height = layout::Scale(bounds_.height, dpi);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), TRUE);
  SIZE needed;
  {
    ScopedGetDC dc(hwnd_);
    ScopedSelectObject font(dc.get(), form.Font());
    needed = NeededSize(dc.get(), Text(), dpi);
  }
  const int width = std::max<int>(needed.cx, laid_out_width);
  const int height = std::max<int>(needed.cy, laid_out_height);
  SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  form.client_ = layout::MakeRoomFor(form.client_, {left, top, left + laid_out_width, top + laid_out_height},
                                     {left, top, left + width, top + height});
}

void Control::Notify(Form&, WORD) {}

}  // namespace win
