#include "src/helpers/download/http_downloader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "src/core/base/lenient_decimal.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/system/path_folders.h"
#include "src/messages/player_question.h"
#include "src/protocol/posted_text.h"

namespace {

constexpr char kUserAgent[] = "VTHTTP";
constexpr char kVerb[] = "GET";
constexpr char kHttpVersion[] = "HTTP/1.0";
// Every request goes to the server and nothing is kept in the cache: a stale gvi.dat or
// launcher.gli from a proxy or the cache would make the launcher act on an old state.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
static_assert(kRequestFlags == 0x84000000);
// An HTTP/1.0 connection closes after its answer unless the request asks to keep it. Kept, the
// next file goes out at once instead of after a new connection's round trip: an update of
// thousands of small files would otherwise spend most of its time in handshakes.
// The launcher has no use for cookies, and looking them up costs every request a search of the
// system's cookie store.
constexpr DWORD kKeptRequestFlags =
    kRequestFlags | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES;
constexpr char kKeepAlive[] = "Connection: Keep-Alive\r\n";
constexpr size_t kHeadersSize = sizeof kKeepAlive + 64 + PartialRecord::kValidatorSize;

std::atomic<bool> persistentConnections{true};
// Each read costs the HTTP layer about the same whatever its size. When it holds this much
// waiting (a full buffer of its own), the answer comes faster than it is read, and a read of a
// whole piece fills without a wait; a trickle is read as it comes, so that the stop question
// follows the player's Cancel at once however slow the line.
constexpr DWORD kBufferedEnough = 8192;
constexpr DWORD kLengthTextSize = 32;
constexpr DWORD kStatusTextSize = 80;
constexpr DWORD kHttpOk = 200;
constexpr DWORD kHttpPartial = 206;
constexpr DWORD kRangeTextSize = 80;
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

// A failure's line and the line that names its file go out as one entry: the update's parallel
// transfers write to the same log, and another transfer's line must not come between them.
void LogSystemFailure(const char* call, DWORD error, const char* detail) {
    WriteLog("\t[ERROR] %s (0x%08x)\n\t>> %s", call, static_cast<unsigned>(error), detail);
}

// What lets a later request ask for "the rest of this same file": a strong ETag, else the
// Last-Modified date (a weak ETag may not be used with If-Range). False when the answer has
// neither.
bool ReadValidator(HINTERNET request, char* out, size_t size) {
    std::memset(out, 0, size);
    DWORD length = static_cast<DWORD>(size - 1);
    if (HttpQueryInfoA(request, HTTP_QUERY_ETAG, out, &length, nullptr) && out[0] != '\0' &&
        std::strncmp(out, "W/", 2) != 0)
        return true;
    std::memset(out, 0, size);
    length = static_cast<DWORD>(size - 1);
    return HttpQueryInfoA(request, HTTP_QUERY_LAST_MODIFIED, out, &length, nullptr) &&
           out[0] != '\0';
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
    const bool keep = persistentConnections.load();
    request_.Reset(HttpOpenRequestA(connection_.Get(), kVerb, path, kHttpVersion, nullptr, nullptr,
                                    keep ? kKeptRequestFlags : kRequestFlags, 0));
    if (!request_) {
        WriteLog("\t[ERROR] HttpOpenRequest\n\t>> %s", path);
        report = kRequestOpenFailed;
        return 0;
    }
    char sent[kHeadersSize];
    std::snprintf(sent, sizeof sent, "%s%s", keep ? kKeepAlive : "",
                  headers != nullptr ? headers : "");
    if (!HttpSendRequestA(request_.Get(), sent, static_cast<DWORD>(std::strlen(sent)), nullptr,
                          0)) {
        WriteLog("\t[ERROR] HttpSendRequest\n\t>> %s", path);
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
    const DownloadResult result = ReceiveBody(path, localFile, file.Get(), announced, kHttpOk);
    if (result == kDownloadOk) request_.Reset();
    return result;
}

DownloadResult HttpDownloader::ReceiveBody(const char* path, const char* localFile, HANDLE file,
                                           uint32_t announced, uint32_t expectedStatus) {
    char piece[kReadPiece];
    DWORD available = 0;  // a failed query keeps the count of the one before
    uint32_t unposted = 0;
    uint64_t received = 0;
    ULONGLONG lastPost = GetTickCount64();
    for (;;) {
        InternetQueryDataAvailable(request_.Get(), &available, 0, 0);
        const DWORD wanted = available >= kBufferedEnough ? kReadPiece : available;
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

        // Checked before the first piece is written, so nothing of a refused answer (an error
        // page) reaches the file. An answer's status does not change under way: asking again
        // for every piece would only cost each read a call into the HTTP layer.
        uint32_t status = 0;
        if (received == 0 && !QueryStatusCode(&status)) {
            WriteLog("\t[ERROR] FAIL QueryInfoStatusCode");
            return kDownloadBadStatus;
        }
        if (received == 0 && status != expectedStatus) {
            WriteLog("\t[ERROR] HTTP STATUS %d\n\t>> %s", static_cast<int>(status), path);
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
        // On a slow line a step of bytes can take seconds: the window's speed and time left need
        // to hear of what arrived at least every so often.
        const ULONGLONG now = GetTickCount64();
        if (unposted >= kProgressStep || now - lastPost >= kProgressMilliseconds) {
            PostProgress(&unposted);
            lastPost = now;
        }
    }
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

DownloadResult HttpDownloader::DownloadFileWithRetry(const char* path, const char* localFile) {
    DownloadResult result = kDownloadOk;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (StoppedBeside()) return kDownloadCancelled;
        result = DownloadFile(path, localFile);
        if (result == kDownloadOk || result == kDownloadCancelled) break;
    }
    return result;
}

DownloadResult HttpDownloader::DownloadResumable(const char* path, const char* partFile) {
    if (!connected_) return kDownloadNotConnected;
    if (path == nullptr) return kDownloadNoRemotePath;
    char recordName[MAX_PATH];
    if (!PartialRecordName(partFile, recordName, sizeof recordName)) return kDownloadNoLocalFile;

    PartialRecord record;
    const uint64_t held = ContinuableBytes(partFile, &record);
    if (held > 0) {
        const uint64_t from = std::min<uint64_t>(held, record.length - 1);
        char headers[kHeadersSize];
        std::snprintf(headers, sizeof headers, "Range: bytes=%llu-\r\nIf-Range: %s\r\n",
                      static_cast<unsigned long long>(from), record.validator);
        const uint32_t announced = SendRequest(path, headers, nullptr);
        if (announced != 0 && AnswerContinues(record, from, announced))
            return ContinuePart(path, partFile, from, announced);
        // A whole answer (the server ignores ranges, or the file changed) is the file from its
        // first byte: taken as it comes rather than asked for again.
        uint32_t status = 0;
        if (announced != 0 && QueryStatusCode(&status) && status == kHttpOk)
            return StartPart(path, partFile, announced);
        request_.Reset();
    }
    const uint32_t announced = SendRequest(path, nullptr, nullptr);
    // No usable length: the host has no such file, whatever its status says.
    if (announced == 0) return kDownloadNotFound;
    return StartPart(path, partFile, announced);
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
    const UniqueFile file(CreateFileA(partFile, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(from);
    // Whatever lies behind `from` (the last byte of a complete part) is written again.
    if (!file || !SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(file.Get())) {
        LogSystemFailure("CreateFile", GetLastError(), partFile);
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
                                         uint32_t announced) {
    // The old record goes first: a cut from here on must not pair it with the new bytes.
    char recordName[MAX_PATH];
    if (PartialRecordName(partFile, recordName, sizeof recordName)) DeleteFileA(recordName);
    CreatePathFolders(partFile);
    const UniqueFile file(CreateFileA(partFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        LogSystemFailure("CreateFile", GetLastError(), partFile);
        return kDownloadLocalFileFailed;
    }
    // Only the bytes of a whole answer that names its validator can be continued later; without
    // a record the next attempt starts from the first byte again.
    uint32_t status = 0;
    PartialRecord record;
    record.length = announced;
    if (QueryStatusCode(&status) && status == kHttpOk &&
        ReadValidator(request_.Get(), record.validator, sizeof record.validator))
        WritePartialRecord(partFile, record);
    if (notifyWindow_ != nullptr) PostLauncherText(notifyWindow_, FileNameOfPath(path));
    const DownloadResult result = ReceiveBody(path, partFile, file.Get(), announced, kHttpOk);
    if (result == kDownloadOk) request_.Reset();
    return result;
}

void HttpDownloader::PostHeldBytes(uint64_t held) {
    if (!progressOn_ || notifyWindow_ == nullptr || held <= progressPosted_) return;
    uint32_t unposted = static_cast<uint32_t>(held - progressPosted_);
    PostProgress(&unposted);
}

DownloadResult HttpDownloader::DownloadResumableWithRetry(const char* path, const char* partFile) {
    progressPosted_ = 0;
    DownloadResult result = kDownloadOk;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (StoppedBeside()) return kDownloadCancelled;
        result = DownloadResumable(path, partFile);
        if (result == kDownloadOk || result == kDownloadCancelled) break;
    }
    return result;
}

void SetConnectionsPerServer(uint32_t connections) {
    DWORD limit = connections;
    InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &limit, sizeof limit);
    InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &limit, sizeof limit);
}

void SetPersistentConnections(bool persistent) { persistentConnections.store(persistent); }
