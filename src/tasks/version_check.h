#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "src/core/release/release_manifest.h"
#include "src/protocol/worker_params.h"

// The version check, the task that decides what happens to the game: it loads the game folder's
// gvi.dat, downloads the published one into the temporary folder, compares the two and posts one
// decision: 64 full installation, 48 update, 13 then 5 current; or 7 stopped, 8 network failure,
// 32 faulty version information. The two documents stay loaded (InstalledVersionInfo,
// LatestVersionInfo) for the update and the game start.
//
// A launcher with built-in publisher keys first takes the release's game.manifest
// (LatestGameManifest, release_check.h) and loads the published gvi.dat only when the manifest
// vouches for it; with the versions equal it also checks the game folder against the installed
// manifest (FindDamagedInstalledFiles) and decides an update when anything is missing or damaged.
// A folder without a signed record of its own (an unkeyed launcher installed it) is vouched for
// by nothing: every file the update keeps is checked by hash against the published release once,
// and what differs is fetched again with the update. A keyed launcher takes gvi.dat as its object
// (object_path.h). A manifest of an older release than the player accepted is no error: the
// installed game is checked against its own manifest as at any start (a damaged file is fetched
// again from the installed release) and started; with no signed installation to go by it is
// refused. A refusal posts (32, kReleaseRefused). An installed gvi.dat that does not load, beside an
// installed manifest that does, is repaired rather than installed anew: the game folder is
// compared with the published manifest file by file, by hash, and the update fetches only what
// differs.

// Fills the check record (the port is not kept: downloads always use port 80) and starts
// CheckVersion on its own thread. Returns whether the thread started.
int StartCheckVersion(HWND window, const char* gameFolder, const char* tempFolder,
                      const char* gameName, const char* host, uint16_t port, const char* path,
                      const char* user, const char* password);

// The task's thread procedure; its argument is the check record. Returns 0.
DWORD WINAPI CheckVersion(LPVOID record);

// 1 when every archive of a REZ section ("game\<base>.rez") and every plain file of a FILES
// section of LatestVersionInfo is in the record's game folder, else 0.
int CheckInstalledFiles(const WorkerParams& record);

// How closely FindDamagedInstalledFiles looks at the game folder.
enum class DamageScan {
    // Every plain file of a FILES section of LatestVersionInfo by its size, every member of every
    // archive of a REZ section by the size its archive's listing gives, and the game program
    // (GAME_INFO's EXECUTABLE) by its hash: the start-up check, which must cost next to nothing.
    Sizes,
    // Every plain file and archive member by its hash, but only those whose stamps
    // InstalledVersionInfo gives alike (the others change with the update): the first meeting of
    // a keyed launcher with a folder that has no signed record of its own.
    ContentsOfEqualStamps,
    // Every plain file and archive member by its hash: a repair, where nothing else is known.
    Contents,
};

// How a scan ended: a scan that reads contents asks the player's stop question between files.
enum class DamageScanEnd { Finished, Stopped };

// Checks the game folder against `reference`'s installed entries as `scan` says. Fills
// DamagedInstalledFiles() (release_check.h), logging "Release >> Damaged <name>" for each.
// With a `shown` task record, a scan of contents shows on its window: it posts a total of the
// bytes it will read and advances as it reads them, and when the player confirms the stop
// question it ends at once (Stopped; what it found so far stays listed).
DamageScanEnd FindDamagedInstalledFiles(const char* gameFolder, const ReleaseManifest& reference,
                                        DamageScan scan, const WorkerParams* shown = nullptr);
