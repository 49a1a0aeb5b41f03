// The downloader's series of attempts for one file, and the continuing of a cut file: the bytes
// already held are kept when the host vouches that they are the start of the same file, so a
// cut, a stall or the player's pause costs only what was not yet received.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/core/log/launcher_log.h"
#include "src/helpers/download/http_downloader.h"
#include "src/helpers/download/http_wire.h"
#include "src/helpers/system/path_folders.h"
#include "src/protocol/posted_text.h"

using namespace http_wire;

namespace {

// How often a paused or limited transfer looks at the pace and at the player's Cancel: the stop
// question must follow Cancel within a fraction of a second.
constexpr DWORD kPaceSliceMilliseconds = 100;

// A failure that another host may not meet: not the player's stop, nor the launcher's own (a
// local file it cannot write, a path it cannot form).
bool HostsFault(DownloadResult result) {
    return result == kDownloadNotConnected || result == kDownloadNotFound ||
           result == kDownloadReadFailed || result == kDownloadBadStatus ||
           result == kDownloadWrongSize;
}

}  // namespace

DownloadResult HttpDownloader::DownloadFileWithRetry(const char* path, const char* localFile,
                                                     const ExpectedSize& expected) {
    return WithHosts(path, [&](const char* remote) {
        return Attempts(remote, localFile, expected, HeldRecord::InMemory);
    });
}

DownloadResult HttpDownloader::DownloadResumableWithRetry(const char* path, const char* partFile,
                                                          const ExpectedSize& expected) {
    return WithHosts(path, [&](const char* remote) {
        return Attempts(remote, partFile, expected, HeldRecord::OnDisk);
    });
}

void HttpDownloader::SetHosts(HostFailover* hosts) {
    hosts_ = hosts;
    EndAttemptsOnStall(hosts != nullptr && hosts->HasSecond());
}

bool HttpDownloader::RefuseLastHost() {
    if (hosts_ == nullptr || !hosts_->HasSecond()) return false;
    hosts_->Failed(lastHost_, GetTickCount64());
    otherHostNext_ = true;
    return true;
}

DownloadResult HttpDownloader::WithHosts(
    const char* path, const std::function<DownloadResult(const char* remote)>& fetch) {
    if (hosts_ == nullptr || !hosts_->HasSecond() || path == nullptr) return fetch(path);
    HostFailover::Host host = hosts_->HostFor(GetTickCount64());
    // The host that served the last file wrongly is the second choice for this one.
    if (otherHostNext_ && host == lastHost_)
        host = host == HostFailover::kFirst ? HostFailover::kSecond : HostFailover::kFirst;
    otherHostNext_ = false;
    DownloadResult result = kDownloadNotConnected;
    for (int tried = 0; tried < 2; ++tried) {
        std::string remote;
        if (!PathOn(host, path, &remote)) return fetch(path);
        result = kDownloadNotConnected;
        if (ConnectTo(host)) result = fetch(remote.c_str());
        lastHost_ = host;
        if (!HostsFault(result) || tried == 1) break;
        host = hosts_->Failed(host, GetTickCount64());
    }
    return result;
}

bool HttpDownloader::ConnectTo(HostFailover::Host host) {
    if (connected_ && connectedHost_ == hosts_->Name(host)) return true;
    return Connect(hosts_->Name(host).c_str(), "", "") == kConnectOk;
}

// The path below the download path of the first host, below that of `host`.
bool HttpDownloader::PathOn(HostFailover::Host host, const char* path, std::string* out) const {
    const std::string& first = hosts_->Path(HostFailover::kFirst);
    if (std::strncmp(path, first.c_str(), first.size()) != 0 || path[first.size()] != '/')
        return false;
    *out = hosts_->Path(host) + (path + first.size());
    return true;
}

DownloadResult HttpDownloader::DownloadResumable(const char* path, const char* partFile,
                                                 const ExpectedSize& expected) {
    return ThroughPauses(Continuing(path, partFile, expected, HeldRecord::OnDisk), path, partFile,
                         expected, HeldRecord::OnDisk);
}

