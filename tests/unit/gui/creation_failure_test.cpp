// A window or control that the system refuses to create ends the start with a German error, not silently.
// The refusal is the system's own: a CBT hook that vetoes HCBT_CREATEWND makes CreateWindowEx fail exactly as
// it does when the desktop heap or the handle table is exhausted.

#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>

#include "dialog/program.h"
#include "dialog_fixture.h"

using namespace gui_testing;

namespace {

// While it lives, the creation of windows of a class, or with a text, fails in this thread.
class RefusedWindow {
 public:
  explicit RefusedWindow(const wchar_t* class_or_text) {
    refused_ = class_or_text;
    hook_ = SetWindowsHookExW(WH_CBT, Refuse, nullptr, GetCurrentThreadId());
  }
  ~RefusedWindow() {
    UnhookWindowsHookEx(hook_);
    refused_ = nullptr;
  }
  RefusedWindow(const RefusedWindow&) = delete;
  RefusedWindow& operator=(const RefusedWindow&) = delete;

  bool Installed() const { return hook_ != nullptr; }

 private:
  static LRESULT CALLBACK Refuse(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND && refused_) {
      wchar_t class_name[64] = {};
      GetClassNameW(reinterpret_cast<HWND>(wparam), class_name, 64);
      const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
      const bool named =
          create->lpszName && !IS_INTRESOURCE(create->lpszName) && lstrcmpW(create->lpszName, refused_) == 0;
      if (lstrcmpiW(class_name, refused_) == 0 || named) return 1;  // non-zero: the window is not created
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline const wchar_t* refused_ = nullptr;
  HHOOK hook_ = nullptr;
};

// The message, without the system's error code that may follow it in parentheses.
std::string WithoutErrorCode(const std::string& message) { return message.substr(0, message.find(" (Systemfehler ")); }

struct RefusalCase {
  const wchar_t* refused;  // a window class or a window text
  const char* message;
};

const RefusalCase kRefusals[] = {
    {L"TForm1", "Das Fenster 'Konfigurierung' kann nicht erstellt werden"},
    {L"IP-Adresse der benutzten SPS:",
     "Die Beschriftung 'IP-Adresse der benutzten SPS:' im Fenster 'Konfigurierung' kann nicht erstellt werden"},
    {L"Edit", "Das Eingabefeld im Fenster 'Konfigurierung' kann nicht erstellt werden"},
    {L"Abbrechen", "Die Schaltfläche 'Abbrechen' im Fenster 'Konfigurierung' kann nicht erstellt werden"},
    {L"Modell immer im Vordergrund",
     "Das Kontrollkästchen 'Modell immer im Vordergrund' im Fenster 'Konfigurierung' kann nicht erstellt werden"},
};

TEST_F(DialogTest, AWindowTheSystemRefusesEndsTheDialogsCreationWithItsName) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.message);
    RefusedWindow refused(c.refused);
    ASSERT_TRUE(refused.Installed());
    try {
      Open();
      ADD_FAILURE() << "the dialog was created";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(WithoutErrorCode(e.what()), c.message);
    }
    form_.reset();
    Form1 = nullptr;
  }
  // Nothing was loaded or written on the way: the handlers never ran.
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(StoredSetting(), L"<none>");
}

TEST_F(DialogTest, TheProgramShowsARefusedWindowInItsBoxAndEndsWithOne) {
  RefusedWindow refused(L"Edit");
  EXPECT_EQ(RunProgram(GetModuleHandleW(nullptr), box_catcher_), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  const std::wstring wanted = L"Das Eingabefeld im Fenster 'Konfigurierung' kann nicht erstellt werden";
  EXPECT_EQ(boxes_[0].text.substr(0, wanted.size()), wanted);
  EXPECT_TRUE(boxes_[0].text == wanted + L"." || boxes_[0].text.find(L" (Systemfehler ") == wanted.size())
      << testing::PrintToString(boxes_[0].text);
  EXPECT_EQ(boxes_[0].caption, L"SPS-Konfigurierung");
  EXPECT_EQ(boxes_[0].flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(Form1, nullptr);
}

// Needs a process whose application window does not exist yet, as ctest gives each test.
TEST(ApplicationWindow, ARefusedApplicationWindowIsAnErrorAndASecondInitializeTriesAgain) {
  win::Application& app = win::Application::Instance();
  if (app.Handle()) GTEST_SKIP() << "the application window exists already in this process";
  {
    RefusedWindow refused(L"SpsKonfigApplication");
    try {
      app.Initialize(GetModuleHandleW(nullptr));
      ADD_FAILURE() << "the application window was created";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(WithoutErrorCode(e.what()), "Das Anwendungsfenster kann nicht erstellt werden");
    }
    EXPECT_EQ(app.Handle(), nullptr);
  }
  app.Initialize(GetModuleHandleW(nullptr));
  EXPECT_NE(app.Handle(), nullptr);
}

}  // namespace
