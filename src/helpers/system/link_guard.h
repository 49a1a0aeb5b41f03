#pragma once

#include "src/helpers/system/folder_handle.h"

// The game folder and the launcher's own run folder are where the launcher writes, extracts,
// moves and deletes as administrator. Below them it follows no link: a junction or symbolic link
// that a program without administrator rights put there would otherwise carry an elevated write
// or delete into any folder it names. The program names these folders once it knows them; every
// path composed below one is then walked from it through handles, one folder relative to the
// one above, and a link met anywhere on the way is refused. Above them (a game folder moved
// elsewhere by a junction of the player's) links are the player's business and are followed.

// From now on, paths below `folder` (absolute) are walked without following links. Called by
// the program before its workers start; the names are kept for the rest of the run.
void GuardLinksBelow(const char* folder);
// Forgets every guarded folder (tests).
void ForgetGuardedFolders();
// Whether `path` lies below a guarded folder (or is one).
bool IsGuardedPath(const char* path);

// Makes the folders along the folder part of `filePath` that are missing, and makes sure that
// neither they nor the file itself (when it is there) is a link. Below a guarded folder the walk
// goes through handles: kDone; kLink for a link on the way (logged as
//   "\t[ERROR] Folders >> Link" and "\t>> <path>");
// kNotAFolder for a file where a folder belongs; kOpenFailed when a folder cannot be opened or
// made. Elsewhere nothing is done and the result is kDone (CreatePathFolders makes them by path).
FolderWalk PrepareFileTarget(const char* filePath);

// Deletes the file at `path`, as PrepareFileTarget walks to it: a link on the way is refused; a
// link at the path itself goes as a link. kDone (also when nothing was there), kLink, or
// kOpenFailed when the system refuses.
FolderWalk DeleteFileBelowGuard(const char* path);
