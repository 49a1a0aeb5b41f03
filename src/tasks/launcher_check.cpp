#include "src/tasks/launcher_check.h"

#include <atomic>
#include <cstdio>

#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/download/http_downloader.h"
#include "src/helpers/system/held_file.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/system/replace_file.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/release_check.h"
#include "src/messages/catalogue_texts.h"
#include "src/protocol/launcher_settings.h"
#include "src/protocol/posted_text.h"
#include "src/protocol/worker_params.h"
#include "src/tasks/task_connection.h"

namespace {

// Remote paths are a download path (256 bytes) and a file name; local ones a folder and a name.
constexpr size_t kRemotePathSize = 512;
constexpr char kTask[] = "CheckLauncher";

int ReadLauncherVersion(const char* file) {
    return static_cast<int>(GetPrivateProfileIntA("LAUNCHER", "VERSION", 0, file));
}

// A failure of the first phase: a failing first host is answered by trying the second, unless
// the player stopped.
void PostConfigFailure(const WorkerParams& record, HttpDownloader& downloader,
                       DownloadResult result) {
    downloader.Close();
    if (record.softFailure != 0 && !TransferStopped(record, result))
        PostLauncherNotify(record.window, kNotifyFirstHostFailed, 0);
    else
        PostTransferFailure(record, result);
}

// A keyed launcher takes launcher.manifest first, into the temporary folder, and then knows
// launcher.gli's size and hash. Ended: the refusal or failure has gone out.
ManifestFetch FetchLauncherManifest(const WorkerParams& record, HttpDownloader& downloader,
                                    ReleaseManifest* manifest) {
    char remote[kRemotePathSize];
    char local[MAX_PATH];
    if (!JoinStepPath(kTask, remote, sizeof remote, "%s/%s", record.path,
                      names::kLauncherManifest)) {
        PostDownloadFailure(record, kDownloadNoRemotePath);
        return ManifestFetch::Ended;
    }
    if (!JoinStepPath(kTask, local, sizeof local, "%s\\%s", record.tempFolder,
                      names::kLauncherManifest)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return ManifestFetch::Ended;
    }
    DownloadResult failure = kDownloadOk;
    const ManifestFetch fetched = FetchReleaseManifest(record, downloader, remote, local,
                                                       ManifestKind::Launcher, manifest, &failure);
    if (failure != kDownloadOk) PostConfigFailure(record, downloader, failure);
    return fetched;
}

// What the first phase came to.
enum class ConfigFetch {
    Fetched,  // the published launcher.gli is in the temporary folder
    Older,    // keyed: the host's launcher.manifest is of an older release; nothing fetched
    Ended,    // the final post has gone out
};

// Where the first phase fetches launcher.gli: keyed, its object by the manifest's hash, which
// caches may answer; else the layout's launcher.gli, always from the host.
bool ConfigRemote(const WorkerParams& record, HttpDownloader& downloader,
                  const ReleaseManifest* manifest, char (&remote)[kRemotePathSize]) {
    downloader.AllowCaches(manifest != nullptr);
    if (manifest != nullptr)
        return SignedObjectRemote(record, *manifest, names::kLauncherSettings, remote,
                                  sizeof remote);
    if (JoinStepPath(kTask, remote, sizeof remote, "%s/%s", record.path,
                     names::kLauncherSettings))
        return true;
    PostDownloadFailure(record, kDownloadNoRemotePath);
    return false;
}

// First phase: the published launcher.gli into the temporary folder, without progress posts,
// after its manifest when keyed (`manifest` not null); the connection stays open.
ConfigFetch FetchPublishedConfig(const WorkerParams& record, HttpDownloader& downloader,
                                 const char* downloaded, ReleaseManifest* manifest) {
    const bool soft = record.softFailure != 0;
    if (const uint32_t failure = ConnectTaskDownloader(record, downloader, kTask, 0)) {
        PostLauncherNotify(record.window, soft ? kNotifyFirstHostFailed : kNotifyNetworkFailure,
                           soft ? 0 : failure);
        return ConfigFetch::Ended;
    }
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kDownloading));
    if (manifest != nullptr) {
        downloader.AllowCaches(false);
        switch (FetchLauncherManifest(record, downloader, manifest)) {
            case ManifestFetch::Accepted: break;
            case ManifestFetch::Older: return ConfigFetch::Older;
            case ManifestFetch::Ended: return ConfigFetch::Ended;
        }
    }
    char remote[kRemotePathSize];
    if (!ConfigRemote(record, downloader, manifest, remote)) return ConfigFetch::Ended;
    const ExpectedSize expected =
        manifest != nullptr ? SignedSize(*manifest, names::kLauncherSettings) : ExpectedSize{};
    const DownloadResult result = downloader.DownloadFileWithRetry(remote, downloaded, expected);
    if (result == kDownloadOk) return ConfigFetch::Fetched;
    // A refusal is final: the second host is not asked, since a host that serves a file the
    // publisher did not sign is no reason to trust another answer.
    if (SizeRefused(result, names::kLauncherSettings, remote)) {
        downloader.Close();
        PostReleaseRefused(record);
        return ConfigFetch::Ended;
    }
    PostConfigFailure(record, downloader, result);
    return ConfigFetch::Ended;
}

