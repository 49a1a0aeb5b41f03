#pragma once

#include <windows.h>

#include <cstddef>

// This run's temporary folder: where every download that is not meant to stay goes (the
// published launcher.gli and gvi.dat, the update's cabinets). It is made once per run, at set-up,
// and deleted when the launcher closes.
//
// The launcher runs elevated while its temporary folder lies below the player's own temporary
// path, where any program of the player may plant a link. So its name is unpredictable (drawn
// from the system's cryptographic random source), the folder is always one that this run created
// itself (an existing name is never reused), and a link at the top is never followed.
//
// A run that is cut (killed, crashed, a power cut) cannot delete its folder, which may hold a
// whole game package. So every run marks its folder with a file of its own, kRunMarker, and holds
// that file open without delete sharing until it deletes the folder: the mark says the folder is
// the launcher's, and the hold, which the system drops when the process ends however it ends,
// says whether its run still runs. The next start removes the marked folders that nobody holds.

// The marker file in each run folder.
extern const char kRunMarker[];

// Fills `count` bytes with random bytes. Returns 1, or 0 when no random bytes could be had.
using RandomBytesSource = int (*)(unsigned char* bytes, size_t count);

// The system's cryptographic random source.
int SystemRandomBytes(unsigned char* bytes, size_t count);

// Creates a new folder in `base` (a folder path with its final "\") named with 8 letters from a to
// x drawn from `random`, and writes its path to `folder`. A name that exists already is never
// used: another is drawn. Returns 1, or 0 with `folder` empty when `base` is not an absolute path,
// the path would not fit, or no new folder could be created.
int MakeFreshFolder(char* folder, size_t size, const char* base, RandomBytesSource random);

// Makes this run's temporary folder in the system's temporary path, marks it and holds the mark
// until DeleteTempFolder, and stores its path in gSettings.tempFolder. Returns 1, or 0 with a log
// line and gSettings.tempFolder empty: without it the launcher can download nothing.
int MakeTempFolder();

// Deletes `folder` as a temporary folder: its tree, posting a progress advance per deleted file
// to `window`. When `folder` itself is a link, only the link goes. Returns what
// FolderTree::DeleteTree returns (1 for a removed link).
int DeleteTempTree(HWND window, const char* folder);

// Drops this run's hold on its mark and deletes its temporary folder, with its log line. The
// mark goes last, once nothing else is left: a folder that cannot be emptied (a file still in
// use) stays marked for the next start. Returns what DeleteTempTree returns.
int DeleteTempFolder(HWND window);

// Removes the run folders of earlier runs directly in `base` (a folder path with its final "\"):
// folders named with 8 letters from a to x that hold a marker nobody holds. Nothing else is
// touched: not a folder of another name or without a marker, not a folder whose run still runs,
// not a link. Writes a log line per removed folder and returns how many went.
int RemoveEarlierTempFolders(const char* base);

// RemoveEarlierTempFolders in the system's temporary path, where MakeTempFolder makes them.
int RemoveEarlierTempFolders();
