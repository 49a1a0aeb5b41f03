// Downloads one file and prints the result, the bytes and the seconds of the transfer. Run by
// http_bench.sh.
//   http_bench HOST REMOTE_PATH LOCAL_FILE
//       the launcher's HttpDownloader, as a task uses it: on a thread of its own, posting its
//       progress to a window that this program's main thread reads as they come, as the
//       launcher window does (a queue that nobody read would grow to thousands of posts, which
//       Wine's server handles ever more slowly); the bytes are the progress posted
//   http_bench --no-progress HOST REMOTE_PATH LOCAL_FILE
//       the downloader without progress posts (the window still gets the file's name); the bytes
//       are the file's size
//   http_bench --bare PIECE HOST REMOTE_PATH LOCAL_FILE
//       a bare WinINet loop: the downloader's request (same version, flags and headers), then
//       InternetReadFile of PIECE bytes and WriteFile until the answer ends; the bytes written
//   http_bench --bare-queried PIECE HOST REMOTE_PATH LOCAL_FILE
//       the bare loop with the calls the downloader makes for each piece: InternetQueryDataAvailable
//       first (the read held to what it reports) and the status code after; no posts
// The result is 0 when the whole file arrived.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "src/core/base/handles_win32.h"
#include "src/core/pace/transfer_pace.h"
#include "src/helpers/download/http_downloader.h"

namespace {

struct Transfer {
    bool ok = false;
    uint64_t bytes = 0;
};

bool WithDownloader(HWND window, bool progress, const char* host, const char* path,
                    const char* localFile) {
    // The launcher's downloads always ask the player's pace, limited or not: so does this one.
    TransferPace pace;
    HttpDownloader downloader;
    downloader.SetNotifyWindow(window, progress ? 1 : 0);
    downloader.SetPace(&pace);
    DownloadResult result = downloader.Connect(host, "", "");
    if (result == kConnectOk) result = downloader.DownloadFile(path, localFile);
    return result == kDownloadOk;
}

uint64_t FileSize(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

constexpr UINT kTransferEnded = WM_APP;

// Reads the window's posts until the transfer's thread says it ended; the progress posted.
uint64_t ReadPostsUntilEnd(HWND window) {
    uint64_t bytes = 0;
    MSG message;
    while (GetMessageA(&message, window, 0, 0) > 0) {
        if (message.message == kTransferEnded) break;
        if (message.message == WM_LAUNCHER_NOTIFY && message.wParam == kNotifyProgressAdvance)
            bytes += static_cast<uint32_t>(message.lParam);
    }
    return bytes;
}

// The downloader's per-piece calls around a read: how much is there, and the answer's status.
bool QueriedRead(HINTERNET request, char* buffer, DWORD piece, DWORD* read) {
    DWORD available = 0;
    InternetQueryDataAvailable(request, &available, 0, 0);
    if (!InternetReadFile(request, buffer, std::min(available, piece), read)) return false;
    DWORD status = 0;
    DWORD size = sizeof status;
    return *read == 0 || HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                        &status, &size, nullptr);
}

Transfer BareLoop(const char* host, const char* path, const char* localFile, DWORD piece,
                  bool queried) {
    Transfer transfer;
    const InternetHandle internet(
        InternetOpenA("VTHTTP", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    const InternetHandle connection(InternetConnectA(internet.Get(), host,
                                                     INTERNET_DEFAULT_HTTP_PORT, "", "",
                                                     INTERNET_SERVICE_HTTP, 0, 0));
    const InternetHandle request(HttpOpenRequestA(
        connection.Get(), "GET", path, "HTTP/1.0", nullptr, nullptr,
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0));
    const char headers[] = "Connection: Keep-Alive\r\n";
    if (!request || !HttpSendRequestA(request.Get(), headers, sizeof headers - 1, nullptr, 0))
        return transfer;
    const UniqueFile file(CreateFileA(localFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return transfer;
    std::vector<char> buffer(piece);
    for (;;) {
        DWORD read = 0;
        const bool readOk = queried ? QueriedRead(request.Get(), buffer.data(), piece, &read)
                                    : InternetReadFile(request.Get(), buffer.data(), piece, &read);
        if (!readOk) return transfer;
        if (read == 0) break;
        DWORD written = 0;
        if (!WriteFile(file.Get(), buffer.data(), read, &written, nullptr) || written != read)
            return transfer;
        transfer.bytes += read;
    }
    transfer.ok = true;
    return transfer;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: http_bench [--no-progress] HOST REMOTE_PATH LOCAL_FILE\n"
                 "       http_bench --bare|--bare-queried PIECE HOST REMOTE_PATH LOCAL_FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const bool quiet = argc == 5 && std::strcmp(mode, "--no-progress") == 0;
    const bool bare = argc == 6 && std::strcmp(mode, "--bare") == 0;
    const bool queried = argc == 6 && std::strcmp(mode, "--bare-queried") == 0;
    if (argc != 4 && !quiet && !bare && !queried) return Usage();
    const DWORD piece = bare || queried ? std::strtoul(argv[2], nullptr, 10) : 0;
    if ((bare || queried) && piece == 0) return Usage();
    char** target = argv + argc - 3;

    const HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    Transfer transfer;
    std::thread worker([&] {
        QueryPerformanceCounter(&start);
        if (bare || queried) transfer = BareLoop(target[0], target[1], target[2], piece, queried);
        else transfer.ok = WithDownloader(window, !quiet, target[0], target[1], target[2]);
        QueryPerformanceCounter(&end);
        PostMessageA(window, kTransferEnded, 0, 0);
    });
    const uint64_t posted = ReadPostsUntilEnd(window);
    worker.join();
    if (!bare && !queried) transfer.bytes = quiet ? FileSize(target[2]) : posted;
    const double seconds =
        static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("%d %llu %.4f\n", transfer.ok ? 0 : 1,
                static_cast<unsigned long long>(transfer.bytes), seconds);
    return transfer.ok ? 0 : 1;
}
