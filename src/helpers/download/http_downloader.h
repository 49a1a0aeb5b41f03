#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/core/base/handles_win32.h"
#include "src/core/pace/host_failover.h"
#include "src/core/pace/read_sizer.h"
#include "src/core/pace/transfer_pace.h"
#include "src/helpers/download/partial_download.h"
#include "src/helpers/download/rate_floor.h"
#include "src/helpers/download/redirect_target.h"
#include "src/helpers/download/transfer_stop.h"
#include "src/protocol/worker_params.h"

// What a connect or a download came to; 0 is success. Only the low 16 bits mean anything: the
// tasks post a failure as result * 65536 + stage (launcher_notify.h).
using DownloadResult = uint16_t;

enum ConnectResult : DownloadResult {
    kConnectOk = 0,
    kConnectBadArguments = 1,  // host missing or empty, or user name or password missing
    kConnectOpenFailed = 2,    // InternetOpenA failed
    kConnectFailed = 3,        // InternetConnectA failed
};

enum DownloadFileResult : DownloadResult {
    kDownloadOk = 0,
    kDownloadNotConnected = 1,
    kDownloadNoRemotePath = 2,
    kDownloadNoLocalFile = 3,
    kDownloadNotFound = 4,       // request failed, or no usable Content-Length
    kDownloadLocalFileFailed = 5,  // the local file could not be created or written
    kDownloadReadFailed = 6,     // a read failed, or the transfer ended short of its length
    kDownloadCancelled = 7,      // the player confirmed that the task is to stop
    kDownloadBadStatus = 8,      // the status code could not be read, or it is not 200
    kDownloadWrongSize = 9,      // the answer's length is not the size expected: another file
};

// What the caller knows of a file's size before it asks for it. A keyed launcher knows each
// download's size from the signed manifest, and a manifest has a most size of its own. A file
// answer (200, or 206 for a continued download) whose length does not fit is the host serving
// another file, or an endless one: it is refused before a byte of its body is read, and not
// asked for again (kDownloadWrongSize). Whatever the kind, no read asks past the announced
// length, so nothing beyond it is ever taken.
struct ExpectedSize {
    enum class Kind {
        Announced,  // the answer's Content-Length, whatever it is
        Exact,      // exactly `size` bytes
        AtMost,     // up to `size` bytes
    };
    Kind kind = Kind::Announced;
    uint64_t size = 0;

    static ExpectedSize Exactly(uint64_t size) { return {Kind::Exact, size}; }
    static ExpectedSize AtMost(uint64_t size) { return {Kind::AtMost, size}; }
    bool Allows(uint64_t length) const {
        return kind == Kind::Announced || (kind == Kind::Exact ? length == size : length <= size);
    }
};

// How long the downloader waits for the host, and the least it must send. The system's own
// timeouts differ between Windows versions and Wine (Wine's wait for an answer's bytes has no
// end), so the downloader sets its own. A receive timeout alone does not end a transfer of a
// byte now and then; the rate floor does (rate_floor.h). Long enough for slow lines: a floor of
// 4 KiB a minute is a line of about 70 bytes a second.
struct TransferLimits {
    DWORD connectMilliseconds = 30000;
    DWORD sendMilliseconds = 30000;
    DWORD receiveMilliseconds = 60000;
    uint32_t floorBytes = 4096;
    DWORD floorMilliseconds = 60000;
};

// OpenRequest's own report, separate from the announced length it returns.
enum RequestStatus : uint16_t {
    kRequestSent = 0,
    kRequestNotConnected = 1,
    kRequestOpenFailed = 2,
    kRequestSendFailed = 3,
};

using InternetHandle = UniqueWin32<HINTERNET, &InternetCloseHandle>;

// What a downloader's posts of received bytes are (SetNotifyWindow).
enum ProgressPosts : int {
    kNoProgress = 0,      // none
    kBarProgress = 1,     // advances of the bar (2): the piece of work counts bytes
    kReceivedOnly = 2,    // bytes received (15), for the speed alone: the bar counts files
};

