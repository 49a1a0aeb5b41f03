// Downloads the game package as the installation does: one request for its length (its first
// byte), then the package into its part file with the launcher's HttpDownloader, continuing what
// a cut run left there ("resume"); or from its first byte ("fresh"); or as the installation did
// before both changes ("before": a plain request for the length, then the whole package).
// Prints the result, the bytes posted as progress and the seconds of the transfer. Run by
// resume_bench.sh, which kills it part-way to make the cut run.
//   resume_bench HOST REMOTE_PATH PART_FILE resume|fresh|before
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "src/helpers/download/http_downloader.h"

int main(int argc, char** argv) {
    const char* const mode = argc == 5 ? argv[4] : "";
    const bool resume = std::strcmp(mode, "resume") == 0;
    const bool before = std::strcmp(mode, "before") == 0;
    if (!resume && !before && std::strcmp(mode, "fresh") != 0) {
        std::fprintf(stderr,
                     "usage: resume_bench HOST REMOTE_PATH PART_FILE resume|fresh|before\n");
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
    if (result == kConnectOk) {
        uint16_t status = 0;
        const uint32_t length = before ? downloader.OpenRequest(argv[2], &status)
                                       : downloader.OpenLengthRequest(argv[2], &status);
        if (length == 0) {
            result = kDownloadNotFound;
        } else {
            result = resume ? downloader.DownloadResumableWithRetry(argv[2], argv[3])
                            : downloader.DownloadFileWithRetry(argv[2], argv[3]);
        }
    }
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
