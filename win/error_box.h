#pragma once
// Error reporting: the text of an error box, the error for a window the system refused, and where the boxes
// go. Application::HandleException, ShowError, AskYesNo and WithFormsDisabled are defined in error_box.cpp.

#include <windows.h>

#include <string>
#include <string_view>

namespace win {

// What the top-level error handler passes to MessageBoxW.
struct ErrorBox {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT flags = 0;
};

// Where the application's error boxes go: an interface; Win32ErrorBoxes shows them, a test collects them.
class ErrorBoxes {
 public:
  virtual ~ErrorBoxes() = default;
  virtual void Show(const ErrorBox& box) = 0;
};

// MessageBoxW, the thread's windows disabled while the box is up.
class Win32ErrorBoxes : public ErrorBoxes {
 public:
  void Show(const ErrorBox& box) override;
};

// The real error boxes.
ErrorBoxes& RealErrorBoxes();

// The text of an error box: the message with a period appended when its last character has a higher code
// than '.', so "abc" gains one and "x.", "(1)" and "'x'" stay as they are.
std::wstring ErrorBoxText(std::wstring_view message);

// Call from a catch block: what the error box says for the exception being handled (before its period): the
// message of a UserError, a German text for any other.
std::string CurrentErrorMessage();

// Throws the error for a window the system did not create: "<what> kann nicht erstellt werden", followed by
// Windows' error code when there is one. `what` names the window for the user ("Das Fenster 'Konfigurierung'").
[[noreturn]] void ThrowCannotCreate(const std::wstring& what, DWORD error);

}  // namespace win
