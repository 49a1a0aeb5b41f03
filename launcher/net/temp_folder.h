#pragma once

#include <windows.h>

// This run's temporary folder: where every download that is not meant to stay goes (the
// published launcher.gli and gvi.dat, the update's cabinets). Its name is fixed once per run; the
// folder itself is made by the first download into it and deleted when the launcher closes.

// Sets gSettings.tempFolder to the system's temporary path followed by 8 letters from a to x,
// drawn from a generator seeded with the tick count, and returns it. Called once, at set-up.
const char* MakeTempFolderName();

// Deletes the temporary folder tree, posting a progress advance per deleted file to `window`.
// Returns what FolderTree::DeleteTree returns.
int DeleteTempFolder(HWND window);
