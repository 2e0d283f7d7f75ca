#include <windows.h>

#include "config/code_page.h"
#include "win/text.h"

std::string CodePageToUtf8(std::string_view bytes) { return WideToUtf8(CodePageToWide(bytes)); }
