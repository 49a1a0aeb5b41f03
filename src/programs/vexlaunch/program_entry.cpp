// The launcher's process entry: one launcher per machine, the launch parameters handed to the
// game through the registry, then the main window until the run ends.
#include <windows.h>

#include <cstring>

#include "src/core/codes/resource_ids.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/system/instance_lock.h"
#include "src/programs/vexlaunch/launch_parameters.h"
#include "src/window/shell/main_window.h"

namespace {

enum ExitCode : int { kExitNotStarted = 0, kExitRan = 1, kExitAlreadyRunning = 1 };

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR parameters, int) {
    const InstanceClaim claim = gWindow.instanceLock.Claim();
    if (claim == InstanceClaim::kTaken || claim == InstanceClaim::kFailed)
        return kExitAlreadyRunning;

    // The parameter string may carry the player's login ticket: the debugger output gets only
    // its length, never the text.
    DebugTrace("Launch parameters: %u characters", static_cast<unsigned>(std::strlen(parameters)));

    if (!StoreLaunchParameters(parameters)) return kExitNotStarted;

    gWindow.instance = instance;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_LAUNCHER), nullptr, MainWindowProc, 0);

    CloseLauncherLog();
    return kExitRan;
}
