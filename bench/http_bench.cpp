// Downloads one file with the launcher's HttpDownloader, as a task does (progress posts to a
// window included), and prints the bytes and the seconds of the transfer. Run by http_bench.sh.
//   http_bench HOST REMOTE_PATH LOCAL_FILE
#include <windows.h>

#include <cstdio>

#include "launcher/net/http_downloader.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: http_bench HOST REMOTE_PATH LOCAL_FILE\n");
        return 2;
    }
    // A window that nobody reads until the end: the posts cost what they cost a task.
    const HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    HttpDownloader downloader;
    downloader.SetNotifyWindow(window, 1);
    DownloadResult result = downloader.Connect(argv[1], "", "");
    if (result == kConnectOk) result = downloader.DownloadFile(argv[2], argv[3]);
    QueryPerformanceCounter(&end);

    uint64_t advanced = 0;
    MSG message;
    while (PeekMessageA(&message, window, WM_LAUNCHER_NOTIFY, WM_LAUNCHER_NOTIFY, PM_REMOVE))
        if (message.wParam == kNotifyProgressAdvance) advanced += static_cast<uint32_t>(message.lParam);
    const double seconds =
        static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("%u %llu %.4f\n", static_cast<unsigned>(result),
                static_cast<unsigned long long>(advanced), seconds);
    return result == kDownloadOk ? 0 : 1;
}
