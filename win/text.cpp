/*
 * Converts text between UTF-16 and either UTF-8 or the ANSI code page. Each conversion calls the
 * Windows function twice: once with no buffer to learn the output length, then again to fill a
 * string of that length.
 */
#include "win/text.h"

#include <windows.h>

namespace {
std::wstring ToWide(UINT code_page, std::string_view text) {
  if (text.empty()) return {};
  // With a null buffer, the call returns the needed count of wide characters. The explicit length
  // means no terminator is counted.
  int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string FromWide(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  // This is the same sizing call as above, but the count is in bytes.
  int size =
      WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}
}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }
std::wstring CodePageToWide(std::string_view bytes) { return ToWide(CP_ACP, bytes); }
std::string WideToCodePage(std::wstring_view wide) { return FromWide(CP_ACP, wide); }
