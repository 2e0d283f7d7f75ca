#pragma once
// Saving with administrator rights, for the file steps only: when this user may not write the configuration
// file or a model file, the dialog asks, and on "Ja" starts this program with the verb "runas" for the steps
// still to do. The registry value stays the dialog's own step, in the operator's own context.

#include <windows.h>

#include <string>

#include "dialog/commit.h"

// A RefusedStepsHandler for the dialog. Asks "Zum Speichern von ... sind Administratorrechte nötig. Mit
// Administratorrechten speichern?" (Ja/Nein, question icon). Nein: raises `refusal`, the error box as
// without the question. Ja: runs this program from `start_directory` with the files-only command line for
// `rest` and waits for it, the windows disabled. Returns true when it did them; false when it failed with
// its own error box; raises a German error when the user refused the rights, it could not be started or it
// ended otherwise.
bool SaveWithAdministratorRights(const FileSteps& rest, const AccessDeniedError& refusal,
                                 const std::wstring& start_directory);

// Whether OK should carry the UAC shield: the configuration file exists, is none the program refuses
// (read-only, hidden, system), and this user may not open it for writing. Opens it without writing.
bool NeedsAdministratorRights(const std::wstring& config_path);

// Puts the UAC shield on the button.
void ShowShield(HWND button);