// Fetches files from the download host over plain HTTP/1.0 on port 80 and writes each to a local
// file, reporting progress to the launcher window and asking the player when the task's cancel
// flag is raised. One per thread, on its stack; every call comes from that thread. It knows
// nothing of what it fetches: the calling task decides what a result means.
//
// On the wire: "GET /<path> HTTP/1.0", user agent "VTHTTP", no cache read (AllowCaches) or
// written, and "Connection: Keep-Alive", so that one connection carries file after file; only the
// length request and a continued download add "Range" (and "If-Range") headers.
class HttpDownloader {
public:
    // The most one read takes. Each read costs the HTTP layer about the same whatever its size
    // (bench/http_bench.sh), so reads grow with the line's pace up to this (read_sizer.h). The
    // progress step is a byte count of its own, so the posts mean what they always meant.
    static constexpr DWORD kReadPiece = static_cast<DWORD>(ReadSizer::kMostRead);
    static constexpr uint32_t kProgressStep = 122940;  // bytes between progress posts
    static constexpr ULONGLONG kProgressMilliseconds = 500;  // or this long, whichever comes first
    static constexpr int kAttempts = 11;
    // Redirects followed for one request; the launcher follows them itself (WinINet's own
    // following has no limit) so that each is counted and logged.
    static constexpr int kMostRedirects = 5;

    HttpDownloader();
    virtual ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // Stores the window for the posts and the cancel question, and what the posts of received
    // bytes are (ProgressPosts; any other non-zero value is kBarProgress). A null window is
    // refused (returns 0, nothing stored); else returns 1.
    int SetNotifyWindow(HWND window, int progressOn);
    // The task's cancel flag, read after every piece; may be null (never asks then).
    void SetCancelFlag(CancelFlag* flag) { cancelFlag_ = flag; }
    // For a transfer that runs beside others of the same task: the stop they share answers in
    // place of the cancel flag, and an attempt is not started once it has stopped them.
    void SetSharedStop(TransferStop* stop) { sharedStop_ = stop; }
    // The player's speed limit and pause (may be null: neither). Every read asks it first. A
    // pause lets the answer go ("[HTTP] Paused <path>"), so nothing arrives while it holds; on
    // resume the file is asked for again from where it stopped, which costs it no attempt.
    void SetPace(TransferPace* pace) { pace_ = pace; }
    // The task's two download hosts (may be null: the connected host alone). A file whose
    // attempts fail on one host (a missing or refused answer, a failed read, a stall, a length
    // that is not the file's) is fetched from the other: the downloader connects there and asks
    // for the same path below that host's download path. The remote paths handed in are those of
    // the first host (below hosts->Path(kFirst)). Files that start while the first host is out
    // of favour go to the second at once. Stalls end the attempts on a host (EndAttemptsOnStall)
    // when there is a second.
    void SetHosts(HostFailover* hosts);
    // Runs `fetch` (the caller's own attempts at a file) with `path` as the chosen host names it,
    // connected there, and once more on the other host when it comes to a host's fault
    // (SetHosts). Without a second host, `fetch` runs once on the connected host. Returns what
    // the last run of `fetch` returned.
    DownloadResult WithHosts(const char* path,
                             const std::function<DownloadResult(const char* remote)>& fetch);
    // The file just fetched was not the file (its hash): the host that served it counts as
    // failed, and the next fetch of the downloader asks the other host first. False (and
    // nothing changes) without a second host.
    bool RefuseLastHost();
    // Whether an attempt that stalled (the rate floor, or the receive timeout) ends the
    // attempts at once: when a second host can take the file over, waiting out ten more stalls
    // on the first would only keep the player waiting. Off by default.
    void EndAttemptsOnStall(bool ended) { endOnStall_ = ended; }

