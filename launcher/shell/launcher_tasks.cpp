/*
 * Fills the launcher's task table with the start functions of the launcher check, version check,
 * installation, update and updater.
 */
#include "launcher/shell/launcher_tasks.h"

#include "launcher/net/install_game.h"
#include "launcher/net/launcher_check.h"
#include "launcher/net/version_check.h"
#include "launcher/update/update_game.h"

LauncherTasks gLauncherTasks = {
    StartCheckLauncher, StartCheckVersion, StartInstallGame, StartUpdateGame, RunLauncherUpdater,
};
