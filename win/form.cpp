#include "win/form.h"

#include <algorithm>

#include "core/texts.h"
#include "win/application.h"
#include "win/button.h"
#include "win/font.h"
#include "win/geometry.h"

namespace win {

namespace {

constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, so Escape reaches no button

// A dialog's frame: fixed size, no minimise or maximise box.
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;

void RegisterFormClass(HINSTANCE instance, const wchar_t* class_name, WNDPROC procedure) {
  WNDCLASSEXW wc = {};
  if (GetClassInfoExW(instance, class_name, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hIcon = Application::Instance().LargeIcon();
  wc.hIconSm = Application::Instance().SmallIcon();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The scheme's face colour, high contrast or not. The controls draw in the system's colours too: no
  // WM_CTLCOLOR* answer, brush or bitmap of the program's own decides what the user sees.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = class_name;
  RegisterClassExW(&wc);
}

bool IsPushButton(HWND hwnd) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (lstrcmpiW(name, L"Button") != 0) return false;
  LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

Form::~Form() {
  // Too late for the derived handlers: the window goes without them.
  if (window_) {
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    Application::Instance().FormDestroyed(this);
    window_.reset();
  }
}

void Form::CreateForm(const Frame& frame) {
  Application& app = Application::Instance();
  HINSTANCE instance = app.ModuleInstance();
  RegisterFormClass(instance, frame.class_name, WindowProc);
  frame_ = frame;
  dpi_ = screen_->Dpi(nullptr);
  client_ = {layout::Scale(frame.client_width, dpi_), layout::Scale(frame.client_height, dpi_)};

  // Owned by the application's window, so the form has no taskbar button of its own.
  RECT outer = {0, 0, client_.width, client_.height};
  AdjustWindowRectEx(&outer, kFormStyle, FALSE, kFormExStyle);
  if (!CreateWindowExW(kFormExStyle, frame.class_name, frame.caption.c_str(), kFormStyle, frame.left, frame.top,
                       outer.right - outer.left, outer.bottom - outer.top, app.Handle(), nullptr, instance, this)) {
    const DWORD error = GetLastError();
    ThrowCannotCreate(text::kWindow + (L"'" + frame.caption) + L"'", error);
  }

  // Per monitor, the window has the dpi of the monitor it was made on.
  dpi_ = screen_->Dpi(Handle());
  ScaleFrame();
  CreateControls();
  PlaceOnScreen({frame.left, frame.top});
  focused_ = FirstTabStop();
  try {
    OnCreate();
  } catch (...) {
    app.HandleException();
  }
}

void Form::ScaleFrame() {
  client_ = {layout::Scale(frame_.client_width, dpi_), layout::Scale(frame_.client_height, dpi_)};
  font_ = CreateFormFont(frame_.font_face, frame_.font_height, dpi_);
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
}

void Form::ChangeDpi(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  // The controls draw in the old font until they have the new one.
  FontHandle old_font = std::move(font_);
  ScaleFrame();
  for (Control* control : controls_) control->LayOut(*this);
  PlaceOnScreen({suggested.left, suggested.top});
  InvalidateRect(Handle(), nullptr, TRUE);
}

void Form::DestroyForm() {
  if (window_) DestroyWindow(window_.get());
}

void Form::SetDefaultButton(Button& button) {
  default_button_ = &button;
  UpdateDefaultButton();
}

void Form::Show() {
  ShowWindow(Handle(), SW_SHOWNORMAL);
  UpdateWindow(Handle());
  // The taskbar button's window only now: shown first, the window manager took it on before the dialog,
  // and the user waited for the dialog the longer.
  Application& app = Application::Instance();
  if (app.MainForm() == this) app.ShowMainWindow();
}

void Form::NoteFocus() {
  HWND focus = GetFocus();
  if (focus && IsChild(Handle(), focus)) focused_ = focus;
}

void Form::Close() {
  if (window_) SendMessageW(window_.get(), WM_CLOSE, 0, 0);
}

int Form::AddControl(Control& control) {
  controls_.push_back(&control);
  return kFirstControlId + static_cast<int>(controls_.size()) - 1;
}

// The frame as the system drew it for this window: AdjustWindowRectEx knows only the system's dpi, where a
// window on a monitor of another dpi has a frame of that one.
SIZE Form::WindowSize() const {
  RECT outer = {};
  RECT inner = {};
  GetWindowRect(Handle(), &outer);
  GetClientRect(Handle(), &inner);
  return {outer.right - outer.left - inner.right + client_.width,
          outer.bottom - outer.top - inner.bottom + client_.height};
}

void Form::PlaceOnScreen(POINT wanted) {
  // Twice at most: a frame that changed with the dpi shows only once the window has been sized.
  for (int pass = 0; pass < 2; ++pass) {
    const SIZE size = WindowSize();
    const RECT window = {wanted.x, wanted.y, wanted.x + size.cx, wanted.y + size.cy};
    const layout::Point place = layout::PlaceInside(ToLayout(window), ToLayout(screen_->WorkArea(window)));
    SetWindowPos(Handle(), nullptr, place.x, place.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client = {};
    GetClientRect(Handle(), &client);
    if (client.right == client_.width && client.bottom == client_.height) return;
  }
}

HWND Form::FirstTabStop() const {
  for (const Control* control : controls_) {
    if (GetWindowLongW(control->Handle(), GWL_STYLE) & WS_TABSTOP) return control->Handle();
  }
  return nullptr;
}

void Form::FocusControl(HWND control) {
  if (!control || !IsWindow(control)) control = FirstTabStop();
  if (!control) return;
  SetFocus(control);
  // As a dialog does when it hands the focus to a control: a field shows its whole text selected.
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

void Form::UpdateDefaultButton() {
  HWND focus = GetFocus();
  HWND target = default_button_ ? default_button_->Handle() : nullptr;
  if (focus && IsChild(Handle(), focus) && IsPushButton(focus)) target = focus;
  for (Control* control : controls_) {
    HWND hwnd = control->Handle();
    if (!IsPushButton(hwnd)) continue;
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    LONG type = hwnd == target ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((style & BS_TYPEMASK) != type) {
      SendMessageW(hwnd, BM_SETSTYLE, static_cast<WPARAM>((style & 0xFFFF & ~BS_TYPEMASK) | type), TRUE);
    }
  }
}

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->window_.reset(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (form) {
      form->window_.release();
      for (Control* control : form->controls_) control->hwnd_ = nullptr;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
  // No exception may cross into the system's code: a failing handler ends here, shown in an error box.
  try {
    return form->HandleMessage(message, wparam, lparam);
  } catch (...) {
    Application::Instance().HandleException();
    return 0;
  }
}

LRESULT Form::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = Handle();
  switch (message) {
    case WM_COMMAND: {
      // Commands without a control of ours (IDOK, IDCANCEL from the dialog manager) have no binding.
      auto sender = reinterpret_cast<HWND>(lparam);
      auto it = std::find_if(controls_.begin(), controls_.end(),
                             [sender](const Control* c) { return sender && c->Handle() == sender; });
      if (it != controls_.end()) (*it)->Notify(*this, HIWORD(wparam));
      return 0;
    }
    case DM_GETDEFID:
      return default_button_ ? MAKELRESULT(default_button_->Id(), DC_HASDEFID) : 0;
    case DM_SETDEFID:
      return TRUE;  // the default button is fixed
    case kUpdateDefaultButton:
      UpdateDefaultButton();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        NoteFocus();
        return 0;
      }
      if (!HIWORD(wparam)) FocusControl(focused_);
      return 0;
    case WM_SETFOCUS:
      FocusControl(focused_);
      return 0;
    case WM_DPICHANGED:
      // Sent where the process is per-monitor aware: the window moved to a monitor of another dpi, or the
      // user changed the scale. Both halves of wparam hold the new dpi.
      ChangeDpi(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_DESTROY:
      try {
        OnDestroy();
      } catch (...) {
        Application::Instance().HandleException();
      }
      Application::Instance().FormDestroyed(this);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace win
