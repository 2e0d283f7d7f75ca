// e2e_probe: a small console tool for the end-to-end tests. It looks at the running program from outside
// (its windows and their controls) and reads or resets the program's registry key, printing JSON as UTF-8.
//
//   e2e_probe windows CAPTION        every top-level window with exactly this caption, with its controls
//   e2e_probe regdump SUBKEY         the tree below HKEY_CURRENT_USER\SUBKEY: keys, values, types, data
//   e2e_probe regdelete SUBKEY       delete HKEY_CURRENT_USER\SUBKEY with everything below it
//   e2e_probe regset SUBKEY NAME VALUE   create the key and write VALUE as a REG_SZ value NAME
//   e2e_probe info                   the system's ANSI code page, the screen's dpi, whether this 32-bit program
//                                    runs under WoW64 (a 64-bit Windows) and the monitors' work areas
//   e2e_probe accessible CAPTION     what a screen reader hears of the window captioned CAPTION: the name, role
//                                    and state that Active Accessibility gives for it and for each of its controls
//   e2e_probe textsize CAPTION FACE HEIGHT   for each control of the window captioned CAPTION, the size of its
//                                    text in the font a form makes of FACE and HEIGHT (at 96 dpi) on this screen
//
// Control texts of another process are read with WM_GETTEXT: GetWindowText returns only captions there.

#include <windows.h>

#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "win/font.h"
#include "win/gdi.h"
#include "win/screen.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (unsigned char c : Utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes bytes unchanged: the tests read the output from a file.
void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The text of a control in another process; a hung target gives an empty text instead of a hang.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return {};
  std::vector<wchar_t> buffer(length + 1);
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                           2000, &copied))
    return {};
  return std::wstring(buffer.data(), copied);
}

std::wstring CaptionOf(HWND window) {
  wchar_t caption[512] = {};
  GetWindowTextW(window, caption, 512);
  return caption;
}

std::string RectJson(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
}

std::string Handle(HWND window) { return std::to_string(reinterpret_cast<UINT_PTR>(window)); }

std::string ControlJson(HWND control) {
  LONG style = GetWindowLongW(control, GWL_STYLE);
  std::string out = "{\"hwnd\":" + Handle(control) + ",\"class\":" + Json(ClassOf(control)) +
                    ",\"id\":" + std::to_string(GetDlgCtrlID(control)) + ",\"text\":" + Json(TextOf(control)) +
                    ",\"style\":" + std::to_string(static_cast<unsigned long>(style)) +
                    ",\"visible\":" + (IsWindowVisible(control) ? "true" : "false") +
                    ",\"enabled\":" + (IsWindowEnabled(control) ? "true" : "false");
  RECT rect = {};
  GetWindowRect(control, &rect);
  out += ",\"rect\":" + RectJson(rect);
  DWORD_PTR result = 0;
  if (lstrcmpiW(ClassOf(control).c_str(), L"Button") == 0 &&
      SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &result))
    out += ",\"check\":" + std::to_string(result);
  if (lstrcmpiW(ClassOf(control).c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
      SendMessageTimeoutW(control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &result))
    out += ",\"icon\":" + std::string(result ? "true" : "false");
  return out + "}";
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

std::string WindowJson(HWND window) {
  DWORD pid = 0;
  DWORD thread = GetWindowThreadProcessId(window, &pid);
  RECT rect = {}, client = {};
  GetWindowRect(window, &rect);
  GetClientRect(window, &client);
  RECT client_on_screen = client;
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client_on_screen), 2);
  HWND owner = GetWindow(window, GW_OWNER);
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(thread, &info);
  std::string out = "{\"hwnd\":" + Handle(window) + ",\"class\":" + Json(ClassOf(window)) +
                    ",\"caption\":" + Json(CaptionOf(window)) + ",\"pid\":" + std::to_string(pid) +
                    ",\"visible\":" + (IsWindowVisible(window) ? "true" : "false") +
                    ",\"enabled\":" + (IsWindowEnabled(window) ? "true" : "false") +
                    ",\"style\":" + std::to_string(static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE))) +
                    ",\"exstyle\":" + std::to_string(static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE))) +
                    ",\"rect\":" + RectJson(rect) + ",\"client\":" + RectJson(client) +
                    ",\"client_on_screen\":" + RectJson(client_on_screen) + ",\"focus\":" + Handle(info.hwndFocus) +
                    ",\"active\":" + Handle(info.hwndActive);
  out += ",\"owner\":";
  if (owner)
    out += "{\"hwnd\":" + Handle(owner) + ",\"class\":" + Json(ClassOf(owner)) +
           ",\"caption\":" + Json(CaptionOf(owner)) + ",\"visible\":" + (IsWindowVisible(owner) ? "true" : "false") +
           "}";
  else
    out += "null";
  out += ",\"controls\":[";
  bool first = true;
  for (HWND child : ChildrenOf(window)) {
    out += (first ? "" : ",") + ControlJson(child);
    first = false;
  }
  return out + "]}";
}

