#include "src/helpers/download/http_downloader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "src/core/base/lenient_decimal.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/download/http_wire.h"
#include "src/helpers/download/rate_floor.h"
#include "src/messages/player_question.h"

using namespace http_wire;

namespace {

constexpr char kUserAgent[] = "VTHTTP";
constexpr char kVerb[] = "GET";
constexpr char kHttpVersion[] = "HTTP/1.0";
// Every request goes to the server and nothing is kept in the cache: a stale gvi.dat or
// launcher.gli from a proxy or the cache would make the launcher act on an old state. What
// reaches a cache on the way for INTERNET_FLAG_RELOAD is WinINet's affair: Wine's sends no
// header for it (measured: Host, User-Agent and Connection only), so a CDN answers the roots by
// its own rules for them (a second, or revalidated: README).
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
static_assert(kRequestFlags == 0x84000000);
// An object never changes under its name, so a cache may answer it: no reload asked, nor
// anything that a WinINet could turn into "no-cache" on the wire. WinINet's own cache keeps
// nothing still: the launcher keeps what it needs itself, and a copy in the player's profile
// would only double the game's size there.
constexpr DWORD kObjectRequestFlags = INTERNET_FLAG_NO_CACHE_WRITE;
// Redirects come back as answers, so that the launcher counts and logs them (WinINet would
// follow a redirect to itself for ever).
constexpr DWORD kAskFlags = INTERNET_FLAG_NO_AUTO_REDIRECT;
// An HTTP/1.0 connection closes after its answer unless the request asks to keep it. Kept, the
// next file goes out at once instead of after a new connection's round trip: an update of
// thousands of small files would otherwise spend most of its time in handshakes.
// The launcher has no use for cookies, and looking them up costs every request a search of the
// system's cookie store.
constexpr DWORD kKeptFlags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES;

std::atomic<bool> persistentConnections{true};
std::mutex limitsLock;
TransferLimits processLimits;
constexpr DWORD kLengthTextSize = 32;
constexpr DWORD kStatusTextSize = 80;
constexpr DWORD kLocationTextSize = RedirectTarget::kHostSize + RedirectTarget::kPathSize + 16;
constexpr wchar_t kQuestionCaption[] = L"Message";

// A header value that the server sent as text, read as a decimal number; 0 when it is missing
// or not a positive number.
uint32_t QueryNumber(HINTERNET request, DWORD query, char* text, DWORD size, bool* found) {
    DWORD length = size - 1;  // room for the terminating zero that the query writes
    *found = HttpQueryInfoA(request, query, text, &length, nullptr) != FALSE;
    const int64_t value = ReadDecimal64(text);
    if (value <= 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX));
}

bool IsRedirect(uint32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The handle's timeouts. Set on every handle: Wine's connections take only the connect timeout
// from the session, and a request's waits for the answer use the request's own. False when the
// system refused one (the launcher goes on with the system's own).
bool SetTimeouts(HINTERNET internet, const TransferLimits& limits) {
    const struct {
        DWORD option;
        DWORD milliseconds;
    } timeouts[] = {
        {INTERNET_OPTION_CONNECT_TIMEOUT, limits.connectMilliseconds},
        {INTERNET_OPTION_SEND_TIMEOUT, limits.sendMilliseconds},
        {INTERNET_OPTION_RECEIVE_TIMEOUT, limits.receiveMilliseconds},
    };
    bool all = true;
    for (const auto& timeout : timeouts) {
        DWORD value = timeout.milliseconds;
        all = InternetSetOptionA(internet, timeout.option, &value, sizeof value) != FALSE && all;
    }
    return all;
}

}  // namespace

HttpDownloader::HttpDownloader() {
    const std::lock_guard lock(limitsLock);
    limits_ = processLimits;
}

HttpDownloader::~HttpDownloader() { Close(); }

void HttpDownloader::SetTransferLimits(const TransferLimits& limits) {
    const std::lock_guard lock(limitsLock);
    processLimits = limits;
}

int HttpDownloader::SetNotifyWindow(HWND window, int progressOn) {
    if (window == nullptr) return 0;
    notifyWindow_ = window;
    progressOn_ = progressOn;
    return 1;
}

