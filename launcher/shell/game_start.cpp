/*
 * Starts the game at the end of a ready run. It makes sure the published version information is
 * loaded, builds a command line from the EXECUTABLE in GAME_INFO, deletes the temporary folder,
 * hides the window and launches the game with WinExec. It then closes the launcher.
 */
#include "launcher/shell/game_start.h"


#include "launcher/messages/catalogue_texts.h"
#include "launcher/messages/launcher_log.h"
#include "launcher/messages/message_catalog.h"
#include "launcher/net/path_folders.h"
#include "launcher/net/temp_folder.h"
#include "launcher/protocol/launcher_settings.h"
#include "launcher/shell/game_command_line.h"
#include "launcher/shell/launcher_flow.h"
#include "launcher/shell/main_window.h"
#include "launcher/update/path_join.h"
#include "launcher/update/shared_version_info.h"

namespace {

// The quoted program path (up to 260 + 64 bytes), the options and the lobby server (256).
constexpr size_t kCommandLineSize = 1024;

}  // namespace

void StartGame(HWND window) {
    KillTimer(window, kReadyTimer);

    VersionInfoDocument& latest = LatestVersionInfo();
    // When the check never loaded the document, the copy in the module folder is loaded. A failed
    // join or load leaves it unloaded, and the GAME_INFO test below then handles that case.
    if (!latest.IsLoaded()) {
        char path[MAX_PATH];
        // Without the document the game cannot be started: the player is told below.
        if (JoinStepPath("StartGame", path, sizeof path, "%s\\%s", gSettings.moduleFolder,
                         "gvi.dat"))
            latest.Load(path);
    }
    const VersionInfoSection* gameInfo = latest.FindSection("GAME_INFO");
    if (gameInfo == nullptr) {
        MessageBoxA(window, MessageCatalog::Instance().Text(catalogue::kNoGameInfo), "Vantorel",
                    MB_ICONINFORMATION);
        CloseLauncher(window, 1);
        return;
    }

    char commandLine[kCommandLineSize];
    // A composition that returns 0 empties the line, so no program runs, but the temporary folder
    // is still deleted and the launcher still closes.
    if (ComposeGameCommandLine(gameInfo->GetValue("EXECUTABLE"), commandLine,
                               sizeof commandLine) == 0)
        commandLine[0] = '\0';
    DebugTrace("%s", commandLine);

    DeleteTempFolder(window);
    ShowWindow(window, SW_HIDE);
    if (commandLine[0] != '\0') WinExec(commandLine, SW_SHOWNORMAL);
    CloseLauncher(window, 0);
}
