#include "launcher/net/http_downloader.h"

#include <algorithm>

#include "launcher/messages/launcher_log.h"
#include "launcher/messages/player_question.h"
#include "launcher/net/path_folders.h"
#include "launcher/protocol/posted_text.h"
#include "launcher/update/lenient_decimal.h"

namespace {

constexpr char kUserAgent[] = "VTHTTP";
constexpr char kVerb[] = "GET";
constexpr char kHttpVersion[] = "HTTP/1.0";
// Every request goes to the server and nothing is kept in the cache: a stale gvi.dat or
// launcher.gli from a proxy or the cache would make the launcher act on an old state.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
static_assert(kRequestFlags == 0x84000000);
constexpr DWORD kLengthTextSize = 32;
constexpr DWORD kStatusTextSize = 80;
constexpr DWORD kHttpOk = 200;
constexpr char kQuestionCaption[] = "Message";

// A header value that the server sent as text, read as a decimal number; 0 when it is missing
// or not a positive number.
uint32_t QueryNumber(HINTERNET request, DWORD query, char* text, DWORD size, bool* found) {
    DWORD length = size - 1;  // room for the terminating zero that the query writes
    *found = HttpQueryInfoA(request, query, text, &length, nullptr) != FALSE;
    const int64_t value = ReadDecimal64(text);
    if (value <= 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX));
}

void LogSystemFailure(const char* call, DWORD error, const char* detail) {
    WriteLog("\t[ERROR] %s (0x%08x)", call, static_cast<unsigned>(error));
    WriteLog("\t>> %s", detail);
}

}  // namespace

HttpDownloader::~HttpDownloader() { Close(); }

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
    connection_.Reset(InternetConnectA(internet_.Get(), host, INTERNET_DEFAULT_HTTP_PORT, user,
                                       password, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection_) {
        WriteLog("\t[ERROR] InternetConnect (0x%08x)", static_cast<unsigned>(GetLastError()));
        return kConnectFailed;
    }
    connected_ = 1;
    return kConnectOk;
}

void HttpDownloader::Close() {
    request_.Reset();
    connection_.Reset();
    internet_.Reset();
    connected_ = 0;
}

uint32_t HttpDownloader::OpenRequest(const char* path, uint16_t* status) {
    uint16_t ignored = 0;
    uint16_t& report = status != nullptr ? *status : ignored;
    report = kRequestSent;
    if (!connected_) {
        report = kRequestNotConnected;
        return 0;
    }
    request_.Reset();
    request_.Reset(HttpOpenRequestA(connection_.Get(), kVerb, path, kHttpVersion, nullptr, nullptr,
                                    kRequestFlags, 0));
    if (!request_) {
        WriteLog("\t[ERROR] HttpOpenRequest");
        WriteLog("\t>> %s", path);
        report = kRequestOpenFailed;
        return 0;
    }
    if (!HttpSendRequestA(request_.Get(), nullptr, 0, nullptr, 0)) {
        WriteLog("\t[ERROR] HttpSendRequest");
        WriteLog("\t>> %s", path);
        report = kRequestSendFailed;
        return 0;
    }
    char text[kLengthTextSize] = {};
    bool found = false;
    return QueryNumber(request_.Get(), HTTP_QUERY_CONTENT_LENGTH, text, sizeof text, &found);
}

int HttpDownloader::QueryStatusCode(uint32_t* status) {
    char text[kStatusTextSize] = {};
    bool found = false;
    const uint32_t code =
        QueryNumber(request_.Get(), HTTP_QUERY_STATUS_CODE, text, sizeof text, &found);
    if (found) *status = code;
    return found ? 1 : 0;
}

DownloadResult HttpDownloader::DownloadFile(const char* path, const char* localFile) {
    if (!connected_) return kDownloadNotConnected;
    // Without a path there is nothing to ask the server for.
    if (path == nullptr) return kDownloadNoRemotePath;
    const uint32_t announced = OpenRequest(path);
    if (localFile == nullptr) return kDownloadNoLocalFile;
    // No usable length: the host has no such file, whatever its status says.
    if (announced == 0) return kDownloadNotFound;

    CreatePathFolders(localFile);
    // The local file being written; closed on every way out of a download.
    const UniqueFile file(CreateFileA(localFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        LogSystemFailure("CreateFile", GetLastError(), localFile);
        return kDownloadLocalFileFailed;
    }
    if (notifyWindow_ != nullptr) PostLauncherText(notifyWindow_, FileNameOfPath(path));
    const DownloadResult result = ReceiveBody(path, localFile, file.Get(), announced);
    if (result == kDownloadOk) request_.Reset();
    return result;
}

DownloadResult HttpDownloader::ReceiveBody(const char* path, const char* localFile, HANDLE file,
                                           uint32_t announced) {
    char piece[kReadPiece];
    DWORD available = 0;  // a failed query keeps the count of the one before
    uint32_t unposted = 0;
    uint64_t received = 0;
    for (;;) {
        InternetQueryDataAvailable(request_.Get(), &available, 0, 0);
        const DWORD wanted = std::min(available, kReadPiece);
        DWORD read = 0;
        if (!InternetReadFile(request_.Get(), piece, wanted, &read)) {
            LogSystemFailure("InternetReadFile", GetLastError(), path);
            return kDownloadReadFailed;
        }
        if (read == 0) {
            // The answer ended. A connection cut in the middle of a file also ends it without an
            // error: fewer bytes than announced is a failed read, so the file is fetched again
            // rather than used truncated.
            if (received < announced) {
                LogSystemFailure("InternetReadFile", ERROR_HANDLE_EOF, path);
                return kDownloadReadFailed;
            }
            if (unposted > 0) PostProgress(&unposted);
            return kDownloadOk;
        }

        // Checked after every piece, so the first one decides: nothing of a refused answer (an
        // error page) reaches the file.
        uint32_t status = 0;
        if (!QueryStatusCode(&status)) {
            WriteLog("\t[ERROR] FAIL QueryInfoStatusCode");
            return kDownloadBadStatus;
        }
        if (status != kHttpOk) {
            WriteLog("\t[ERROR] HTTP STATUS %d", static_cast<int>(status));
            WriteLog("\t>> %s", path);
            return kDownloadBadStatus;
        }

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

        if (PlayerStops()) return kDownloadCancelled;
        if (unposted >= kProgressStep) PostProgress(&unposted);
    }
}

bool HttpDownloader::PlayerStops() {
    return PlayerConfirmsStop(cancelFlag_, notifyWindow_, kQuestionCaption);
}

void HttpDownloader::PostProgress(uint32_t* unposted) {
    if (progressOn_ && notifyWindow_ != nullptr) {
        PostLauncherNotify(notifyWindow_, kNotifyProgressAdvance, *unposted);
        *unposted = 0;
    }
}

DownloadResult HttpDownloader::DownloadFileWithRetry(const char* path, const char* localFile) {
    DownloadResult result = kDownloadOk;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        result = DownloadFile(path, localFile);
        if (result == kDownloadOk || result == kDownloadCancelled) break;
    }
    return result;
}