DownloadResult HttpDownloader::Connect(const char* host, const char* user, const char* password) {
    if (host == nullptr || host[0] == '\0' || user == nullptr || password == nullptr)
        return kConnectBadArguments;
    Close();
    WriteLog("[HTTP] Connect %s", host);

    internet_.Reset(InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!internet_) {
        WriteLog("\t[ERROR] InternetOpen (0x%08x)", static_cast<unsigned>(GetLastError()));
        return kConnectOpenFailed;
    }
    if (!SetTimeouts(internet_.Get(), limits_))
        WriteLog("\t[ERROR] InternetSetOption (0x%08x)", static_cast<unsigned>(GetLastError()));
    connection_.Reset(InternetConnectA(internet_.Get(), host, INTERNET_DEFAULT_HTTP_PORT, user,
                                       password, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection_) {
        WriteLog("\t[ERROR] InternetConnect (0x%08x)", static_cast<unsigned>(GetLastError()));
        return kConnectFailed;
    }
    SetTimeouts(connection_.Get(), limits_);
    connected_ = 1;
    connectedHost_ = host;
    return kConnectOk;
}

void HttpDownloader::Close() {
    request_.Reset();
    hopConnection_.Reset();
    connection_.Reset();
    internet_.Reset();
    connected_ = 0;
}

uint32_t HttpDownloader::OpenRequest(const char* path, uint16_t* status) {
    return SendRequest(path, nullptr, status);
}

uint32_t HttpDownloader::OpenLengthRequest(const char* path, uint16_t* status) {
    const uint32_t announced = SendRequest(path, "Range: bytes=0-0\r\n", status);
    uint32_t code = 0;
    if (announced == 0 || !QueryStatusCode(&code) || code != kHttpPartial) return announced;
    char range[kRangeTextSize] = {};
    DWORD length = sizeof range - 1;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t total = 0;
    if (!HttpQueryInfoA(request_.Get(), HTTP_QUERY_CONTENT_RANGE, range, &length, nullptr) ||
        !ParseContentRange(range, &start, &end, &total) || start != 0 || end != 0 ||
        announced != 1)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

uint32_t HttpDownloader::SendRequest(const char* path, const char* headers, uint16_t* status) {
    uint16_t ignored = 0;
    uint16_t& report = status != nullptr ? *status : ignored;
    report = kRequestSent;
    if (!connected_) {
        report = kRequestNotConnected;
        return 0;
    }
    request_.Reset();
    hopConnection_.Reset();
    const bool keep = persistentConnections.load();
    char sent[kHeadersSize];
    std::snprintf(sent, sizeof sent, "%s%s", keep ? kKeepAlive : "",
                  headers != nullptr ? headers : "");
    HINTERNET connection = connection_.Get();
    const char* target = path;
    for (int hop = 0;; ++hop) {
        const DWORD freshness = cacheable_ ? kObjectRequestFlags : kRequestFlags;
        request_.Reset(HttpOpenRequestA(connection, kVerb, target, kHttpVersion, nullptr, nullptr,
                                        freshness | (keep ? kKeptFlags : 0) | kAskFlags, 0));
        if (!request_) {
            WriteLog("\t[ERROR] HttpOpenRequest\n\t>> %s", path);
            report = kRequestOpenFailed;
            return 0;
        }
        SetTimeouts(request_.Get(), limits_);
        if (!HttpSendRequestA(request_.Get(), sent, static_cast<DWORD>(std::strlen(sent)),
                              nullptr, 0)) {
            WriteLog("\t[ERROR] HttpSendRequest\n\t>> %s", path);
            report = kRequestSendFailed;
            return 0;
        }
        uint32_t code = 0;
        if (!QueryStatusCode(&code) || !IsRedirect(code) ||
            !FollowRedirect(path, code, hop, &connection))
            break;
        target = redirect_.path;
    }
    char text[kLengthTextSize] = {};
    bool found = false;
    return QueryNumber(request_.Get(), HTTP_QUERY_CONTENT_LENGTH, text, sizeof text, &found);
}

// Takes the redirect of the open answer: true when it is to be followed, with `connection` the
// one to ask on (a new one for another host, with no user name: the host's credentials are not
// handed on). Otherwise the redirect stays the answer, which is then no file (not 200).
bool HttpDownloader::FollowRedirect(const char* path, uint32_t status, int hop,
                                    HINTERNET* connection) {
    char location[kLocationTextSize] = {};
    DWORD length = sizeof location - 1;
    if (!HttpQueryInfoA(request_.Get(), HTTP_QUERY_LOCATION, location, &length, nullptr))
        location[0] = '\0';
    const unsigned code = static_cast<unsigned>(status);
    if (hop >= kMostRedirects || !ParseRedirectTarget(location, &redirect_)) {
        WriteLog("\t[ERROR] HTTP REDIRECT %u %s Not Followed\n\t>> %s", code, location, path);
        return false;
    }
    WriteLog("[HTTP] Redirect %u %s", code, location);
    request_.Reset();
    if (!redirect_.otherHost) return true;
    hopConnection_.Reset(InternetConnectA(internet_.Get(), redirect_.host,
                                          INTERNET_DEFAULT_HTTP_PORT, "", "",
                                          INTERNET_SERVICE_HTTP, 0, 0));
    if (!hopConnection_) {
        WriteLog("\t[ERROR] InternetConnect (0x%08x)", static_cast<unsigned>(GetLastError()));
        return false;
    }
    SetTimeouts(hopConnection_.Get(), limits_);
    *connection = hopConnection_.Get();
    return true;
}

int HttpDownloader::QueryStatusCode(uint32_t* status) {
    char text[kStatusTextSize] = {};
    bool found = false;
    const uint32_t code =
        QueryNumber(request_.Get(), HTTP_QUERY_STATUS_CODE, text, sizeof text, &found);
    if (found) *status = code;
    return found ? 1 : 0;
}

DownloadResult HttpDownloader::DownloadFile(const char* path, const char* localFile,
                                            const ExpectedSize& expected) {
    return ThroughPauses(FileAttempt(path, localFile, expected), path, localFile, expected,
                         HeldRecord::InMemory);
}

DownloadResult HttpDownloader::FileAttempt(const char* path, const char* localFile,
                                           const ExpectedSize& expected) {
    if (!connected_) return kDownloadNotConnected;
    // Without a path there is nothing to ask the server for.
    if (path == nullptr) return kDownloadNoRemotePath;
    const uint32_t announced = OpenRequest(path);
    if (localFile == nullptr) return kDownloadNoLocalFile;
    // No usable length: the host has no such file, whatever its status says.
    if (announced == 0) return kDownloadNotFound;
    if (!LengthFits(path, announced, expected)) return kDownloadWrongSize;
    progressPosted_ = 0;
    return StartPart(path, localFile, announced, HeldRecord::InMemory);
}

// Checked before a byte of the body is read. Only a file answer is measured: one that is no
// file (a 404 page) goes its usual way, as a refused status. A refused answer is closed at once:
// the host goes on sending until then, and the HTTP layer may read what waits when it closes.
bool HttpDownloader::LengthFits(const char* path, uint64_t length, const ExpectedSize& expected) {
    uint32_t status = 0;
    if (expected.Allows(length) || !QueryStatusCode(&status) || status != kHttpOk) return true;
    request_.Reset();
    WriteLog("\t[ERROR] HTTP LENGTH %llu (%llu expected)\n\t>> %s",
             static_cast<unsigned long long>(length),
             static_cast<unsigned long long>(expected.size), path);
    return false;
}

// A range answer's total is the file's length, and its own length must be the rest of it.
bool HttpDownloader::RangeFits(const char* path, uint64_t from, uint32_t announced,
                               const ExpectedSize& expected) {
    uint32_t status = 0;
    if (!QueryStatusCode(&status) || status != kHttpPartial)
        return LengthFits(path, announced, expected);
    if (expected.kind == ExpectedSize::Kind::Announced) return true;
    char range[kRangeTextSize] = {};
    DWORD length = sizeof range - 1;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t total = 0;
    if (HttpQueryInfoA(request_.Get(), HTTP_QUERY_CONTENT_RANGE, range, &length, nullptr) &&
        ParseContentRange(range, &start, &end, &total) && expected.Allows(total) &&
        start == from && end + 1 == total && announced == total - from)
        return true;
    request_.Reset();
    WriteLog("\t[ERROR] HTTP RANGE %s, LENGTH %u (%llu expected)\n\t>> %s", range,
             static_cast<unsigned>(announced), static_cast<unsigned long long>(expected.size),
             path);
    return false;
}

DownloadResult HttpDownloader::ReceiveBody(const char* path, const char* localFile, HANDLE file,
                                           uint32_t announced, uint32_t expectedStatus) {
    if (!readBuffer_) readBuffer_ = std::make_unique<char[]>(kReadPiece);
    char* const piece = readBuffer_.get();
    ReadSizer sizer;
    uint32_t unposted = 0;
    uint64_t received = 0;
    // What the HTTP layer said it holds and has not been read yet. A read of what is there
    // returns at once however slow the line, so the stop question follows the player's Cancel
    // without waiting for a piece to fill; a read grows past it only while bytes come faster
    // than they are read (read_sizer.h).
    DWORD buffered = 0;
    ULONGLONG lastPost = GetTickCount64();
    RateFloor floor(limits_.floorBytes, limits_.floorMilliseconds, lastPost);
    // The answer is read up to its announced length and no further: whatever a host sends
    // beyond it is not taken. A connection cut in the middle of a file ends the answer without
    // an error: fewer bytes than announced is a failed read, so the file is fetched again
    // rather than used truncated.
    while (received < announced) {
        DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(kReadPiece, announced - received));
        const DownloadResult paced = AwaitAllowance(&wanted, &floor);
        if (paced != kDownloadOk) {
            if (unposted > 0) PostProgress(&unposted);
            return paced;
        }
        // Waits for the next bytes, up to the receive timeout.
        const ULONGLONG asking = GetTickCount64();
        if (buffered == 0 && !InternetQueryDataAvailable(request_.Get(), &buffered, 0, 0)) {
            const DWORD error = GetLastError();
            LogSystemFailure("InternetQueryDataAvailable", error, path);
            stalled_ = error == ERROR_INTERNET_TIMEOUT;
            return kDownloadReadFailed;
        }
        const DWORD asked = static_cast<DWORD>(sizer.Next(std::max<DWORD>(buffered, 1), wanted));
        DWORD read = 0;
        const BOOL readOk = InternetReadFile(request_.Get(), piece, asked, &read);
        sizer.Took(read, GetTickCount64() - asking);
        if (pace_ != nullptr && read < wanted) pace_->GiveBack(wanted - read);
        if (!readOk) {
            LogSystemFailure("InternetReadFile", GetLastError(), path);
            return kDownloadReadFailed;
        }
        if (read == 0) {
            LogSystemFailure("InternetReadFile", ERROR_HANDLE_EOF, path);
            return kDownloadReadFailed;
        }
        buffered = read < buffered ? buffered - read : 0;
        if (received == 0 && !StatusIs(path, expectedStatus)) return kDownloadBadStatus;

        // A full disk must not leave a truncated file that counts as downloaded.
        DWORD written = 0;
        const BOOL wrote = WriteFile(file, piece, read, &written, nullptr);
        if (!wrote || written != read) {
            // A short write that reports success has no error of its own: the disk is full.
            LogSystemFailure("WriteFile", wrote ? ERROR_DISK_FULL : GetLastError(), localFile);
            return kDownloadLocalFileFailed;
        }
        received += read;
        unposted += read;

        ULONGLONG now = GetTickCount64();
        if (!floor.Arrived(read, now)) {
            WriteLog("\t[ERROR] HTTP TOO SLOW (under %u bytes in %u ms)\n\t>> %s",
                     static_cast<unsigned>(limits_.floorBytes),
                     static_cast<unsigned>(limits_.floorMilliseconds), path);
            stalled_ = true;
            return kDownloadReadFailed;
        }
        // While the stop question is up the transfer waits on the player, not on the host.
        const bool mayAsk = StopRequested(cancelFlag_);
        if (PlayerStops()) return kDownloadCancelled;
        if (mayAsk) {
            now = GetTickCount64();
            floor.Restart(now);
        }
        // On a slow line a step of bytes can take seconds: the window's speed and time left need
        // to hear of what arrived at least every so often.
        if (unposted >= kProgressStep || now - lastPost >= kProgressMilliseconds) {
            PostProgress(&unposted);
            lastPost = now;
        }
    }
    if (unposted > 0) PostProgress(&unposted);
    return kDownloadOk;
}

// Checked before the first piece is written, so nothing of a refused answer (an error page)
// reaches the file. An answer's status does not change under way: asking again for every piece
// would only cost each read a call into the HTTP layer.
bool HttpDownloader::StatusIs(const char* path, uint32_t expected) {
    uint32_t status = 0;
    if (!QueryStatusCode(&status)) {
        WriteLog("\t[ERROR] FAIL QueryInfoStatusCode");
        return false;
    }
    if (status == expected) return true;
    WriteLog("\t[ERROR] HTTP STATUS %d\n\t>> %s", static_cast<int>(status), path);
    return false;
}

bool HttpDownloader::PlayerStops() {
    if (sharedStop_ != nullptr) return sharedStop_->Stops();
    return PlayerConfirmsStop(cancelFlag_, notifyWindow_, kQuestionCaption);
}

bool HttpDownloader::StoppedBeside() const {
    return sharedStop_ != nullptr && sharedStop_->Stopped();
}

void HttpDownloader::PostProgress(uint32_t* unposted) {
    if (progressOn_ && notifyWindow_ != nullptr) {
        const uint32_t code =
            progressOn_ == kReceivedOnly ? kNotifyBytesReceived : kNotifyProgressAdvance;
        PostLauncherNotify(notifyWindow_, code, *unposted);
        progressPosted_ += *unposted;
        *unposted = 0;
    }
}

void SetConnectionsPerServer(uint32_t connections) {
    DWORD limit = connections;
    InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &limit, sizeof limit);
    InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &limit, sizeof limit);
}

void SetPersistentConnections(bool persistent) { persistentConnections.store(persistent); }
