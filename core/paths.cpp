#include "core/paths.h"

#include <algorithm>

namespace {
// Beyond this the plain form of a path may not reach the file: MAX_PATH counts the NUL, and folders stop at 248.
constexpr size_t kLongestPlainPath = 240;

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameLetters(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

}  // namespace

std::wstring TempPathFor(const std::wstring& target, unsigned number) {
  // Digits through std::to_string: std::to_wstring would link the C library's whole wide printf.
  const std::string digits = std::to_string(number);
  return target + L"." + std::wstring(digits.begin(), digits.end()) + std::wstring(kTempSuffix);
}

bool IsTempNameOf(std::wstring_view name, std::wstring_view target_name) {
  if (name.size() < target_name.size() + 2 + kTempSuffix.size()) return false;
  if (!SameLetters(name.substr(0, target_name.size()), target_name) || name[target_name.size()] != L'.') return false;
  if (!SameLetters(name.substr(name.size() - kTempSuffix.size()), kTempSuffix)) return false;
  const std::wstring_view number =
      name.substr(target_name.size() + 1, name.size() - target_name.size() - 1 - kTempSuffix.size());
  return std::all_of(number.begin(), number.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t last = path.find_last_of(L'\\');
  return last == std::wstring::npos ? std::wstring(L".") : path.substr(0, last);
}

std::wstring NameOf(const std::wstring& path) {
  const size_t last = path.find_last_of(L'\\');
  return last == std::wstring::npos ? path : path.substr(last + 1);
}

std::wstring ExtendedLengthPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

std::wstring CallablePath(const std::wstring& absolute_path) {
  return absolute_path.size() > kLongestPlainPath ? ExtendedLengthPath(absolute_path) : absolute_path;
}
