#pragma once
// A top-level window whose messages go to virtual handlers, holding standard controls (win/control.h). The
// layout is given in pixels at 96 dpi and scaled to the screen's dpi; the form grows to hold controls that
// widened to their texts, and the window is kept inside the work area of its screen.

#include <windows.h>

#include <string>
#include <vector>

#include "core/layout.h"
#include "win/control.h"
#include "win/handle.h"
#include "win/screen.h"

namespace win {

class Button;

class Form {
 public:
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  virtual ~Form();

  HWND Handle() const { return window_.get(); }
  int Dpi() const { return dpi_; }

  // Shows and paints the window; then the application's window too when this is the main form.
  void Show();
  // Closes the window as its close box does; the main form's end ends the message loop.
  void Close();
  // Remembers the focused control, when it is one of this form's, as the one to focus on the next activation.
  void NoteFocus();

 protected:
  // The window at 96 dpi: client size scaled, position in screen pixels as given (moved only as far as it
  // takes to be wholly inside the work area).
  struct Frame {
    const wchar_t* class_name = L"";
    std::wstring caption;
    int client_width = 0;
    int client_height = 0;
    int left = 0;
    int top = 0;
    std::wstring font_face;
    int font_height = 0;  // negative: character height, as in LOGFONT
  };

  // `screen` gives the dpi and the work area; it must outlive the form.
  explicit Form(const Screen& screen = RealScreen()) : screen_(&screen) {}
  // Creates the window and its controls (CreateControls), then runs OnCreate; an exception from OnCreate goes
  // to the application's error handler and the form stays. A window or control that the system does not create
  // throws (ThrowCannotCreate) to the caller, before OnCreate.
  void CreateForm(const Frame& frame);
  // For the derived destructor: destroys the window while the derived handlers still exist.
  void DestroyForm();
  void SetDefaultButton(Button& button);

  virtual void CreateControls() = 0;
  virtual void OnCreate() {}
  virtual void OnDestroy() {}

 private:
  friend class Control;
  friend class Button;

  // Posted by a push button whose focus changed, so the default look is set after the dialog manager has
  // done its part.
  static constexpr UINT kUpdateDefaultButton = WM_APP + 10;

  int AddControl(Control& control);
  // The form's font and client area at dpi_, from the frame at 96 dpi.
  void ScaleFrame();
  // The window's size for the client area it needs now, by the frame the system drew for it last.
  SIZE WindowSize() const;
  // Sizes the window to its client area and moves it into the work area where it would stick out.
  void PlaceOnScreen(POINT wanted);
  // Lays the form out again at `dpi`, as it is created at that dpi, at `suggested`'s place (WM_DPICHANGED).
  void ChangeDpi(int dpi, const RECT& suggested);
  HFONT Font() const { return font_.get(); }
  void FocusControl(HWND control);
  HWND FirstTabStop() const;
  // The focused push button looks and acts as the default; otherwise the form's default button does.
  void UpdateDefaultButton();
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  const Screen* screen_;
  Frame frame_;
  WindowHandle window_;
  FontHandle font_;
  int dpi_ = 96;
  layout::Size client_;             // the client area the controls need, in pixels; grown by layout::MakeRoomFor
  std::vector<Control*> controls_;  // in creation order, which is the tab order
  Button* default_button_ = nullptr;
  HWND focused_ = nullptr;  // the control that last had the focus, given it back on activation
};

}  // namespace win