// Where the package is downloaded: straight into the game folder for the updater, or, for a keyed
// launcher, into the temporary folder first, so that nothing unchecked ever lies in the game
// folder.
bool PackagePaths(const WorkerParams& record, bool keyed, char* download, char* installed) {
    if (!JoinStepPath(kTask, installed, MAX_PATH, "%s\\%s", record.gameFolder,
                      names::kLauncherPackage))
        return false;
    if (!keyed) {
        std::snprintf(download, MAX_PATH, "%s", installed);
        return true;
    }
    return JoinStepPath(kTask, download, MAX_PATH, "%s\\%s", record.tempFolder,
                        names::kLauncherPackage);
}

// Second phase: launcher.cab for the updater, with progress; every failure is final. A keyed
// launcher checks it against the manifest before it moves it into the game folder.
void FetchLauncherPackage(const WorkerParams& record, HttpDownloader& downloader,
                          const ReleaseManifest* manifest) {
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kDownloading));
    if (const uint32_t failure = ConnectTaskDownloader(record, downloader, kTask, 1)) {
        PostLauncherNotify(record.window, kNotifyNetworkFailure, failure);
        return;
    }
    char remote[kRemotePathSize];
    char download[MAX_PATH];
    char installed[MAX_PATH];
    // Keyed, the package is its object, which caches may answer.
    downloader.AllowCaches(manifest != nullptr);
    if (manifest != nullptr) {
        if (!SignedObjectRemote(record, *manifest, names::kLauncherPackage, remote, sizeof remote))
            return;
    } else if (!JoinStepPath(kTask, remote, sizeof remote, "%s/%s", record.path,
                             names::kLauncherPackage)) {
        PostDownloadFailure(record, kDownloadNoRemotePath);
        return;
    }
    if (!PackagePaths(record, manifest != nullptr, download, installed)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return;
    }
    // Keyed, the size is the signed one: no request for it, and no answer longer than it.
    const ExpectedSize expected =
        manifest != nullptr ? SignedSize(*manifest, names::kLauncherPackage) : ExpectedSize{};
    PostLauncherNotify(record.window, kNotifyProgressTotal,
                       ProgressTotalOf(downloader, remote, expected));
    const DownloadResult result = downloader.DownloadFileWithRetry(remote, download, expected);
    downloader.Close();
    if (result != kDownloadOk) {
        PostSignedTransferFailure(record, result, names::kLauncherPackage, remote);
        return;
    }
    if (manifest != nullptr) {
        // Held from its check until its copy is in the game folder.
        HeldFile package;
        if (!package.Hold(download) ||
            !DownloadMatches(*manifest, names::kLauncherPackage, download)) {
            PostReleaseRefused(record);
            return;
        }
        if (!CopyFileOver(download, installed)) {
            WriteLog("\t[ERROR] CheckLauncher >> Copy launcher.cab");
            PostDownloadFailure(record, kDownloadLocalFileFailed);
            return;
        }
    }
    WriteLog("CheckLauncher >> Update Launcher");
    PostLauncherNotify(record.window, kNotifyLauncherDownloaded, 0);
}

