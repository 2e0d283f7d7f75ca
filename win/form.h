#pragma once
// A top-level window whose messages go to virtual handlers, and the standard controls on it. The layout is
// given in pixels at 96 dpi and scaled to the screen's dpi here, in one place. A control whose text needs more
// room than the layout gives widens to it, the form grows to hold its controls, and the window is kept inside
// the work area of its screen.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "win/handle.h"

namespace win {

// What a form asks of the screen it appears on. The default asks the system; a test hands the form a screen
// of its own at construction.
class Screen {
 public:
  virtual ~Screen() = default;
  // Pixels per inch (LOGPIXELSY).
  virtual int Dpi() const;
  // The work area (screen coordinates, without task bars) of the monitor that holds most of `window`.
  virtual RECT WorkArea(const RECT& window) const;
};

// The system's screen; lives as long as the process.
const Screen& SystemScreen();

inline int Scale(int value_at_96_dpi, int dpi) { return MulDiv(value_at_96_dpi, dpi, 96); }

// A rectangle at 96 dpi: left, top, width, height.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class Form;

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
  // Creates the window at the layout's place and size, then widens it when its text needs more room.
  void CreateWindowIn(Form& form, const wchar_t* window_class, DWORD style, DWORD ex_style, const Bounds& bounds,
                      const std::wstring& text);
  // The size the control needs to show `text` whole in the form's font; zero where the layout's size holds.
  virtual SIZE NeededSize(HDC dc, const std::wstring& text, int dpi) const;
  void RunOnClick() {
    if (OnClick) OnClick();
  }

 private:
  friend class Form;
  // A WM_COMMAND notification code sent by the control to the form.
  virtual void Notify(Form& form, WORD code);
  void WidenToText(Form& form, const std::wstring& text);

  HWND hwnd_ = nullptr;  // a child window: destroyed with the form
  int id_ = 0;
};

// Static text: as wide and high as its text.
class Label : public Control {
 public:
  void Create(Form& form, const Bounds& bounds, const std::wstring& text);

 private:
  SIZE NeededSize(HDC dc, const std::wstring& text, int dpi) const override;
};

// A push button: its text and a margin of one average character on each side.
class Button : public Control {
 public:
  void Create(Form& form, const Bounds& bounds, const std::wstring& text);
  // What a click does: runs OnClick.
  void Click() { RunOnClick(); }

 private:
  SIZE NeededSize(HDC dc, const std::wstring& text, int dpi) const override;
  void Notify(Form& form, WORD code) override;
};

class Edit : public Control {
 public:
  void Create(Form& form, const Bounds& bounds);
};

// A check box: the box, a gap of one average character, and its text.
class CheckBox : public Control {
 public:
  void Create(Form& form, const Bounds& bounds, const std::wstring& text);
  bool Checked() const;
  // A change of the state runs OnClick, as a click does; setting the same state runs nothing.
  void SetChecked(bool checked);

 private:
  SIZE NeededSize(HDC dc, const std::wstring& text, int dpi) const override;
  void Notify(Form& form, WORD code) override;
};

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
  explicit Form(const Screen& screen = SystemScreen()) : screen_(&screen) {}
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

  int AddControl(Control& control);
  // Grows the client area where a control widened from `laid_out` to `now` would leave it, keeping a margin
  // from the layout to the right and bottom edges.
  void MakeRoomFor(const RECT& laid_out, const RECT& now);
  // The window's size for the client area it needs now.
  SIZE WindowSize() const;
  // Sizes the window to its client area and moves it into the work area where it would stick out.
  void PlaceOnScreen(POINT wanted);
  HFONT Font() const { return font_.get(); }
  void FocusControl(HWND control);
  HWND FirstTabStop() const;
  // The focused push button looks and acts as the default; otherwise the form's default button does.
  void UpdateDefaultButton();
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  const Screen* screen_;
  WindowHandle window_;
  FontHandle font_;
  int dpi_ = 96;
  SIZE client_ = {};                // the client area the controls need, in pixels
  std::vector<Control*> controls_;  // in creation order, which is the tab order
  Button* default_button_ = nullptr;
  HWND focused_ = nullptr;  // the control that last had the focus, given it back on activation
};

// The installed face to use for `wanted`: itself, else "Microsoft Sans Serif", "Tahoma", or the face of the
// default GUI font.
std::wstring InstalledFontFace(const std::wstring& wanted);

// The font of a form: the installed face for `face`, `height_at_96_dpi` (negative: character height) scaled
// to `dpi`, normal weight, default character set.
FontHandle CreateFormFont(const std::wstring& face, int height_at_96_dpi, int dpi);

}  // namespace win
