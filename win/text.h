#pragma once
// Conversions between UTF-16 (the window and file APIs), UTF-8 (messages) and the 8-bit code page (file text).

#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
std::wstring CodePageToWide(std::string_view bytes);
// Characters the code page cannot hold become its default character.
std::string WideToCodePage(std::wstring_view wide);
