#include "src/window/shell/player_speed_limit.h"

#include <windows.h>

#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/pace/speed_steps.h"
#include "src/helpers/system/registry_store.h"
#include "src/protocol/worker_params.h"

namespace {

// The same steady clock as the transfers that ask the pace.
void PutInForce(uint32_t kilobytesPerSecond) {
    gTransferPace.SetLimit(BytesPerSecondOf(kilobytesPerSecond), GetTickCount64());
}

// The kept step, or 0 when there is none that may be taken.
uint32_t KeptStep() {
    DWORD kept = 0;
    switch (ReadRegistryNumber(HKEY_CURRENT_USER, names::kPlayerGameKey, names::kSpeedLimitValue,
                               &kept)) {
        case RegistryNumber::Missing:
            return 0;
        case RegistryNumber::NotNumber:
            WriteLog("SpeedLimit >> Not A DWORD: No Limit");
            return 0;
        case RegistryNumber::Read:
            break;
    }
    if (IsSpeedStep(kept)) return kept;
    WriteLog("SpeedLimit >> %lu KB/s Is No Step: No Limit", static_cast<unsigned long>(kept));
    return 0;
}

}  // namespace

void RestorePlayerSpeedLimit() {
    const uint32_t kept = KeptStep();
    if (kept != 0) WriteLog("SpeedLimit >> %lu KB/s", static_cast<unsigned long>(kept));
    PutInForce(kept);
    gTransferPace.Resume();
}

void ChoosePlayerSpeedLimit(uint32_t kilobytesPerSecond) {
    PutInForce(kilobytesPerSecond);
    WriteLog("SpeedLimit >> %lu KB/s", static_cast<unsigned long>(kilobytesPerSecond));
    // Not kept, the choice still holds for this run; the next one starts without it.
    if (WriteRegistryNumber(HKEY_CURRENT_USER, names::kPlayerGameKey, names::kSpeedLimitValue,
                            kilobytesPerSecond) == 0)
        WriteLog("\t[ERROR] SpeedLimit >> Keep %lu",
                 static_cast<unsigned long>(kilobytesPerSecond));
}

uint32_t SpeedLimitInForce() {
    return static_cast<uint32_t>(gTransferPace.Limit() / 1024);
}
