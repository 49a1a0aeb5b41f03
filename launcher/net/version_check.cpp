#include "launcher/net/version_check.h"

#include <cstring>

#include "launcher/messages/catalogue_texts.h"
#include "launcher/messages/launcher_log.h"
#include "launcher/net/http_downloader.h"
#include "launcher/net/path_folders.h"
#include "launcher/net/task_connection.h"
#include "launcher/update/file_name_rule.h"
#include "launcher/update/lenient_decimal.h"
#include "launcher/update/path_join.h"
#include "launcher/update/shared_version_info.h"

namespace {

constexpr char kDocumentName[] = "gvi.dat";
constexpr size_t kRemotePathSize = 512;
constexpr char kTask[] = "CheckVersion";

int64_t ReadNumber(const VersionInfoDocument& document, const char* section, const char* key) {
    const VersionInfoSection* found = document.FindSection(section);
    return found != nullptr ? ReadDecimal64(found->GetValue(key)) : 0;
}

// Fetches the published gvi.dat into `local`. Returns true when it arrived; otherwise the final
// post has gone out.
bool FetchLatestDocument(const WorkerParams& record, HttpDownloader& downloader,
                         const char* local) {
    if (const uint32_t failure = ConnectTaskDownloader(record, downloader, kTask, 1)) {
        PostLauncherNotify(record.window, kNotifyNetworkFailure, failure);
        return false;
    }
    char remote[kRemotePathSize];
    if (!JoinStepPath(kTask, remote, sizeof remote, "%s/%s_patch/%s", record.path,
                      record.gameName, kDocumentName)) {
        PostDownloadFailure(record, kDownloadNoRemotePath);
        return false;
    }
    PostLauncherNotify(record.window, kNotifyProgressTotal, downloader.OpenRequest(remote));
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kDownloading));
    const DownloadResult result = downloader.DownloadFileWithRetry(remote, local);
    if (result == kDownloadOk) return true;
    PostTransferFailure(record, result);
    return false;
}

// The decision once both documents are loaded: the final code and its value.
struct Decision {
    uint32_t code;
    uint32_t value;
};

Decision Decide(const WorkerParams& record) {
    const VersionInfoDocument& installed = InstalledVersionInfo();
    const VersionInfoDocument& latest = LatestVersionInfo();
    // A newer full package on the server outranks any update; a game folder that never had a
    // generation (0) is updated file by file instead.
    const int64_t installedFull = ReadNumber(installed, "GAME_INFO", "FULLUPDATE");
    const int64_t latestFull = ReadNumber(latest, "GAME_INFO", "FULLUPDATE");
    if (latestFull > 0 && installedFull > 0 && latestFull > installedFull)
        return {kNotifyInstallNeeded, 0};

    const VersionInfoSection* installedVersion = installed.FindSection("GAME_VERSION");
    if (installedVersion == nullptr) return {kNotifyVersionInfoFaulty, kInstalledNoVersion};
    const int64_t installedCurrent = ReadDecimal64(installedVersion->GetValue("CURR"));
    if (installedCurrent <= 0) return {kNotifyVersionInfoFaulty, kInstalledBadCurrent};
    const VersionInfoSection* latestVersion = latest.FindSection("GAME_VERSION");
    if (latestVersion == nullptr) return {kNotifyVersionInfoFaulty, kLatestNoVersion};
    const int64_t latestCurrent = ReadDecimal64(latestVersion->GetValue("CURR"));
    if (latestCurrent <= 0) return {kNotifyVersionInfoFaulty, kLatestBadCurrent};

    // Any difference updates: an older version on the server is installed as well.
    if (installedCurrent != latestCurrent || !CheckInstalledFiles(record))
        return {kNotifyUpdateNeeded, 0};
    return {kNotifyGameCurrent, 0};
}

}  // namespace

int StartCheckVersion(HWND window, const char* gameFolder, const char* tempFolder,
                      const char* gameName, const char* host, uint16_t port, const char* path,
                      const char* user, const char* password) {
    StartWorkerTask(gCheckRecord, CheckCancelRequested, &CheckVersion, window, gameFolder,
                    tempFolder, gameName, host, port, path, user, password, 0);
    return 1;
}

DWORD WINAPI CheckVersion(LPVOID parameter) {
    const WorkerParams& record = *static_cast<const WorkerParams*>(parameter);
    HttpDownloader downloader;
    WriteLog("CheckVersion >> Begin Thread");

    char installed[MAX_PATH];
    char latest[MAX_PATH];
    if (!JoinStepPath(kTask, installed, sizeof installed, "%s\\%s", record.gameFolder,
                      kDocumentName) ||
        !JoinStepPath(kTask, latest, sizeof latest, "%s\\%s", record.tempFolder, kDocumentName)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return 0;
    }
    // A game folder without version information is installed in full; no connection is made.
    // One whose document is there but cannot be read (held by another program beyond a short
    // wait, access denied) is not taken for empty: installing would clear the whole game folder
    // for a file that may be readable at the next start.
    switch (InstalledVersionInfo().LoadFile(installed)) {
        case VersionInfoDocument::LoadResult::Loaded:
            break;
        case VersionInfoDocument::LoadResult::Unreadable:
            WriteLog("\t[ERROR] CheckVersion >> Read gvi.dat");
            PostLauncherNotify(record.window, kNotifyVersionInfoFaulty, kInstalledBadCurrent);
            return 0;
        case VersionInfoDocument::LoadResult::Missing:
        case VersionInfoDocument::LoadResult::Invalid:
            PostLauncherNotify(record.window, kNotifyInstallNeeded, 0);
            return 0;
    }

    if (!FetchLatestDocument(record, downloader, latest)) return 0;
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kCheckingVersion));
    if (!LatestVersionInfo().Load(latest)) {
        PostLauncherNotify(record.window, kNotifyVersionInfoFaulty, kLatestUnreadable);
        return 0;
    }

    const Decision decision = Decide(record);
    if (decision.code == kNotifyGameCurrent) {
        PostLauncherNotify(record.window, kNotifyWriteSettings, 0);
        WriteLog("CheckVersion >> End Thread");
    }
    PostLauncherNotify(record.window, decision.code, decision.value);
    return 0;
}

int CheckInstalledFiles(const WorkerParams& record) {
    const VersionInfoDocument& latest = LatestVersionInfo();
    char path[MAX_PATH];
    for (int index = 0; index < latest.SectionCount(); ++index) {
        const VersionInfoSection& section = *latest.SectionAt(index);
        // Names from the download host were checked when the document was loaded: none of them
        // leads out of the game folder.
        if ((section.Type() & SectionRez) != 0) {
            if (!JoinStepPath(kTask, path, sizeof path, "%s\\game\\%s.rez", record.gameFolder,
                              section.BaseName()) ||
                !FileExists(path))
                return 0;
        } else if ((section.Type() & SectionFiles) != 0) {
            for (int file = 0; file < section.FileCount(); ++file) {
                const char* name = section.FileAt(file)->name;
                const int length = static_cast<int>(std::strlen(name) - 1 - kCabinetExtensionLength);
                if (!JoinStepPath(kTask, path, sizeof path, "%s%.*s", record.gameFolder, length,
                                  name + 1) ||
                    !FileExists(path))
                    return 0;
            }
        }
    }
    return 1;
}
