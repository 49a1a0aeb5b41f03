/*
 * Measures free disk space through a function pointer held atomically, so a test can swap in its
 * own meter while the system query stays the default.
 */
#include "src/helpers/system/disk_space.h"

#include <windows.h>

#include <atomic>

namespace {

int AskTheSystem(const char* root, uint64_t* bytesFree) {
    ULARGE_INTEGER available{};
    // A failing call returns 0 and leaves bytesFree untouched.
    if (!GetDiskFreeSpaceExA(root, &available, nullptr, nullptr)) return 0;
    *bytesFree = available.QuadPart;
    return 1;
}

std::atomic<FreeSpaceMeter> meter{&AskTheSystem};

}  // namespace

int MeasureFreeSpace(const char* root, uint64_t* bytesFree) {
    if (root == nullptr || bytesFree == nullptr) return 0;
    return meter.load()(root, bytesFree);
}

FreeSpaceMeter SetFreeSpaceMeter(FreeSpaceMeter replacement) {
    // Null installs the system query again, so the meter is never null.
    return meter.exchange(replacement != nullptr ? replacement : &AskTheSystem);
}
