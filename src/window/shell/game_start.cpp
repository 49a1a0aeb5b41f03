#include "src/window/shell/game_start.h"

#include <cstring>
#include <string>

#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/shared_version_info.h"
#include "src/helpers/system/held_file.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/system/temp_folder.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/release_check.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/error_report.h"
#include "src/messages/message_catalog.h"
#include "src/protocol/launcher_settings.h"
#include "src/window/shell/game_command_line.h"
#include "src/window/shell/launcher_flow.h"
#include "src/window/shell/main_window.h"

namespace {

// The quoted program path (up to 260 + 64 bytes), the options and the lobby server (256).
constexpr size_t kCommandLineSize = 1024;
constexpr char kStep[] = "StartGame";

// The program a command line starts: the path between its first two double quotes.
std::string ProgramOf(const char* commandLine) {
    if (commandLine[0] != '"') return "";
    const char* end = std::strchr(commandLine + 1, '"');
    return end != nullptr ? std::string(commandLine + 1, end) : "";
}

}  // namespace

bool InstalledProgramMatches(const char* program) {
    const size_t folderLength = std::strlen(gSettings.moduleFolder);
    if (std::strncmp(program, gSettings.moduleFolder, folderLength) != 0 ||
        (program[folderLength] != '\\' && program[folderLength] != '/'))
        return false;
    std::string name = program + folderLength + 1;
    for (char& c : name)
        if (c == '/') c = '\\';
    // Read again here: an installation or update of this run may just have put a new one in place.
    char path[MAX_PATH];
    if (!JoinStepPath(kStep, path, sizeof path, "%s\\%s", gSettings.moduleFolder,
                      names::kGameManifest))
        return false;
    ReleaseManifest installed;
    const ManifestCheck check = AcceptManifestFile(path, ManifestKind::Game, false, &installed);
    if (check == ManifestCheck::Missing) {
        LogReleaseRefusal(names::kGameManifest, "missing", path);
    }
    return check == ManifestCheck::Accepted && InstalledMatches(installed, name.c_str(), program);
}

void StartGame(HWND window) {
    KillTimer(window, kReadyTimer);

    VersionInfoDocument& latest = LatestVersionInfo();
    if (!latest.IsLoaded()) {
        char path[MAX_PATH];
        // Without the document the game cannot be started: the player is told below.
        if (JoinStepPath("StartGame", path, sizeof path, "%s\\%s", gSettings.moduleFolder,
                         names::kVersionDocument))
            latest.Load(path);
    }
    const VersionInfoSection* gameInfo = latest.FindSection("GAME_INFO");
    if (gameInfo == nullptr) {
        MessageBoxW(window, MessageCatalog::Instance().WideText(catalogue::kNoGameInfo),
                    names::kGameTitleWide, MB_ICONINFORMATION);
        CloseLauncher(window, 1);
        return;
    }

    char commandLine[kCommandLineSize];
    if (ComposeGameCommandLine(gameInfo->GetValue("EXECUTABLE"), commandLine,
                               sizeof commandLine) == 0)
        commandLine[0] = '\0';
    DebugTrace("%s", commandLine);

    // A keyed launcher runs, with the player's rights, only the program the publisher signed.
    // The program is held from its check until it has started: what starts is what was checked.
    const std::string programPath = ProgramOf(commandLine);
    HeldFile program;
    const bool held = commandLine[0] != '\0' && program.Hold(programPath.c_str());
    if (commandLine[0] != '\0' && LauncherIsKeyed() && !held)
        LogReleaseRefusal(FileNameOfPath(programPath.c_str()), "not held", programPath.c_str());
    if (commandLine[0] != '\0' && LauncherIsKeyed() &&
        (!held || !InstalledProgramMatches(programPath.c_str()))) {
        ShowErrorReport(window, kNotifyVersionInfoFaulty, kReleaseRefused);
        CloseLauncher(window, 1);
        return;
    }

    DeleteTempFolder(window);
    ShowWindow(window, SW_HIDE);
    if (commandLine[0] != '\0') WinExec(commandLine, SW_SHOWNORMAL);
    CloseLauncher(window, 0);
}
