#pragma once
// Bytes read as Latin-1, in UTF-8: how the portable code names an 8-bit text in a message. The program names
// such texts in the system's code page instead (win/text.h).

#include <string>
#include <string_view>

std::string Latin1ToUtf8(std::string_view bytes);
