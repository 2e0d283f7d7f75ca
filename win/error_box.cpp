#include "win/error_box.h"

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/texts.h"
#include "win/application.h"
#include "win/text.h"

namespace win {

namespace {

// What the error box says for an exception: the program's own German message, or a German text for a failure
// of the library or the system, whose own text is English and says nothing to the user.
std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return msg::OutOfMemory();
  } catch (const std::length_error&) {
    return msg::OutOfMemory();  // a string or list longer than the process can hold
  } catch (...) {
    return msg::UnknownError();
  }
}

BOOL CALLBACK DisableWindow(HWND hwnd, LPARAM list) {
  if (hwnd != Application::Instance().Handle() && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

void Win32ErrorBoxes::Show(const ErrorBox& box) {
  Application::Instance().WithFormsDisabled(
      [&box] { MessageBoxW(box.owner, box.text.c_str(), box.caption.c_str(), box.flags); });
}

ErrorBoxes& RealErrorBoxes() {
  static Win32ErrorBoxes system;
  return system;
}

std::string CurrentErrorMessage() { return MessageOf(std::current_exception()); }

std::wstring ErrorBoxText(std::wstring_view message) {
  std::wstring text(message);
  if (!text.empty() && text.back() > L'.') text += L'.';
  return text;
}

void ThrowCannotCreate(const std::wstring& what, DWORD error) {
  throw UserError(msg::CannotCreateWindow(WideToUtf8(what), error));
}

void Application::HandleException() noexcept {
  const std::exception_ptr error = std::current_exception();
  if (!error) return;  // called outside a catch block: there is nothing to show
  try {
    ShowError(MessageOf(error));
  } catch (...) {
    // Nothing is left to show it with.
  }
}

void Application::ShowError(std::string_view utf8_message) {
  ErrorBox box;
  box.owner = window_.get();
  box.text = ErrorBoxText(Utf8ToWide(utf8_message));
  box.caption = title_;
  box.flags = MB_OK | MB_ICONSTOP;
  error_boxes_->Show(box);
}

bool Application::AskYesNo(const std::wstring& question) {
  int answer = IDNO;
  WithFormsDisabled(
      [&] { answer = MessageBoxW(window_.get(), question.c_str(), title_.c_str(), MB_YESNO | MB_ICONQUESTION); });
  return answer == IDYES;
}

void Application::WithFormsDisabled(const std::function<void()>& action) {
  // A box is owned by the application's window, so the forms are disabled by hand while it is up, and the
  // window that was active gets the activation back.
  HWND active = GetActiveWindow();
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&disabled));
  try {
    action();
  } catch (...) {
    for (HWND hwnd : disabled) EnableWindow(hwnd, TRUE);
    throw;
  }
  for (HWND hwnd : disabled) EnableWindow(hwnd, TRUE);
  if (active && IsWindow(active)) SetActiveWindow(active);
}

}  // namespace win