// An unkeyed launcher says once per run, in the log, that it takes the host's files unchecked.
void NoteUnkeyedLauncher() {
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true)) WriteLog("Release >> Unkeyed launcher, releases not checked");
}

// The end of a run that keeps the launcher as it is (code 6).
void ReportLauncherCurrent(const WorkerParams& record) {
    WriteLog("CheckLauncher >> End Thread");
    static const char kNoText[] = "";
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kCheckingVersion));
    PostLauncherText(record.window, kNoText);
    PostLauncherNotify(record.window, kNotifyLauncherCurrent, 0);
}

}  // namespace

int StartCheckLauncher(HWND window, const char* gameFolder, const char* tempFolder,
                       const char* gameName, const char* host, uint16_t port, const char* path,
                       const char* user, const char* password, uint32_t softFailure) {
    return StartWorkerTask(gCheckRecord, CheckCancelRequested, &CheckLauncher, window, gameFolder,
                           tempFolder, gameName, host, port, path, user, password, softFailure);
}

DWORD WINAPI CheckLauncher(LPVOID parameter) {
    const WorkerParams& record = *static_cast<const WorkerParams*>(parameter);
    HttpDownloader downloader;
    WriteLog("CheckLauncher >> Begin Thread");
    const bool keyed = LauncherIsKeyed();
    if (!keyed) NoteUnkeyedLauncher();
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kConnecting));

    char downloaded[MAX_PATH];
    char installed[MAX_PATH];
    if (!JoinStepPath(kTask, downloaded, sizeof downloaded, "%s\\%s", record.tempFolder,
                      names::kLauncherSettings) ||
        !JoinStepPath(kTask, installed, sizeof installed, "%s\\%s", record.gameFolder,
                      names::kLauncherSettings)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return 0;
    }
    ReleaseManifest manifest;
    const ConfigFetch fetched =
        FetchPublishedConfig(record, downloader, downloaded, keyed ? &manifest : nullptr);
    if (fetched == ConfigFetch::Ended) return 0;
    downloader.Close();
    if (fetched == ConfigFetch::Older) {
        // The installed launcher.gli is of a release at least as new: it stays in force, and
        // the launcher is current for this run.
        ReportLauncherCurrent(record);
        return 0;
    }
    // A keyed launcher uses launcher.gli only when the manifest vouches for it: its hosts would
    // replace the player's. It is held from its check until its copy is in place.
    HeldFile config;
    if (!config.Hold(downloaded)) {
        LogReleaseRefusal(names::kLauncherSettings, "not held", downloaded);
        PostReleaseRefused(record);
        return 0;
    }
    if (keyed && !DownloadMatches(manifest, names::kLauncherSettings, downloaded)) {
        PostReleaseRefused(record);
        return 0;
    }

    if (ReadLauncherVersion(installed) != ReadLauncherVersion(downloaded)) {
        FetchLauncherPackage(record, downloader, keyed ? &manifest : nullptr);
        return 0;
    }
    // The published configuration is the one in force from now on; the window reads it again
    // after code 6, so the copy is made before that post. It is written beside the player's
    // file and moved over it, so a cut leaves one of the two whole; a copy that fails leaves the
    // player's file in force for this run.
    if (!CopyFileOver(downloaded, installed))
        WriteLog("\t[ERROR] CheckLauncher >> Copy launcher.gli");
    ReportLauncherCurrent(record);
    return 0;
}

void RunLauncherUpdater() {
    WriteLog("\t>> Update Launcher");
    char command[MAX_PATH + 32];
    // A cut command would start another program, or none: the updater is not started then.
    if (JoinStepPath("RunLauncherUpdater", command, sizeof command, "\"%s\\%s\" %s",
                     gSettings.moduleFolder, names::kUpdater, names::kLauncherPackage))
        WinExec(command, SW_SHOWNORMAL);
}
