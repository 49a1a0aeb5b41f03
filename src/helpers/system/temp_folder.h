#pragma once

#include <windows.h>

#include <cstddef>

#include "src/core/base/handles_win32.h"

// This run's temporary folder: where every download that is not meant to stay goes (the
// published launcher.gli and gvi.dat, the update's cabinets). It is made once per run, at set-up,
// and deleted when the launcher closes.
//
// The launcher runs elevated while its temporary folder lies below the player's own temporary
// path, where any program of the player may plant a folder or a link. So its name is
// unpredictable (drawn from the system's cryptographic random source), and the folder is created
// and opened in one call with a descriptor of its own (owner Administrators, full control for
// SYSTEM and Administrators alone, nothing inherited, a High mandatory label): whatever already
// has the name belongs to somebody else and is never used, and nothing below the player's
// rights can change what the launcher puts inside. The run holds the folder open without delete
// sharing until it deletes it, so it cannot be renamed away either.
//
// A run that is cut (killed, crashed, a power cut) cannot delete its folder, which may hold a
// whole game package. So every run records its folder in the registry (names::kRunFoldersKey,
// writable by administrators alone) and drops the record once the folder is gone. The next start
// removes the recorded folders that no running launcher holds, and nothing else in the temporary
// path: the hold, which the system drops when the process ends however it ends, says whether a
// recorded folder's run still runs.

// Fills `count` bytes with random bytes. Returns 1, or 0 when no random bytes could be had.
using RandomBytesSource = int (*)(unsigned char* bytes, size_t count);

// The system's cryptographic random source.
int SystemRandomBytes(unsigned char* bytes, size_t count);

// The security descriptor of a run folder, in SDDL form.
const wchar_t* RunFolderSddl();

// Creates a new folder in `base` (a folder path with its final "\") named with 8 letters from a to
// x drawn from `random`, with the descriptor of RunFolderSddl, writes its path to `folder` and
// returns the folder held open (without delete sharing, so that nobody can delete or rename it).
// A name that exists already is never used: another is drawn. Returns an empty handle with
// `folder` empty when `base` is not an absolute path, the path would not fit, or no new folder
// could be created.
UniqueFile MakeFreshFolder(char* folder, size_t size, const char* base, RandomBytesSource random);

// Makes this run's temporary folder in the system's temporary path, records it below
// names::kRunFoldersKey, holds it until DeleteTempFolder, and stores its path in
// gSettings.tempFolder. Returns 1, or 0 with a log line and gSettings.tempFolder empty: without it
// the launcher can download nothing.
int MakeTempFolder();
// The same, recorded below `recordKey` (HKEY_LOCAL_MACHINE, the launcher's registry view).
int MakeTempFolder(const char* recordKey);

// Deletes the tree of `folder`, posting a progress advance per deleted file to `window`. When
// `folder` itself is a link, only the link goes. This run's own folder stays (its hold keeps it),
// emptied. Returns what FolderTree::DeleteTree returns (1 for a removed link).
int DeleteTempTree(HWND window, const char* folder);

// Deletes this run's temporary folder, with its log line, and drops its record once it is gone:
// a folder that cannot be emptied (a file still in use) stays recorded for the next start.
// Returns 1 when the folder is gone, else 0.
int DeleteTempFolder(HWND window);

// Removes the run folders recorded below `recordKey` (HKEY_LOCAL_MACHINE, the launcher's registry
// view) that no running launcher holds, and drops their records. Nothing is touched at a record
// that is no run folder path (8 letters from a to x after an absolute folder), at a folder still
// held (its record stays), nor at a link or a file at a recorded name; the records of those and of
// folders that are gone are dropped. A folder that cannot be emptied stays recorded for the next
// start. Nothing unrecorded is ever touched. Writes a log line per removed folder and returns how
// many went.
int RemoveEarlierTempFolders(const char* recordKey);

// RemoveEarlierTempFolders below names::kRunFoldersKey, where MakeTempFolder records them.
int RemoveEarlierTempFolders();
