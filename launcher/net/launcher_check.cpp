#include "launcher/net/launcher_check.h"

#include <cstdio>

#include "launcher/messages/catalogue_texts.h"
#include "launcher/messages/launcher_log.h"
#include "launcher/net/http_downloader.h"
#include "launcher/net/path_folders.h"
#include "launcher/net/replace_file.h"
#include "launcher/net/task_connection.h"
#include "launcher/protocol/launcher_settings.h"
#include "launcher/protocol/posted_text.h"
#include "launcher/protocol/worker_params.h"
#include "launcher/update/path_join.h"

namespace {

constexpr char kConfigName[] = "launcher.gli";
constexpr char kPackageName[] = "launcher.cab";
constexpr char kUpdaterName[] = "RazuRa.vte";
// Remote paths are a download path (256 bytes) and a file name; local ones a folder and a name.
constexpr size_t kRemotePathSize = 512;
constexpr char kTask[] = "CheckLauncher";

int ReadLauncherVersion(const char* file) {
    return static_cast<int>(GetPrivateProfileIntA("LAUNCHER", "VERSION", 0, file));
}

// First phase: the published launcher.gli into the temporary folder, without progress posts.
// Returns true when it arrived; otherwise the final post has gone out.
bool FetchPublishedConfig(const WorkerParams& record, HttpDownloader& downloader,
                          const char* downloaded) {
    const bool soft = record.softFailure != 0;
    if (const uint32_t failure = ConnectTaskDownloader(record, downloader, kTask, 0)) {
        PostLauncherNotify(record.window, soft ? kNotifyFirstHostFailed : kNotifyNetworkFailure,
                           soft ? 0 : failure);
        return false;
    }
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kDownloading));
    char remote[kRemotePathSize];
    if (!JoinStepPath(kTask, remote, sizeof remote, "%s/%s", record.path, kConfigName)) {
        PostDownloadFailure(record, kDownloadNoRemotePath);
        return false;
    }
    const DownloadResult result = downloader.DownloadFileWithRetry(remote, downloaded);
    downloader.Close();
    if (result == kDownloadOk) return true;
    // A failing first host is answered by trying the second, unless the player stopped.
    if (soft && !TransferStopped(record, result))
        PostLauncherNotify(record.window, kNotifyFirstHostFailed, 0);
    else
        PostTransferFailure(record, result);
    return false;
}

// Second phase: launcher.cab into the game folder, with progress; every failure is final.
void FetchLauncherPackage(const WorkerParams& record, HttpDownloader& downloader) {
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kDownloading));
    if (const uint32_t failure = ConnectTaskDownloader(record, downloader, kTask, 1)) {
        PostLauncherNotify(record.window, kNotifyNetworkFailure, failure);
        return;
    }
    char remote[kRemotePathSize];
    char local[MAX_PATH];
    if (!JoinStepPath(kTask, remote, sizeof remote, "%s/%s", record.path, kPackageName)) {
        PostDownloadFailure(record, kDownloadNoRemotePath);
        return;
    }
    if (!JoinStepPath(kTask, local, sizeof local, "%s\\%s", record.gameFolder, kPackageName)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return;
    }
    PostLauncherNotify(record.window, kNotifyProgressTotal, downloader.OpenRequest(remote));
    const DownloadResult result = downloader.DownloadFileWithRetry(remote, local);
    downloader.Close();
    if (result != kDownloadOk) {
        PostTransferFailure(record, result);
        return;
    }
    WriteLog("CheckLauncher >> Update Launcher");
    PostLauncherNotify(record.window, kNotifyLauncherDownloaded, 0);
}

}  // namespace

int StartCheckLauncher(HWND window, const char* gameFolder, const char* tempFolder,
                       const char* gameName, const char* host, uint16_t port, const char* path,
                       const char* user, const char* password, uint32_t softFailure) {
    StartWorkerTask(gCheckRecord, CheckCancelRequested, &CheckLauncher, window, gameFolder,
                    tempFolder, gameName, host, port, path, user, password, softFailure);
    return 1;
}

DWORD WINAPI CheckLauncher(LPVOID parameter) {
    const WorkerParams& record = *static_cast<const WorkerParams*>(parameter);
    HttpDownloader downloader;
    WriteLog("CheckLauncher >> Begin Thread");
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kConnecting));

    char downloaded[MAX_PATH];
    char installed[MAX_PATH];
    if (!JoinStepPath(kTask, downloaded, sizeof downloaded, "%s\\%s", record.tempFolder,
                      kConfigName) ||
        !JoinStepPath(kTask, installed, sizeof installed, "%s\\%s", record.gameFolder,
                      kConfigName)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return 0;
    }
    if (!FetchPublishedConfig(record, downloader, downloaded)) return 0;

    if (ReadLauncherVersion(installed) != ReadLauncherVersion(downloaded)) {
        FetchLauncherPackage(record, downloader);
        return 0;
    }
    // The published configuration is the one in force from now on; the window reads it again
    // after code 6, so the copy is made before that post. It is written beside the player's
    // file and moved over it, so a cut leaves one of the two whole; a copy that fails leaves the
    // player's file in force for this run.
    if (!CopyFileOver(downloaded, installed))
        WriteLog("\t[ERROR] CheckLauncher >> Copy launcher.gli");
    WriteLog("CheckLauncher >> End Thread");
    static const char kNoText[] = "";
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kCheckingVersion));
    PostLauncherText(record.window, kNoText);
    PostLauncherNotify(record.window, kNotifyLauncherCurrent, 0);
    return 0;
}

void RunLauncherUpdater() {
    WriteLog("\t>> Update Launcher");
    char command[MAX_PATH + 32];
    // A cut command would start another program, or none: the updater is not started then.
    if (JoinStepPath("RunLauncherUpdater", command, sizeof command, "\"%s\\%s\" %s",
                     gSettings.moduleFolder, kUpdaterName, kPackageName))
        WinExec(command, SW_SHOWNORMAL);
}
