/*
 * Fills the launcher's task table with this program's start functions for the launcher check,
 * version check, install, update and the launcher updater.
 */
#include "src/window/shell/launcher_tasks.h"

#include "src/tasks/install_game.h"
#include "src/tasks/launcher_check.h"
#include "src/tasks/update_game.h"
#include "src/tasks/version_check.h"

LauncherTasks gLauncherTasks = {
    StartCheckLauncher, StartCheckVersion, StartInstallGame, StartUpdateGame, RunLauncherUpdater,
};
