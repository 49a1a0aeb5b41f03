#pragma once

#include <windows.h>

// Which archive step failed. An archive that failed to unpack may be damaged. One whose new copy
// failed to pack is still whole: the new copy is written beside it and moved over it only once
// it is complete. One whose patch in place failed before its header was rewritten is whole too
// (the new bytes lie after its end, unreferenced); one whose header write failed is in doubt.
enum class FailedStep { Unpack, Pack, Patch, PatchHeader };

// What the update does when an archive of the game could not be unpacked or packed: an archive
// that may be damaged is deleted (the retry, finding it missing, fetches all its files again),
// a whole one is kept (the retry or the next start updates it again), and the temporary folder,
// with its half-built tree, goes. Then the player chooses between trying the whole update again
// (code 48) and leaving (code 4096). Runs on the update's thread, which ends right after it.
void UG_FailProcess(HWND window, const char* archivePath, const char* tempFolder,
                    FailedStep step);
