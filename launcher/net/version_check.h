#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/protocol/worker_params.h"

// The version check, the task that decides what happens to the game: it loads the game folder's
// gvi.dat, downloads the published one into the temporary folder, compares the two and posts one
// decision: 64 full installation, 48 update, 13 then 5 current; or 7 stopped, 8 network failure,
// 32 faulty version information. The two documents stay loaded (InstalledVersionInfo,
// LatestVersionInfo) for the update and the game start.

// Fills the check record (the port is not kept: downloads always use port 80) and starts
// CheckVersion on its own thread. Always returns 1.
int StartCheckVersion(HWND window, const char* gameFolder, const char* tempFolder,
                      const char* gameName, const char* host, uint16_t port, const char* path,
                      const char* user, const char* password);

// The task's thread procedure; its argument is the check record. Returns 0.
DWORD WINAPI CheckVersion(LPVOID record);

// 1 when every archive of a REZ section ("game\<base>.rez") and every plain file of a FILES
// section of LatestVersionInfo is in the record's game folder, else 0.
int CheckInstalledFiles(const WorkerParams& record);