    // Whether the requests from now on may be answered by a cache between the launcher and the
    // host: for the content-addressed objects of a release (object_path.h), which never change
    // under their name. Off (the default), every request asks for a reload, as the roots
    // need: a manifest or launcher.gli must be the host's
    // current one (Wine's WinINet puts no header on the wire for that: the CDN's rules for the
    // roots decide). Nothing is ever written to WinINet's own cache.
    void AllowCaches(bool allowed) { cacheable_ = allowed; }

    // Prepares a connection to `host` on port 80. No byte goes to the server yet: a wrong host
    // shows at the first request. Drops any earlier connection first.
    DownloadResult Connect(const char* host, const char* user, const char* password);
    // Closes every open handle; the object is then not connected.
    void Close();

    // Sends "GET /<path>" and returns the announced length: 0 when the request could not be sent
    // or the answer carries no usable Content-Length. The answer stays open for reading.
    uint32_t OpenRequest(const char* path, uint16_t* status = nullptr);
    // OpenRequest for the length alone: asks for the first byte only ("Range: bytes=0-0") and
    // returns the whole file's length from the 206 answer's Content-Range (0 when that answer
    // has no Content-Length or no usable range). An answer that ignores the range (200, an error
    // page) counts as OpenRequest's. The answer of a plain request would be read to its end by
    // the HTTP layer when its handle closes: the whole file served for nothing but its length.
    uint32_t OpenLengthRequest(const char* path, uint16_t* status = nullptr);
    // Fetches `path` into `localFile` (created with its folders, an existing one truncated).
    // An answer whose length `expected` does not allow is refused before the file is created.
    // A pause of the player's during it waits, then continues the file where it stopped.
    DownloadResult DownloadFile(const char* path, const char* localFile,
                                const ExpectedSize& expected = {});
    // DownloadFile until it succeeds, at most kAttempts times in all, back to back; a player's
    // stop (7) and a refused length (9) end the attempts at once. A cut attempt's bytes are
    // continued by the next, as DownloadResumable does, while the host vouches for them; the
    // record of that is kept in memory, for this series of attempts alone. Returns the last
    // attempt's result.
    DownloadResult DownloadFileWithRetry(const char* path, const char* localFile,
                                         const ExpectedSize& expected = {});

    // Fetches `path` into `partFile` so that a cut transfer can be continued (partial_download.h):
    // the bytes already there are kept when the server answers the range request for the rest
    // with 206, the range "bytes <held>-<length - 1>/<length>" of the recorded length, and the
    // recorded validator; any other answer starts the file again from its first byte. A part
    // file that already holds the whole file asks for its last byte again, so the server still
    // vouches for it. Results, log lines and posts as DownloadFile; a continued attempt logs
    // "[HTTP] Resume <path> from <byte>" and posts the bytes it holds as progress first.
    // With an exact `expected` size, held bytes recorded under another length are not continued,
    // and a range answer must name that size as its total and bring exactly the rest of it; a
    // refused answer leaves the part file and its record as they were.
    DownloadResult DownloadResumable(const char* path, const char* partFile,
                                     const ExpectedSize& expected = {});
    // DownloadResumable with DownloadFileWithRetry's attempts; each attempt continues where the
    // one before it ended.
    DownloadResult DownloadResumableWithRetry(const char* path, const char* partFile,
                                              const ExpectedSize& expected = {});
    // The status code of the open answer; non-zero when it could be read.
    int QueryStatusCode(uint32_t* status);

    // The limits of every downloader created after the call, for the whole process. For tests
    // only, which shorten the times so that a slow host shows in seconds; the launcher keeps
    // the defaults.
    static void SetTransferLimits(const TransferLimits& limits);

private:
    // A read that found the player's pause: the answer is let go and the file continued once the
    // pause is over (ThroughPauses). Never returned to a caller.
    static constexpr DownloadResult kDownloadPaused = 0x100;
    // Where the record of a file's held bytes is kept between attempts.
    enum class HeldRecord { InMemory, OnDisk };

