/*
 * Holds the network steps and final posts that the tasks share. It connects a task's downloader,
 * chooses between the stop, the refusal and the network failure after a download, gives the
 * progress bar's total, and composes a signed object's remote path. Each Post function sends one
 * notification to the record's window. SignedObjectRemote returns false only after such a post.
 */
#include "src/tasks/task_connection.h"

#include "src/core/log/launcher_log.h"
#include "src/helpers/trust/release_check.h"

uint32_t ConnectTaskDownloader(const WorkerParams& record, HttpDownloader& downloader,
                               const char* taskName, int progressOn) {
    // If the window cannot be set, no connection is tried, and the value carries result 0 with the
    // prepare stage.
    if (!downloader.SetNotifyWindow(record.window, progressOn)) {
        WriteLog("\t[ERROR] %s >> HTTP Init", taskName);
        return NetworkFailureValue(0, kStagePrepare);
    }
    // The cancel flag and pace are set before Connect so that they also govern the connection
    // itself.
    downloader.SetCancelFlag(record.cancelFlag);
    downloader.SetPace(record.pace);
    const DownloadResult connected = downloader.Connect(record.host, record.user, record.password);
    if (connected != kConnectOk) {
        WriteLog("\t[ERROR] %s >> HTTP Connect", taskName);
        return NetworkFailureValue(connected, kStageConnect);
    }
    return 0;
}

bool TransferStopped(const WorkerParams& record, DownloadResult result) {
    // The raised flag counts as well, so a stop pressed while an attempt was failing is posted as
    // a stop, not as a network failure.
    return result == kDownloadCancelled || StopRequested(record.cancelFlag);
}

void PostTransferFailure(const WorkerParams& record, DownloadResult result) {
    if (TransferStopped(record, result))
        PostLauncherNotify(record.window, kNotifyStopped, kStoppedState);
    else
        PostDownloadFailure(record, result);
}

void PostSignedTransferFailure(const WorkerParams& record, DownloadResult result,
                               const char* name, const char* remote) {
    // A length other than the signed one is checked first, so a signed file's wrong size is a
    // refusal and never a network failure.
    if (SizeRefused(result, name, remote))
        PostReleaseRefused(record);
    else
        PostTransferFailure(record, result);
}

uint32_t ProgressTotalOf(HttpDownloader& downloader, const char* remote,
                         const ExpectedSize& expected) {
    // An exact size costs no request; it is cut to 32 bits for the post.
    if (expected.kind == ExpectedSize::Kind::Exact) return static_cast<uint32_t>(expected.size);
    return downloader.OpenRequest(remote);
}

void PostDownloadFailure(const WorkerParams& record, DownloadResult result) {
    PostLauncherNotify(record.window, kNotifyNetworkFailure,
                       NetworkFailureValue(result, kStageDownload));
}

bool SignedObjectRemote(const WorkerParams& record, const ReleaseManifest& manifest,
                        const char* name, char* out, size_t size) {
    switch (ObjectRemoteOf(manifest, name, record.path, record.gameName, out, size)) {
        case ObjectRemote::Composed:
            return true;
        case ObjectRemote::NotListed:
            PostReleaseRefused(record);
            return false;
        case ObjectRemote::TooLong:
            // TooLong leaves the switch and falls through to the log line and the missing-path
            // failure below.
            break;
    }
    WriteLog("\t[ERROR] %s >> Path Too Long\n\t>> %s/%s_objects", name, record.path,
             record.gameName);
    PostDownloadFailure(record, kDownloadNoRemotePath);
    return false;
}
