/*
 * Runs the rez tool's "X" command to unpack and its "C" command to pack, and keeps the in-place
 * patching switch in an atomic flag so any thread can read or set it.
 */
#include "src/tasks/update_packing.h"

#include <atomic>
#include <cstdio>

#include "src/core/base/handles_win32.h"
#include "src/core/rez/rez_commands.h"
#include "src/helpers/system/replace_file.h"

namespace {

constexpr int kToolCommandsOff = 1;

std::atomic<bool> gInPlacePatching{true};

}  // namespace

void SetInPlacePatching(bool enabled) { gInPlacePatching = enabled; }
bool InPlacePatching() { return gInPlacePatching; }

bool UnpackArchive(const char* archive, const char* folder) {
    return RunRezCommand("X", archive, folder, kToolCommandsOff, 0) >= 0;
}

bool PackFolder(const char* folder, const char* archive, bool underFolderName) {
    char fresh[MAX_PATH] = {};
    const bool packed =
        SideFileName(archive, fresh, sizeof fresh) &&
        RunRezCommand("C", fresh, folder, kToolCommandsOff, underFolderName ? 1 : 0) >= 0 &&
        MoveWrittenFileOver(fresh, archive);
    // fresh starts zeroed, so nothing is deleted when no side name was made; after a failed
    // command or move, the leftover side file is removed.
    if (!packed && fresh[0] != '\0') DeleteFileA(fresh);
    return packed;
}
