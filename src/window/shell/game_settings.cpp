#include "src/window/shell/game_settings.h"

#include <windows.h>

#include <cstdint>

#include "src/core/base/lenient_decimal.h"
#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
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

void DeleteInGameFolder(const char* name) {
    char path[MAX_PATH];
    if (JoinStepPath(kStep, path, sizeof path, "%s\\%s", gSettings.moduleFolder, name))
        DeleteFileA(path);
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

    WriteRegistryString(HKEY_LOCAL_MACHINE, key, "ForceSetting", published);
    DeleteInGameFolder("Profiles\\Player.txt");
    DeleteInGameFolder("Display.cfg");
}