    bool ConnectTo(HostFailover::Host host);
    bool PathOn(HostFailover::Host host, const char* path, std::string* out) const;
    DownloadResult Attempts(const char* path, const char* file, const ExpectedSize& expected,
                            HeldRecord kept);
    DownloadResult FileAttempt(const char* path, const char* localFile,
                               const ExpectedSize& expected);
    DownloadResult ThroughPauses(DownloadResult result, const char* path, const char* file,
                                 const ExpectedSize& expected, HeldRecord kept);
    DownloadResult Continuing(const char* path, const char* file, const ExpectedSize& expected,
                              HeldRecord kept);
    uint64_t HeldBytes(const char* file, HeldRecord kept, PartialRecord* record) const;
    void KeepRecord(const char* file, uint32_t announced, HeldRecord kept);
    DownloadResult WaitWhilePaused(const char* path);
    DownloadResult AwaitAllowance(DWORD* allowance, RateFloor* floor);
    uint32_t SendRequest(const char* path, const char* headers, uint16_t* status);
    bool FollowRedirect(const char* path, uint32_t status, int hop, HINTERNET* connection);
    bool LengthFits(const char* path, uint64_t length, const ExpectedSize& expected);
    bool RangeFits(const char* path, uint64_t from, uint32_t announced,
                   const ExpectedSize& expected);
    DownloadResult ReceiveBody(const char* path, const char* localFile, HANDLE file,
                               uint32_t announced, uint32_t expectedStatus);
    bool StatusIs(const char* path, uint32_t expected);
    bool PlayerStops();
    bool StoppedBeside() const;
    void PostProgress(uint32_t* unposted);
    void PostHeldBytes(uint64_t held);
    bool AnswerContinues(const PartialRecord& record, uint64_t from, uint32_t announced);
    DownloadResult ContinuePart(const char* path, const char* partFile, uint64_t from,
                                uint32_t announced);
    DownloadResult StartPart(const char* path, const char* partFile, uint32_t announced,
                             HeldRecord kept);

    HWND notifyWindow_ = nullptr;
    int32_t progressOn_ = 0;
    int32_t connected_ = 0;
    CancelFlag* cancelFlag_ = nullptr;
    TransferStop* sharedStop_ = nullptr;
    TransferLimits limits_;
    InternetHandle internet_;
    InternetHandle connection_;
    // The connection to the host a redirect named, when another; the request may be on it.
    InternetHandle hopConnection_;
    InternetHandle request_;
    RedirectTarget redirect_;
    // Progress posted since the current series of attempts began: a continued attempt posts only
    // the held bytes that the bar does not show yet.
    uint64_t progressPosted_ = 0;
    bool cacheable_ = false;
    TransferPace* pace_ = nullptr;
    bool endOnStall_ = false;
    bool stalled_ = false;
    HostFailover* hosts_ = nullptr;
    std::string connectedHost_;  // the host of the connection, while connected
    HostFailover::Host lastHost_ = HostFailover::kFirst;
    bool otherHostNext_ = false;
    // The one buffer every read of this downloader fills, made at its first read.
    std::unique_ptr<char[]> readBuffer_;
    // What vouches for the bytes of the file in hand, for a series of DownloadFileWithRetry.
    PartialRecord heldRecord_;
};

// How many connections WinINet may hold open to one server at a time (both its HTTP/1.1 and its
// HTTP/1.0 limit), for the whole process. Windows versions and Wine differ in their defaults, and
// a limit below the number of parallel transfers would make some of them wait in turn.
void SetConnectionsPerServer(uint32_t connections);

// A connection for each request, closed after its answer (the launcher's old behaviour). For the
// download benchmark's comparison only; the launcher keeps its connections.
void SetPersistentConnections(bool persistent);
