#pragma once
// The flag "Modell immer im Vordergrund": HKEY_CURRENT_USER\Software\Tessavik\Morvane\Settings, value
// "AlwaysOnTop", a string "1" or "0".

// The overloads taking a RegistryApi are for tests that make registry calls fail; the program uses the others.
class RegistryApi;

// Creates "Software\Tessavik" and "Morvane" when missing, never "Settings". A "Settings" key that is missing
// or cannot be opened, or a missing value, reads false; string values are read up to their first NUL with the
// lenient integer conversion, true when not 0; another type holding no data reads false.
// Raises "Ungültiger Datentyp für 'AlwaysOnTop'" for another type holding data, "Fehler beim Holen der Daten
// für 'AlwaysOnTop'" when the value cannot be read, and "Erzeugung von Schlüssel %s mißlungen" naming
// "Software\Tessavik" or "Morvane" when that key cannot be opened or created.
bool ReadForegroundSetting();
bool ReadForegroundSetting(const RegistryApi& registry);

// Creates the keys when missing and writes "1" or "0" as a string. Raises "Erzeugung von Schlüssel %s
// mißlungen" naming the key that cannot be opened or created (nothing is written then), and "Fehler beim
// Setzen der Daten für 'AlwaysOnTop'" when the value cannot be written.
void WriteForegroundSetting(bool flag);
void WriteForegroundSetting(bool flag, const RegistryApi& registry);
