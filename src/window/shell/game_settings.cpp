#include "src/window/shell/game_settings.h"

#include <windows.h>

#include <cstdint>

#include "src/core/base/lenient_decimal.h"
#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/shared_version_info.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/system/registry_store.h"
#include "src/protocol/launcher_settings.h"

namespace {

constexpr int64_t kNothingRecorded = -1;
constexpr char kStep[] = "WriteGameSettings";

int64_t RecordedGeneration(const char* key) {
    // The value is read with a 260-byte buffer; the byte behind it ends a stored text that came
    // without its terminator.
    constexpr DWORD kValueBuffer = 260;
    char text[kValueBuffer + 1] = {};
    if (!ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "ForceSetting", text, kValueBuffer))
        return kNothingRecorded;
    return ReadDecimal64(text);
}

// True when the file is gone: deleted now, or not there to begin with. A file that stays (held
// open by the game or another program without delete sharing, read-only, a path too long) is
// logged, and the reset waits for the next run.
bool DeleteInGameFolder(const char* name) {
    char path[MAX_PATH];
    if (!JoinStepPath(kStep, path, sizeof path, "%s\\%s", gSettings.moduleFolder, name))
        return false;
    if (DeleteFileA(path)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    WriteLog("\t[ERROR] %s >> Delete %s (%lu)", kStep, name, static_cast<unsigned long>(error));
    return false;
}

}  // namespace

void WriteGameSettings() {
    VersionInfoDocument& latest = LatestVersionInfo();
    if (!latest.IsLoaded()) {
        char path[MAX_PATH];
        if (!JoinStepPath(kStep, path, sizeof path, "%s\\%s", gSettings.tempFolder,
                          names::kVersionDocument) ||
            !latest.Load(path))
            return;
    }
    const VersionInfoSection* gameInfo = latest.FindSection("GAME_INFO");
    if (gameInfo == nullptr) return;

    const char* published = gameInfo->GetValue("FORCESETTING");
    char key[MAX_PATH];
    if (!JoinStepPath(kStep, key, sizeof key, "%s\\%s", names::kRegistryRoot,
                      gSettings.cdnGameName))
        return;
    if (ReadDecimal64(published) <= RecordedGeneration(key)) return;

    // The generation is recorded only once both files are gone: recorded first, a file that
    // could not be deleted would never be reset.
    const bool playerDeleted = DeleteInGameFolder(names::kPlayerProfile);
    const bool displayDeleted = DeleteInGameFolder(names::kDisplaySettings);
    if (!playerDeleted || !displayDeleted) return;
    WriteRegistryString(HKEY_LOCAL_MACHINE, key, "ForceSetting", published);
}
