#pragma once

#include <windows.h>

#include <cstdint>

#include "src/protocol/worker_params.h"

// The full installation, the task that puts the whole game into the launcher's folder: it
// downloads "<path>/<game>_full/full.cab" into the game folder as full.cab.part (continuing what
// a cut run left there), makes sure the disk can hold it (asking the player when it looks short),
// and only then clears the folder (keeping the launcher's own files and the package) and extracts
// the package into it, gvi.dat last. A run cut at any point therefore leaves a launcher that can
// start again and finish the job. A keyed launcher (publisher_keys.h) first fetches the
// release's signed manifest ("<path>/<game>_patch/game.manifest") into the temporary folder
// (one of an older release than the player accepted is refused: there is nothing to keep), takes
// the package as its object (object_path.h), checks the whole package against it before anything
// reads it, checks every file the package
// wrote before gvi.dat is recorded, and puts the manifest in place beside the game just before
// gvi.dat. It ends with one of: 3 installed, 7 stopped, 8 network failure, 65536 extraction
// failed, (32, 6) a release refused (a refused package is dropped, and the game folder is not
// touched). The player's Cancel reaches it through RequestInstallCancel
// (worker_params.h).

// Fills the install record (the port is not kept: downloads always use port 80) and starts
// InstallGame on its own thread. Returns non-zero when the thread was started.
int StartInstallGame(HWND window, const char* gameFolder, const char* tempFolder,
                     const char* gameName, const char* host, uint16_t port, const char* path,
                     const char* user, const char* password);

// The task's thread procedure; its argument is the install record. Returns 0.
DWORD WINAPI InstallGame(LPVOID record);

// The space rule: three times the package, in whole megabytes of the package (rounded down), so
// a package under 1 MB needs nothing.
constexpr uint32_t kMegabyte = 1048576;
constexpr uint32_t RequiredMegabytes(uint32_t packageLength) {
    return packageLength / kMegabyte * 3;
}