struct Search {
  std::wstring caption;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectByCaption(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (CaptionOf(window) == search->caption) search->found.push_back(window);
  return TRUE;
}

int Windows(const std::wstring& caption) {
  Search search{caption, {}};
  EnumWindows(CollectByCaption, reinterpret_cast<LPARAM>(&search));
  std::string out = "[";
  for (size_t i = 0; i < search.found.size(); ++i) out += (i ? ",\n" : "") + WindowJson(search.found[i]);
  Print(out + "]\n");
  return 0;
}

std::wstring TypeName(DWORD type) {
  switch (type) {
    case REG_SZ:
      return L"REG_SZ";
    case REG_EXPAND_SZ:
      return L"REG_EXPAND_SZ";
    case REG_DWORD:
      return L"REG_DWORD";
    case REG_BINARY:
      return L"REG_BINARY";
    case REG_MULTI_SZ:
      return L"REG_MULTI_SZ";
    default:
      return L"REG_" + std::to_wstring(type);
  }
}

// String values print as text, others as hex bytes.
std::string ValueData(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Up to the first NUL, as a reader of the value takes it.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    return Json(text.substr(0, text.find(L'\0')));
  }
  std::string hex = "\"";
  for (BYTE b : data) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    hex += buffer;
  }
  return hex + "\"";
}

void DumpKey(HKEY key, const std::wstring& path, std::string& out) {
  out += (out.size() > 1 ? ",\n" : "") + std::string("{\"key\":") + Json(path) + ",\"values\":[";
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD name_size = 16384, type = 0, data_size = 0;
    if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, nullptr, &data_size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(data_size);
    name_size = 16384;
    RegEnumValueW(key, i, name, &name_size, nullptr, &type, data.data(), &data_size);
    data.resize(data_size);
    out += std::string(i ? "," : "") + "{\"name\":" + Json(name) + ",\"type\":" + Json(TypeName(type)) +
           ",\"data\":" + ValueData(type, data) + "}";
  }
  out += "]}";
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD name_size = 256;
    if (RegEnumKeyExW(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    DumpKey(child, path + L"\\" + name, out);
    RegCloseKey(child);
  }
}

int RegDump(const std::wstring& subkey) {
  HKEY key = nullptr;
  std::string out = "[";
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DumpKey(key, subkey, out);
    RegCloseKey(key);
  }
  Print(out + "]\n");
  return 0;
}

int RegDelete(const std::wstring& subkey) {
  LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, subkey.c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
    RegDeleteKeyW(HKEY_CURRENT_USER, subkey.c_str());
    return 0;
  }
  Print("regdelete failed: " + std::to_string(status) + "\n");
  return 1;
}

int RegSet(const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 1;
  LSTATUS status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 0 : 1;
}

BOOL CALLBACK CollectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(list)->push_back(info.rcWork);
  return TRUE;
}

int Info() {
  std::vector<RECT> work_areas;
  EnumDisplayMonitors(nullptr, nullptr, CollectWorkArea, reinterpret_cast<LPARAM>(&work_areas));
  std::string areas;
  for (const RECT& area : work_areas) areas += (areas.empty() ? "" : ",") + RectJson(area);
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  Print("{\"acp\":" + std::to_string(GetACP()) + ",\"dpi\":" + std::to_string(win::RealScreen().Dpi(nullptr)) +
        ",\"wow64\":" + (wow64 ? "true" : "false") + ",\"work_areas\":[" + areas + "]}\n");
  return 0;
}

// The form's font is made again here, by the form's own function in the same prefix at the same dpi: a
// font handle of another process cannot be used in this one.
int TextSizes(const std::wstring& caption, const std::wstring& face, int height) {
  Search search{caption, {}};
  EnumWindows(CollectByCaption, reinterpret_cast<LPARAM>(&search));
  if (search.found.size() != 1) return 1;
  const int dpi = win::RealScreen().Dpi(nullptr);
  FontHandle font = win::CreateFormFont(face, height, dpi);
  win::ScopedGetDC dc(nullptr);
  win::ScopedSelectObject select(dc.get(), font.get());
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc.get(), &metrics);
  wchar_t used_face[LF_FACESIZE] = {};
  GetTextFaceW(dc.get(), LF_FACESIZE, used_face);
  std::string out = "{\"dpi\":" + std::to_string(dpi) + ",\"face\":" + Json(used_face) +
                    ",\"average_char_width\":" + std::to_string(metrics.tmAveCharWidth) + ",\"controls\":[";
  bool first = true;
  for (HWND child : ChildrenOf(search.found[0])) {
    const std::wstring text = TextOf(child);
    SIZE extent = {};
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
    out += std::string(first ? "" : ",") + "{\"hwnd\":" + Handle(child) + ",\"text\":" + Json(text) + ",\"size\":[" +
           std::to_string(extent.cx) + "," + std::to_string(extent.cy) + "]}";
    first = false;
  }
  Print(out + "]}\n");
  return 0;
}

