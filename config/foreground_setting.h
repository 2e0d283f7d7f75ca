#pragma once
// The flag "Modell immer im Vordergrund": HKEY_CURRENT_USER\Software\Tessavik\Morvane\Settings, value
// "AlwaysOnTop", a string "1" or "0".

// Creates "Software\Tessavik" and "Morvane" when missing, never "Settings". A missing key or value reads
// false; string values are read with the lenient integer conversion, true when not 0.
bool ReadForegroundSetting();

// Creates the keys when missing and writes "1" or "0".
void WriteForegroundSetting(bool flag);