// A pause is the player's, not the host's: once it is over the file continues, within the same
// attempt.
DownloadResult HttpDownloader::ThroughPauses(DownloadResult result, const char* path,
                                             const char* file, const ExpectedSize& expected,
                                             HeldRecord kept) {
    while (result == kDownloadPaused) {
        result = WaitWhilePaused(path);
        if (result != kDownloadOk) return result;
        result = Continuing(path, file, expected, kept);
    }
    return result;
}

DownloadResult HttpDownloader::Attempts(const char* path, const char* file,
                                        const ExpectedSize& expected, HeldRecord kept) {
    progressPosted_ = 0;
    heldRecord_ = PartialRecord{};
    DownloadResult result = kDownloadOk;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (StoppedBeside()) return kDownloadCancelled;
        stalled_ = false;
        // The first attempt of a file held in memory holds nothing yet: a plain download.
        const bool fresh = kept == HeldRecord::InMemory && heldRecord_.length == 0;
        result = fresh ? DownloadFile(path, file, expected)
                       : ThroughPauses(Continuing(path, file, expected, kept), path, file,
                                       expected, kept);
        if (AttemptsEnd(result) || (stalled_ && endOnStall_)) break;
    }
    return result;
}

// The answer goes, so that no byte arrives while the player has paused; the bytes held stay.
DownloadResult HttpDownloader::WaitWhilePaused(const char* path) {
    request_.Reset();
    WriteLog("[HTTP] Paused %s", path);
    while (pace_ != nullptr && pace_->Paused()) {
        if (PlayerStops()) return kDownloadCancelled;
        Sleep(kPaceSliceMilliseconds);
    }
    return kDownloadOk;
}

// Asks the pace for the bytes of the next read, waiting while the shared limit has none to
// give. Time spent waiting here is the launcher's, not the host's: the rate floor starts again.
DownloadResult HttpDownloader::AwaitAllowance(DWORD* allowance, RateFloor* floor) {
    if (pace_ == nullptr) return kDownloadOk;
    bool waited = false;
    for (;;) {
        uint64_t wait = 0;
        const uint64_t granted = pace_->Allowance(*allowance, GetTickCount64(), &wait);
        if (granted > 0) {
            *allowance = static_cast<DWORD>(granted);
            if (waited) floor->Restart(GetTickCount64());
            return kDownloadOk;
        }
        if (pace_->Paused()) return kDownloadPaused;
        if (PlayerStops()) return kDownloadCancelled;
        Sleep(static_cast<DWORD>(std::min<uint64_t>(wait, kPaceSliceMilliseconds)));
        waited = true;
    }
}

uint64_t HttpDownloader::HeldBytes(const char* file, HeldRecord kept,
                                   PartialRecord* record) const {
    if (kept == HeldRecord::OnDisk) return ContinuableBytes(file, record);
    *record = heldRecord_;
    return HeldSize(file, *record);
}

DownloadResult HttpDownloader::Continuing(const char* path, const char* file,
                                          const ExpectedSize& expected, HeldRecord kept) {
    if (!connected_) return kDownloadNotConnected;
    if (path == nullptr) return kDownloadNoRemotePath;
    char recordName[MAX_PATH];
    if (!PartialRecordName(file, recordName, sizeof recordName)) return kDownloadNoLocalFile;

    PartialRecord record;
    uint64_t held = HeldBytes(file, kept, &record);
    // Bytes held under another length are not the file expected now: it starts again.
    if (expected.kind == ExpectedSize::Kind::Exact && record.length != expected.size) held = 0;
    if (held > 0) {
        const uint64_t from = std::min<uint64_t>(held, record.length - 1);
        char headers[kHeadersSize];
        std::snprintf(headers, sizeof headers, "Range: bytes=%llu-\r\nIf-Range: %s\r\n",
                      static_cast<unsigned long long>(from), record.validator);
        const uint32_t announced = SendRequest(path, headers, nullptr);
        if (announced != 0 && !RangeFits(path, from, announced, expected))
            return kDownloadWrongSize;
        if (announced != 0 && AnswerContinues(record, from, announced))
            return ContinuePart(path, file, from, announced);
        // A whole answer (the server ignores ranges, or the file changed) is the file from its
        // first byte: taken as it comes rather than asked for again.
        uint32_t status = 0;
        if (announced != 0 && QueryStatusCode(&status) && status == kHttpOk)
            return StartPart(path, file, announced, kept);
        request_.Reset();
    }
    const uint32_t announced = SendRequest(path, nullptr, nullptr);
    // No usable length: the host has no such file, whatever its status says.
    if (announced == 0) return kDownloadNotFound;
    if (!LengthFits(path, announced, expected)) return kDownloadWrongSize;
    return StartPart(path, file, announced, kept);
}

