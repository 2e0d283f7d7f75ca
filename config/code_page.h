#pragma once
// Lines are bytes in the system's 8-bit code page; messages are UTF-8.

#include <string>
#include <string_view>

std::string CodePageToUtf8(std::string_view bytes);
