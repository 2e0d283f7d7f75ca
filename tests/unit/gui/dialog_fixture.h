#pragma once
// The dialog on a small installation of its own: <temp>\models\programm holds the configuration file and is
// the working directory, <temp>\models holds the model files. HKEY_CURRENT_USER is a scratch key, error boxes
// are captured, and keys are posted into the queue and run through the application's own message step.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dialog/Unit1.h"
#include "support/instant_files.h"
#include "support/model_files.h"
#include "support/win_fixtures.h"
#include "win/application.h"
#include "win/form.h"
#include "win/screen.h"

namespace gui_testing {

using testing_support::Narrow;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

inline std::wstring WindowText(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

inline std::wstring CurrentDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, path);
  return path;
}

// A screen of a given dpi and work area, whatever the display the tests run on.
class FixedScreen : public win::Screen {
 public:
  FixedScreen(int dpi, RECT work_area) : dpi_(dpi), work_area_(work_area) {}
  int Dpi(HWND) const override { return dpi_; }
  RECT WorkArea(const RECT&) const override { return work_area_; }

 private:
  int dpi_;
  RECT work_area_;
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// A model file with the marker on line 2 and the counts 1, 1, 1, so its flag line is line 89; LF-terminated,
// so that any rewrite shows in its bytes.
inline std::string ModelFile(const char* flag) {
  const auto lines = testing_support::ModelLines({2, 1, 1, 1}, "Bibliothek=Vantori.dll", flag, 5,
                                                 [](size_t) { return std::string("x"); });
  return testing_support::TerminatedBy(lines, "\n");
}

// What the patch leaves: the same lines with the new flag, each ended by CR LF.
inline std::string PatchedModelFile(const char* flag) {
  std::string bytes;
  for (char c : ModelFile(flag)) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return bytes;
}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : models_(dir_ / L"models"), program_(models_ + L"\\programm"), config_(program_ + L"\\ZVS7DRV.CFG") {}

  void SetUp() override {
    app().Initialize(GetModuleHandleW(nullptr), box_catcher_);
    app().SetTitle(L"gui_tests");
    CreateDirectoryW(models_.c_str(), nullptr);
    CreateDirectoryW(program_.c_str(), nullptr);
    start_directory_ = CurrentDirectory();
    SetCurrentDirectoryW(program_.c_str());
    AlwaysOnTopFlag = false;
    InitialAlwaysOnTopFlag = false;
  }

  void TearDown() override {
    form_.reset();
    Form1 = nullptr;
    app().SetMainForm(nullptr);
    Pump();
    SetCurrentDirectoryW(start_directory_.c_str());
    app().Initialize(GetModuleHandleW(nullptr));  // the boxes go to the system again
  }

  static win::Application& app() { return win::Application::Instance(); }

  // Starts the dialog as the program does: create (FormCreate), main window, show; its configuration file is
  // the test's own, and `screen`, which must outlive the form, gives the dpi and the work area.
  TForm1& Open(const win::Screen& screen = win::RealScreen()) {
    form_ = std::make_unique<TForm1>([config = config_] { return config; }, files_, screen);
    Form1 = form_.get();
    form_->Create();
    app().SetMainForm(form_.get());
    form_->Show();
    Pump();
    return *form_;
  }

  bool IsOpen() const { return form_ && form_->Handle() && IsWindowVisible(form_->Handle()); }