// The held bytes may be continued only when the answer is exactly their rest: 206, the range
// from the first missing byte to the end of a file of the recorded length, and the validator
// the bytes were received under (a server that ignores If-Range is caught here too).
bool HttpDownloader::AnswerContinues(const PartialRecord& record, uint64_t from,
                                     uint32_t announced) {
    uint32_t status = 0;
    if (!QueryStatusCode(&status) || status != kHttpPartial) return false;
    char range[kRangeTextSize] = {};
    DWORD length = sizeof range - 1;
    if (!HttpQueryInfoA(request_.Get(), HTTP_QUERY_CONTENT_RANGE, range, &length, nullptr))
        return false;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t total = 0;
    if (!ParseContentRange(range, &start, &end, &total) || start != from ||
        total != record.length || end != total - 1 || announced != total - from)
        return false;
    char validator[PartialRecord::kValidatorSize];
    return ReadValidator(request_.Get(), validator, sizeof validator) &&
           std::strcmp(validator, record.validator) == 0;
}

DownloadResult HttpDownloader::ContinuePart(const char* path, const char* partFile,
                                            uint64_t from, uint32_t announced) {
    const UniqueFile file = OpenBodyFile(partFile, OPEN_EXISTING);
    if (!file) return kDownloadLocalFileFailed;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(from);
    // Whatever lies behind `from` (the last byte of a complete part) is written again.
    if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
        LogSystemFailure("SetEndOfFile", GetLastError(), partFile);
        return kDownloadLocalFileFailed;
    }
    WriteLog("[HTTP] Resume %s from %u", path, static_cast<unsigned>(from));
    if (notifyWindow_ != nullptr) PostLauncherText(notifyWindow_, FileNameOfPath(path));
    PostHeldBytes(from);
    const DownloadResult result = ReceiveBody(path, partFile, file.Get(), announced, kHttpPartial);
    if (result == kDownloadOk) request_.Reset();
    return result;
}

DownloadResult HttpDownloader::StartPart(const char* path, const char* partFile,
                                         uint32_t announced, HeldRecord kept) {
    // The old record goes first: a cut from here on must not pair it with the new bytes.
    heldRecord_ = PartialRecord{};
    char recordName[MAX_PATH];
    if (kept == HeldRecord::OnDisk && PartialRecordName(partFile, recordName, sizeof recordName))
        DeleteFileA(recordName);
    const UniqueFile file = OpenBodyFile(partFile, CREATE_ALWAYS);
    if (!file) return kDownloadLocalFileFailed;
    KeepRecord(partFile, announced, kept);
    if (notifyWindow_ != nullptr) PostLauncherText(notifyWindow_, FileNameOfPath(path));
    const DownloadResult result = ReceiveBody(path, partFile, file.Get(), announced, kHttpOk);
    if (result == kDownloadOk) request_.Reset();
    return result;
}

// Only the bytes of a whole answer that names its validator can be continued later; without a
// record the next attempt starts from the first byte again.
void HttpDownloader::KeepRecord(const char* file, uint32_t announced, HeldRecord kept) {
    uint32_t status = 0;
    PartialRecord record;
    record.length = announced;
    if (!QueryStatusCode(&status) || status != kHttpOk ||
        !ReadValidator(request_.Get(), record.validator, sizeof record.validator))
        return;
    if (kept == HeldRecord::OnDisk)
        WritePartialRecord(file, record);
    else
        heldRecord_ = record;
}

void HttpDownloader::PostHeldBytes(uint64_t held) {
    if (!progressOn_ || notifyWindow_ == nullptr || held <= progressPosted_) return;
    uint32_t unposted = static_cast<uint32_t>(held - progressPosted_);
    PostProgress(&unposted);
}
