#pragma once

#include <windows.h>


// The archive commands of the update: unpacking an installed archive, and packing a folder into
// an archive of the game folder.
//
// A new archive is written beside the one it replaces (its side name, "<archive>.vexnew"), put
// on the disk by the rez layer as it is closed, and moved over the old one (write-through) only
// once the pack command succeeded, so a crash or a power cut while packing or just after the
// move leaves the old archive or the new one whole, never a half-written or zero-filled one.

// Tests and benchmarks: false makes every archive the update touches take the rebuild path
// (unpacked, changed and packed whole) instead of being patched in place. True by default.
void SetInPlacePatching(bool enabled);
bool InPlacePatching();

// Unpacks `archive` into `folder` (its top directories become folders there). False when the
// archive command failed.
bool UnpackArchive(const char* archive, const char* folder);

// Packs `folder` into `archive`: below one top directory named after the folder
// (`underFolderName`), or at the top level (then `folder` ends in "\"). False when the command
// failed or the new archive could not be moved over the old one, which is then as it was.
bool PackFolder(const char* folder, const char* archive, bool underFolderName);
