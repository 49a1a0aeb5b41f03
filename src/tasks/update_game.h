#pragma once

#include <windows.h>

#include <cstdint>

#include "src/protocol/worker_params.h"

// Brings the game folder in line with the downloaded version information, file by file: plans
// with the two documents' file lists, downloads every new or changed file as a cabinet of its
// own, unpacks the affected rez archives into the temporary folder, puts the new files in place,
// deletes what is no longer listed, packs the archives again and records the new gvi.dat. Every
// stage, its progress and its outcome reach the window as WM_LAUNCHER_NOTIFY posts; a failed
// archive command hands over to the failure recovery. A keyed launcher (publisher_keys.h) also
// fetches every cabinet as its object (object_path.h; one the manifest does not list is refused),
// fetches again what the start-up check found damaged, checks each cabinet against the release's
// manifest before extracting it and every file it wrote before recording gvi.dat (a refusal is
// (32, 6), and gvi.dat stays the old one), and puts the manifest beside the game just before
// gvi.dat.

// Starts UpdateGame on the update record (the port is not used: downloads go to port 80), with
// up to `transfers` files downloaded at a time (held to 1 to 8). Does not reset the cancel flag.
// Always returns 1.
int StartUpdateGame(HWND window, const char* gameFolder, const char* tempFolder,
                    const char* gameName, const char* host, uint16_t port, const char* path,
                    const char* user, const char* password, uint32_t transfers);

// The thread procedure; its argument is the update record.
DWORD WINAPI UpdateGame(LPVOID record);
