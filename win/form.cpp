#include "win/form.h"

#include <algorithm>

#include "core/texts.h"
#include "win/application.h"
#include "win/gdi.h"

namespace win {

namespace {

constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, so Escape reaches no button
// Posted when the focus moved, so the default look is set after the dialog manager has done its part.
constexpr UINT kUpdateDefaultButton = WM_APP + 10;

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
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = class_name;
  RegisterClassExW(&wc);
}

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool IsFaceInstalled(const std::wstring& face) {
  LOGFONTW query = {};
  query.lfCharSet = DEFAULT_CHARSET;
  face.copy(query.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  ScopedGetDC screen(nullptr);
  EnumFontFamiliesExW(screen.get(), &query, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The size of `text` on one line in the font selected into `dc`.
SIZE TextExtent(HDC dc, const std::wstring& text) {
  SIZE extent = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  return extent;
}

// The average character width of the font selected into `dc`: the room kept around a control's text.
int AverageCharWidth(HDC dc) {
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  return metrics.tmAveCharWidth;
}

// The control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Where a window of `window`'s size goes: its own place when it fits the work area, else moved just enough
// to fit, and never past the work area's left or top edge.
POINT PlaceInside(const RECT& window, const RECT& work) {
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  return {std::max(work.left, std::min(window.left, work.right - width)),
          std::max(work.top, std::min(window.top, work.bottom - height))};
}

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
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

bool IsPushButton(HWND hwnd) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (lstrcmpiW(name, L"Button") != 0) return false;
  LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

int Screen::Dpi() const {
  ScopedGetDC screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

RECT Screen::WorkArea(const RECT& window) const {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &info)) {
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
  }
  return info.rcWork;
}

const Screen& SystemScreen() {
  static const Screen screen;
  return screen;
}

std::wstring InstalledFontFace(const std::wstring& wanted) {
  for (const std::wstring& face : {wanted, std::wstring(L"Microsoft Sans Serif"), std::wstring(L"Tahoma")}) {
    if (IsFaceInstalled(face)) return face;
  }
  LOGFONTW gui = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  return gui.lfFaceName;
}

FontHandle CreateFormFont(const std::wstring& face, int height_at_96_dpi, int dpi) {
  LOGFONTW font = {};
  font.lfHeight = Scale(height_at_96_dpi, dpi);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  InstalledFontFace(face).copy(font.lfFaceName, LF_FACESIZE - 1);
  return FontHandle(CreateFontIndirectW(&font));
}

// ---- Controls ----

std::wstring Control::Text() const { return WindowText(hwnd_); }

void Control::SetText(const std::wstring& text) { SetWindowTextW(hwnd_, text.c_str()); }

void Control::CreateWindowIn(Form& form, const wchar_t* window_class, DWORD style, DWORD ex_style, const Bounds& bounds,
                             const std::wstring& text) {
  id_ = form.AddControl(*this);
  int dpi = form.Dpi();
  hwnd_ = CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, Scale(bounds.left, dpi),
                          Scale(bounds.top, dpi), Scale(bounds.width, dpi), Scale(bounds.height, dpi), form.Handle(),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), Application::Instance().ModuleInstance(),
                          nullptr);
  if (!hwnd_) {
    const DWORD error = GetLastError();
    ThrowCannotCreate(
        ControlName(window_class, style, text) + text::kInWindow + L"'" + WindowText(form.Handle()) + L"'", error);
  }
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
  WidenToText(form, text);
}

SIZE Control::NeededSize(HDC, const std::wstring&, int) const { return {}; }

// The layout's size holds wherever it suffices (a standard Windows at 96 dpi); a font that is wider at another
// dpi or as a substitute widens the control instead of cutting its text, and the form makes room for it.
void Control::WidenToText(Form& form, const std::wstring& text) {
  SIZE needed;
  {
    ScopedGetDC dc(hwnd_);
    ScopedSelectObject font(dc.get(), form.Font());
    needed = NeededSize(dc.get(), text, form.Dpi());
  }
  const RECT laid_out = RectInParent(hwnd_);
  const LONG width = std::max(needed.cx, laid_out.right - laid_out.left);
  const LONG height = std::max(needed.cy, laid_out.bottom - laid_out.top);
  if (width == laid_out.right - laid_out.left && height == laid_out.bottom - laid_out.top) return;
  SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  form.MakeRoomFor(laid_out, RectInParent(hwnd_));
}

void Control::Notify(Form&, WORD) {}

// As the class library's label: sized to its text.
void Label::Create(Form& form, const Bounds& bounds, const std::wstring& text) {
  CreateWindowIn(form, L"STATIC", SS_LEFT, 0, bounds, text);
}

SIZE Label::NeededSize(HDC dc, const std::wstring& text, int) const { return TextExtent(dc, text); }

void Button::Create(Form& form, const Bounds& bounds, const std::wstring& text) {
  // BS_NOTIFY: the form learns of focus changes to move the default look.
  CreateWindowIn(form, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, bounds, text);
}

SIZE Button::NeededSize(HDC dc, const std::wstring& text, int) const {
  const SIZE extent = TextExtent(dc, text);
  const int margin = AverageCharWidth(dc);
  return {extent.cx + 2 * margin, extent.cy + margin};
}

void Button::Notify(Form& form, WORD code) {
  switch (code) {
    case BN_CLICKED:
      Click();
      break;
    case BN_SETFOCUS:
    case BN_KILLFOCUS:
      PostMessageW(form.Handle(), kUpdateDefaultButton, 0, 0);
      break;
  }
}

void Edit::Create(Form& form, const Bounds& bounds) {
  CreateWindowIn(form, L"EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, bounds, L"");
}

void CheckBox::Create(Form& form, const Bounds& bounds, const std::wstring& text) {
  CreateWindowIn(form, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0, bounds, text);
}

SIZE CheckBox::NeededSize(HDC dc, const std::wstring& text, int dpi) const {
  // The box is drawn at the size of a menu check mark: 13 pixels at 96 dpi, scaled with the dpi.
  const int box = std::max(GetSystemMetrics(SM_CXMENUCHECK), Scale(13, dpi));
  const SIZE extent = TextExtent(dc, text);
  return {box + AverageCharWidth(dc) + extent.cx, std::max<LONG>(box, extent.cy)};
}

bool CheckBox::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) {
  if (checked == Checked()) return;
  SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  RunOnClick();
}

void CheckBox::Notify(Form&, WORD code) {
  if (code == BN_CLICKED) RunOnClick();  // the box has already toggled itself
}

// ---- Form ----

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
  dpi_ = screen_->Dpi();
  client_ = {Scale(frame.client_width, dpi_), Scale(frame.client_height, dpi_)};

