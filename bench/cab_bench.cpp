// Times one full-package extraction as the installation does it: ExtractAll of a cabinet into an
// empty folder, with the per-file posts going to a window of this thread.
//   cab_bench CABINET FOLDER     prints "files N count S extract S" (seconds of CountFiles and
//                                of ExtractAll; the installation runs both)
#include <windows.h>

#include <cstdio>

#include "src/helpers/cabinet/cabinet_extractor.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cab_bench CABINET FOLDER\n");
        return 2;
    }
    // The window's message queue takes the posts, as the launcher window's would; the launcher
    // handles them on another thread, so nothing reads them here.
    const HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    CabinetExtractor extractor;
    if (window != nullptr) extractor.SetNotifyWindow(window, 1);

    LARGE_INTEGER frequency, start, counting, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const int counted = extractor.CountFiles(argv[1]);
    QueryPerformanceCounter(&counting);
    const int extracted = extractor.ExtractAll(argv[1], argv[2]);
    QueryPerformanceCounter(&end);
    if (!counted || !extracted) {
        std::fprintf(stderr, "cab_bench: extraction failed\n");
        return 1;
    }
    const auto seconds = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
        return static_cast<double>(to.QuadPart - from.QuadPart) /
               static_cast<double>(frequency.QuadPart);
    };
    std::printf("files %u count %.3f extract %.3f\n", extractor.FileCount(),
                seconds(start, counting), seconds(counting, end));
    return 0;
}
