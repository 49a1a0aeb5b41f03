#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/helpers/download/http_downloader.h"
#include "src/helpers/download/transfer_stop.h"
#include "src/protocol/worker_params.h"
#include "src/tasks/task_connection.h"

// One file to fetch: its path on the host ("vt/vantorel_patch/...") and the local file; for a
// keyed launcher its name in the manifest and its signed size.
struct DownloadJob {
    std::string remote;
    std::string local;
    std::string name;
    ExpectedSize expected;
};

// What the downloads of a list came to.
struct DownloadsOutcome {
    enum class Kind {
        Done,     // every file downloaded and accepted
        Failed,   // a file's attempts ended in `result` (7: the player stopped them)
        Refused,  // a file was refused: its length was not the signed size, or the caller's
                  // check refused it once downloaded
    };
    Kind kind = Kind::Done;
    DownloadResult result = kDownloadOk;
};

// Fetches a task's files several at a time. Each transfer is a thread with a downloader of its
// own, whose connection is kept from file to file; the transfers take the files in list order,
// the next free one the next file. Between a player and a real host every file costs at least a
// round trip; several transfers at a time hide most of that wait.
//
// Every file keeps what a single downloader gives it: its 11 attempts, its result codes and log
// lines, its code-11 name, the second host when the first fails it, the player's pace. The stop
// question is asked once however many transfers run (the others carry on while it is up), and
// Yes stops them all. The first file that fails for good, or is refused, ends the run: the other
// transfers stop at their next piece, their files count for nothing, and the outcome is that
// first failure.
class ParallelDownloads {
public:
    ParallelDownloads() = default;
    ParallelDownloads(const ParallelDownloads&) = delete;
    ParallelDownloads& operator=(const ParallelDownloads&) = delete;

    // Sets up `record.transfers` downloaders (held to 1 to the most the settings allow), each
    // reporting to the record's window with `progress` posts (ProgressPosts), and connects them to
    // the record's host; WinINet is allowed that many connections to a server. Returns 0, or the
    // code-8 value of the first that failed (ConnectTaskDownloader, with its log line).
    uint32_t Connect(const WorkerParams& record, const char* taskName, int progress);

    // Downloads every job. `check` (may be empty) runs on the transfer's thread as soon as its
    // file is downloaded, with the job's index. A file that is not the file is fetched again from
    // the other host, when there is one; not the file there either, it is refused. Returns once
    // every transfer has ended.
    DownloadsOutcome Run(const std::vector<DownloadJob>& jobs,
                         const std::function<FileCheck(size_t job)>& check);

    size_t Transfers() const { return downloaders_.size(); }
    // HttpDownloader::AllowCaches for every transfer's downloader.
    void AllowCaches(bool allowed);

private:
    void Transfer(HttpDownloader& downloader);
    DownloadsOutcome Fetch(HttpDownloader& downloader, size_t job);
    void End(DownloadsOutcome::Kind kind, DownloadResult result);

    std::unique_ptr<TransferStop> stop_;
    std::unique_ptr<HostFailover> hosts_;
    std::vector<std::unique_ptr<HttpDownloader>> downloaders_;
    // The run in progress.
    const std::vector<DownloadJob>* jobs_ = nullptr;
    const std::function<FileCheck(size_t)>* check_ = nullptr;
    std::atomic<size_t> next_{0};
    std::mutex ending_;
    DownloadsOutcome outcome_;
};
