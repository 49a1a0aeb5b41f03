#pragma once

#include <cstdint>
#include <memory>

#include "src/core/release/release_manifest.h"
#include "src/helpers/download/http_downloader.h"
#include "src/protocol/worker_params.h"

// The first two network steps of every task: set up the task's downloader (window, progress,
// cancel flag) and connect it to the record's download host. On failure it writes the task's
// error line ("\t[ERROR] <task> >> HTTP Init" or "... >> HTTP Connect") and returns the value of
// the code-8 post (stage 1, or the connect result * 65536 + stage 2), which the task posts or
// replaces; on success it returns 0.
uint32_t ConnectTaskDownloader(const WorkerParams& record, HttpDownloader& downloader,
                               const char* taskName, int progressOn);

// The task's two hosts as its record names them: the first (host, path) and the second
// (secondHost, secondPath). Handed to the task's downloaders (HttpDownloader::SetHosts), so that
// a file that fails on one host is fetched from the other; they share it for the whole task.
inline std::unique_ptr<HostFailover> TaskHosts(const WorkerParams& record) {
    return std::make_unique<HostFailover>(record.host, record.path, record.secondHost,
                                          record.secondPath);
}

// What the check of a downloaded file made of it.
enum class FileCheck {
    Accepted,    // the file, and kept
    NotTheFile,  // not the bytes the release lists: the host that served it failed it
    Refused,     // refused whatever its host (the release itself lists it wrongly)
};

// Whether a transfer that came to `result` ended by the player's wish: the downloader reported
// the confirmed stop, or the flag is up (a stop pressed while the last attempt was failing).
bool TransferStopped(const WorkerParams& record, DownloadResult result);

// The final post of a task whose download came to `result` (not 0): the stop (7, state 6) when
// TransferStopped, else the download stage's network failure (8).
void PostTransferFailure(const WorkerParams& record, DownloadResult result);

// The final post of a task whose download of the signed file `name` from `remote` came to
// `result` (not 0): a length other than the signed one is the release refusal (SizeRefused,
// logged there), anything else as PostTransferFailure.
void PostSignedTransferFailure(const WorkerParams& record, DownloadResult result,
                               const char* name, const char* remote);

// The total of a file's progress bar: its expected size when exact (a keyed launcher's signed
// size), else the length the host announces, which costs a request of its own.
uint32_t ProgressTotalOf(HttpDownloader& downloader, const char* remote,
                         const ExpectedSize& expected);

// The download stage's network failure (8) with `result`. Also the final post of a task whose
// remote or local path for a download does not fit (JoinStepPath has logged it), with
// kDownloadNoRemotePath or kDownloadNoLocalFile, as if the downloader had been handed no path.
void PostDownloadFailure(const WorkerParams& record, DownloadResult result);

// The remote path of the signed release's download `name` for a keyed launcher: its object,
// named by the hash `manifest` gives (object_path.h). Returns false after the final post: the
// refusal of a name the manifest does not list, or the failure of a path that does not fit.
bool SignedObjectRemote(const WorkerParams& record, const ReleaseManifest& manifest,
                        const char* name, char* out, size_t size);
