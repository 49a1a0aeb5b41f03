#pragma once

#include <windows.h>

// What the update does when an archive of the game could not be unpacked or packed: the archive
// in the game folder may be damaged and the temporary folder holds a half-built tree. Both go,
// then the player chooses between trying the whole update again (code 48) and leaving (code
// 4096). Runs on the update's thread, which ends right after it.
void UG_FailProcess(HWND window, const char* archivePath, const char* tempFolder);
