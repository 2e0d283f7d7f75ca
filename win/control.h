#pragma once
// A standard control on a form: created at its place in the layout (given at 96 dpi, scaled to the form's
// dpi), in the form's font, and widened when its text needs more room than the layout gives.

#include <windows.h>

#include <functional>
#include <string>

namespace win {

class Form;

// A rectangle at 96 dpi: left, top, width, height.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class Control {
 public:
  Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  HWND Handle() const { return hwnd_; }
  int Id() const { return id_; }
  std::wstring Text() const;
  void SetText(const std::wstring& text);

  // Runs when the user clicks the control (and when a check box changes its state).
  std::function<void()> OnClick;

 protected:
  // Creates the window at the layout's place and size, then widens it when its text needs more room. `kind`
  // names the control for the user where it cannot be created (text::kButton).
  void CreateWindowIn(Form& form, const wchar_t* window_class, const wchar_t* kind, DWORD style, DWORD ex_style,
                      const Bounds& bounds, const std::wstring& text);
  // The size the control needs to show `text` whole in the form's font; zero where the layout's size holds.
  virtual SIZE NeededSize(HDC dc, const std::wstring& text, int dpi) const;
  void RunOnClick() {
    if (OnClick) OnClick();
  }

 private:
  friend class Form;
  // A WM_COMMAND notification code sent by the control to the form.
  virtual void Notify(Form& form, WORD code);
  // Puts the control at its place in the layout at the form's dpi, in the form's font, widened to its text;
  // the form grows to hold it.
  void LayOut(Form& form);

  HWND hwnd_ = nullptr;  // a child window: destroyed with the form
  int id_ = 0;
  Bounds bounds_;  // at 96 dpi
};

// The size of `text` on one line in the font selected into `dc`.
SIZE TextExtent(HDC dc, const std::wstring& text);

// The average character width of the font selected into `dc`: the room kept around a control's text.
int AverageCharWidth(HDC dc);

// The window's text, of any length.
std::wstring WindowText(HWND hwnd);

}  // namespace win
