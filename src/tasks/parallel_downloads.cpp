/*
 * Runs a task's file list over several downloaders at once. Connect must come first: it builds one
 * downloader per transfer, all sharing one stop and one host failover. Run then gives each
 * downloader a thread, and each thread takes the next job index from an atomic counter until the
 * list runs out or the shared stop is raised. Each file is downloaded, then checked; a file that
 * is not the file is fetched once more after its host is refused. The first failure or refusal is
 * recorded under a lock and stops every transfer.
 */
#include "src/tasks/parallel_downloads.h"

#include <algorithm>
#include <thread>

#include "src/helpers/trust/release_check.h"
#include "src/protocol/launcher_settings.h"
#include "src/tasks/task_connection.h"

namespace {

constexpr wchar_t kQuestionCaption[] = L"Message";

}  // namespace

uint32_t ParallelDownloads::Connect(const WorkerParams& record, const char* taskName,
                                    int progress) {
    const uint32_t transfers = ParallelDownloadsOf(record.transfers);
    // The stop is made before the downloaders so that each of them can be pointed at the same one.
    stop_ = std::make_unique<TransferStop>(record.cancelFlag, record.window, kQuestionCaption);
    downloaders_.clear();
    hosts_ = TaskHosts(record);
    SetConnectionsPerServer(transfers);
    for (uint32_t i = 0; i < transfers; ++i) {
        auto downloader = std::make_unique<HttpDownloader>();
        // Downloaders connected before this one stay in the list; this one is dropped.
        if (const uint32_t failure = ConnectTaskDownloader(record, *downloader, taskName, progress))
            return failure;
        downloader->SetSharedStop(stop_.get());
        downloader->SetHosts(hosts_.get());
        downloaders_.push_back(std::move(downloader));
    }
    return 0;
}

void ParallelDownloads::AllowCaches(bool allowed) {
    for (const auto& downloader : downloaders_) downloader->AllowCaches(allowed);
}

DownloadsOutcome ParallelDownloads::Run(const std::vector<DownloadJob>& jobs,
                                        const std::function<FileCheck(size_t)>& check) {
    jobs_ = &jobs;
    check_ = &check;
    next_ = 0;
    outcome_ = DownloadsOutcome{};
    // No more threads than files: a list of one file runs as it always did.
    const size_t transfers = std::min(downloaders_.size(), jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(transfers);
    for (size_t i = 0; i < transfers; ++i)
        threads.emplace_back([this, i] { Transfer(*downloaders_[i]); });
    for (std::thread& thread : threads) thread.join();
    return outcome_;
}

void ParallelDownloads::Transfer(HttpDownloader& downloader) {
    while (!stop_->Stopped()) {
        // fetch_add hands each index to exactly one transfer. An index past the end only ends the
        // thread that drew it.
        const size_t job = next_.fetch_add(1);
        if (job >= jobs_->size()) return;
        const DownloadsOutcome outcome = Fetch(downloader, job);
        if (outcome.kind != DownloadsOutcome::Kind::Done) return End(outcome.kind, outcome.result);
    }
}

// One file, from the host the downloader chooses, and once more from the other host when what
// came was not the file.
DownloadsOutcome ParallelDownloads::Fetch(HttpDownloader& downloader, size_t job) {
    const DownloadJob& file = (*jobs_)[job];
    for (int tried = 0;; ++tried) {
        const DownloadResult result = downloader.DownloadFileWithRetry(
            file.remote.c_str(), file.local.c_str(), file.expected);
        if (SizeRefused(result, file.name.c_str(), file.remote.c_str()))
            return {DownloadsOutcome::Kind::Refused, 0};
        if (result != kDownloadOk) return {DownloadsOutcome::Kind::Failed, result};
        // An empty check accepts every downloaded file.
        const FileCheck check = *check_ ? (*check_)(job) : FileCheck::Accepted;
        if (check == FileCheck::Accepted) return {};
        // A file that is not the file is tried at most twice. The first time (tried 0) the serving
        // host is refused and the loop downloads again. A second mismatch, a Refused check, or no
        // other host to turn to makes it a refusal.
        if (check == FileCheck::Refused || tried == 1 || !downloader.RefuseLastHost())
            return {DownloadsOutcome::Kind::Refused, 0};
    }
}

// The first ending decides the outcome; a transfer that was stopped because of it adds nothing.
void ParallelDownloads::End(DownloadsOutcome::Kind kind, DownloadResult result) {
    const std::lock_guard lock(ending_);
    // outcome_ starts as Done, so only the first ending is kept.
    if (outcome_.kind == DownloadsOutcome::Kind::Done) outcome_ = {kind, result};
    stop_->StopAll();
}