  // Runs every queued message through the application's message step.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit_ = true;
        continue;
      }
      app().ProcessMessage(msg);
    }
  }

  // Runs the queued messages, and those that arrive, until `done()` holds or `timeout` milliseconds have
  // passed; returns whether it holds. Lets the window manager's answers to a change of the active window
  // arrive and be handled.
  template <typename Condition>
  bool PumpUntil(Condition done, DWORD timeout = 5000) {
    const DWORD end = GetTickCount() + timeout;
    for (;;) {
      Pump();
      if (done()) return true;
      const LONG left = static_cast<LONG>(end - GetTickCount());
      if (left <= 0) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<LONG>(left, 50)), QS_ALLINPUT);
    }
  }

  void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
  }

  // Makes `window` the active window. The window manager may hand the activation back to the window it had
  // just given it to (a late focus event under a busy X server), so the request is repeated until it holds.
  bool BringToFront(HWND window) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      SetForegroundWindow(window);
      if (PumpUntil([window] { return GetActiveWindow() == window; }, 500)) return true;
    }
    return false;
  }

  // The form active (a late activation would otherwise move the focus back to where the form last had it),
  // then the focus on `control`.
  void FocusOn(HWND control) {
    BringToFront(form_->Handle());
    SetFocus(control);
    // The message a key or a click would be: the loop notes the focus after each one.
    PostMessageW(form_->Handle(), WM_NULL, 0, 0);
    Pump();
  }

  // A key pressed and released on `target` as the keyboard would queue it, with the modifiers held.
  void PressKey(HWND target, UINT key, Modifiers held = {}) {
    SetModifiers(held);
    const UINT down = held.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    const UINT up = held.alt ? WM_SYSKEYUP : WM_KEYUP;
    LPARAM flags = 1 | static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC) << 16);
    if (held.alt) flags |= 1 << 29;
    PostMessageW(target, down, key, flags);
    Pump();
    if (IsWindow(target)) PostMessageW(target, up, key, flags | (1u << 30) | (1u << 31));
    Pump();
    SetModifiers({});
  }

  void Click(HWND control) {
    SendMessageW(control, BM_CLICK, 0, 0);
    Pump();
  }

  // The stored setting, or "<none>" when the value or its key is missing.
  std::wstring StoredSetting() const {
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(registry_.root(), L"Software\\Tessavik\\Morvane\\Settings", L"AlwaysOnTop", RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS) {
      return L"<none>";
    }
    return value;
  }

  void StoreSetting(DWORD type, const void* data, DWORD size) {
    RegKeyHandle key;
    RegCreateKeyExW(registry_.root(), L"Software\\Tessavik\\Morvane\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    key.put(), nullptr);
    RegSetValueExW(key.get(), L"AlwaysOnTop", 0, type, static_cast<const BYTE*>(data), size);
  }

  void StoreSetting(const std::wstring& text) {
    StoreSetting(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  bool KeyExists(const wchar_t* path) const {
    RegKeyHandle key;
    return RegOpenKeyExW(registry_.root(), path, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
  }

  std::vector<std::wstring> BoxTexts() const {
    std::vector<std::wstring> texts;
    for (const win::ErrorBox& box : boxes_) texts.push_back(box.text);
    return texts;
  }

  testing_support::TempDir dir_;
  testing_support::ScratchRegistry registry_;
  std::wstring models_;
  std::wstring program_;
  std::wstring config_;
  std::wstring start_directory_;
  std::vector<win::ErrorBox> boxes_;
  // The application's error boxes go here instead of to the screen.
  class BoxCatcher : public win::ErrorBoxes {
   public:
    explicit BoxCatcher(std::vector<win::ErrorBox>& boxes) : boxes_(boxes) {}
    void Show(const win::ErrorBox& box) override { boxes_.push_back(box); }

   private:
    std::vector<win::ErrorBox>& boxes_;
  };
  BoxCatcher box_catcher_{boxes_};
  testing_support::InstantFiles files_;  // a file kept in use is refused at once
  std::unique_ptr<TForm1> form_;
  bool quit_ = false;

 private:
  static void SetModifiers(Modifiers held) {
    BYTE state[256];
    GetKeyboardState(state);
    auto set = [&state](int key, bool down) { state[key] = down ? 0x80 : 0; };
    set(VK_SHIFT, held.shift);
    set(VK_LSHIFT, held.shift);
    set(VK_CONTROL, held.ctrl);
    set(VK_LCONTROL, held.ctrl);
    set(VK_MENU, held.alt);
    set(VK_LMENU, held.alt);
    SetKeyboardState(state);
  }
};

}  // namespace gui_testing