// Name, role and state of a window's client object, as a screen reader reads them through Active Accessibility.
std::string AccessibleJson(HWND window) {
  std::string out = "{\"hwnd\":" + Handle(window) + ",\"class\":" + Json(ClassOf(window));
  IAccessible* accessible = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&accessible))) ||
      !accessible)
    return out + ",\"error\":\"no accessible object\"}";
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (accessible->get_accName(self, &name) == S_OK && name) {
    out += ",\"name\":" + Json(std::wstring(name, SysStringLen(name)));
  } else {
    out += ",\"name\":null";
  }
  SysFreeString(name);
  VARIANT role;
  VariantInit(&role);
  if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4) out += ",\"role\":" + std::to_string(role.lVal);
  VariantClear(&role);
  VARIANT state;
  VariantInit(&state);
  if (accessible->get_accState(self, &state) == S_OK && state.vt == VT_I4)
    out += ",\"state\":" + std::to_string(state.lVal);
  VariantClear(&state);
  accessible->Release();
  return out + "}";
}

int Accessible(const std::wstring& caption) {
  Search search{caption, {}};
  EnumWindows(CollectByCaption, reinterpret_cast<LPARAM>(&search));
  if (search.found.size() != 1) return 1;
  if (FAILED(CoInitialize(nullptr))) return 1;
  std::string out = "{\"window\":" + AccessibleJson(search.found[0]) + ",\"controls\":[";
  bool first = true;
  for (HWND child : ChildrenOf(search.found[0])) {
    out += (first ? "" : ",") + AccessibleJson(child);
    first = false;
  }
  CoUninitialize();
  Print(out + "]}\n");
  return 0;
}

// "\r", "\n" and "\t" in a text given on the command line, which could not carry them as they are; any other
// back slash stays as it is (paths).
std::wstring Unescaped(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
    if (text[i] == L'\\' && (next == L'r' || next == L'n' || next == L't')) {
      out += next == L'r' ? L'\r' : next == L'n' ? L'\n' : L'\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Puts a text into the edit field of the one window captioned `caption`, as a paste or another program's
// WM_SETTEXT would; the text may hold escaped line breaks.
int SetEditText(const std::wstring& caption, const std::wstring& text) {
  Search search{caption, {}};
  EnumWindows(CollectByCaption, reinterpret_cast<LPARAM>(&search));
  if (search.found.size() != 1) return 1;
  for (HWND child : ChildrenOf(search.found[0])) {
    wchar_t class_name[32] = {};
    GetClassNameW(child, class_name, 32);
    if (lstrcmpiW(class_name, L"Edit") != 0) continue;
    const std::wstring value = Unescaped(text);
    return SendMessageW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str())) ? 0 : 1;
  }
  return 1;
}

// Runs a program as a child of this Windows process (a script's or the dialog's run has a Windows parent; one
// started from a Unix shell has none), with this process's standard handles; its exit code is the probe's.
// The arguments may hold escaped line breaks.
int RunChild(const std::vector<std::wstring>& command) {
  std::vector<std::wstring> args;
  args.push_back(command[0]);
  for (size_t i = 1; i < command.size(); ++i) args.push_back(Unescaped(command[i]));
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) line += L' ';
    line += L'"' + arg + L'"';  // the arguments of the tests hold no quotes
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(args[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return 100;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 100;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int main() {
  // The wide command line keeps captions with umlauts intact whatever the code page.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args;
  for (int i = 1; argv && i < argc; ++i) args.push_back(argv[i]);
  LocalFree(argv);
  if (args.size() == 2 && args[0] == L"windows") return Windows(args[1]);
  if (args.size() == 2 && args[0] == L"regdump") return RegDump(args[1]);
  if (args.size() == 2 && args[0] == L"regdelete") return RegDelete(args[1]);
  if (args.size() == 4 && args[0] == L"regset") return RegSet(args[1], args[2], args[3]);
  if (args.size() == 1 && args[0] == L"info") return Info();
  if (args.size() == 2 && args[0] == L"accessible") return Accessible(args[1]);
  if (args.size() == 4 && args[0] == L"textsize") return TextSizes(args[1], args[2], _wtoi(args[3].c_str()));
  if (args.size() == 3 && args[0] == L"settext") return SetEditText(args[1], args[2]);
  if (args.size() >= 2 && args[0] == L"run") return RunChild(std::vector<std::wstring>(args.begin() + 1, args.end()));
  Print(
      "usage: e2e_probe windows CAPTION | regdump SUBKEY | regdelete SUBKEY | regset SUBKEY NAME VALUE | info | "
      "accessible CAPTION | textsize CAPTION FACE HEIGHT | settext CAPTION TEXT | run PROGRAM ARGS...\n");
  return 2;
}
