#pragma once
// Where a model file keeps its foreground flag: found from the marker line "vantori.dll" through three
// counts. Positions are computed in 64 bits so no count can make them wrap.

#include <cstdint>
#include <string_view>

#include "core/line_list.h"

// First line that contains "vantori.dll" with ASCII A-Z lowered; raises the list index error with the
// line count when there is none.
std::int64_t FindMarkerLine(const LineList& lines);

// Index of the flag line: m + a + 6b + c + 79. Raises the list index error for a position outside the
// list, "'%s' ist kein gültiger Integerwert" for a count that is no integer, and
// "Datei %s enthält einen ungültigen Zähler (%d)" (file_name in UTF-8) for a negative count.
std::int64_t FindFlagLine(const LineList& lines, std::string_view file_name);

// Whether a folder entry's (long) name is a model file's: it ends in ".mqx", letter case aside. The search
// pattern "*.mqx" also matches "b.mqxalt" through its short name "B~1.MQX"; this is what keeps it out.
bool IsModelFileName(std::wstring_view name);

// Replaces the flag line with "1" or "0".
void SetFlagLine(LineList& lines, bool flag, std::string_view file_name);