  // Owned by the application's window, so the form has no taskbar button of its own.
  const SIZE size = WindowSize();
  if (!CreateWindowExW(kFormExStyle, frame.class_name, frame.caption.c_str(), kFormStyle, frame.left, frame.top,
                       size.cx, size.cy, app.Handle(), nullptr, instance, this)) {
    const DWORD error = GetLastError();
    ThrowCannotCreate(text::kWindow + (L"'" + frame.caption) + L"'", error);
  }

  font_ = CreateFormFont(frame.font_face, frame.font_height, dpi_);
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

  CreateControls();
  PlaceOnScreen({frame.left, frame.top});
  focused_ = FirstTabStop();
  try {
    OnCreate();
  } catch (...) {
    app.HandleException();
  }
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

void Form::MakeRoomFor(const RECT& laid_out, const RECT& now) {
  // The margin kept to an edge is the one the layout gave the control there, at most its margin on the other
  // side: a control at the left keeps its left margin, one at the right edge its own.
  const LONG right_margin = std::max(0L, std::min(laid_out.left, client_.cx - laid_out.right));
  const LONG bottom_margin = std::max(0L, std::min(laid_out.top, client_.cy - laid_out.bottom));
  client_.cx = std::max(client_.cx, now.right + right_margin);
  client_.cy = std::max(client_.cy, now.bottom + bottom_margin);
}

SIZE Form::WindowSize() const {
  RECT outer = {0, 0, client_.cx, client_.cy};
  AdjustWindowRectEx(&outer, kFormStyle, FALSE, kFormExStyle);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

void Form::PlaceOnScreen(POINT wanted) {
  const SIZE size = WindowSize();
  const RECT window = {wanted.x, wanted.y, wanted.x + size.cx, wanted.y + size.cy};
  const POINT place = PlaceInside(window, screen_->WorkArea(window));
  SetWindowPos(Handle(), nullptr, place.x, place.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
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
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      auto dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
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
