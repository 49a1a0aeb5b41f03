#include <windows.h>

#include "src/core/base/handles_win32.h"
#include "src/core/release/update_platform.h"

namespace update_platform {

namespace {

// Another program that reads the file without sharing it (a virus scanner looking at a file the
// launcher is about to read) holds it for a moment: about two seconds are waited out.
constexpr int kSharingRetries = 20;
constexpr DWORD kSharingPause = 100;

HANDLE OpenSharingReads(const char* path) {
    for (int attempt = 0;; ++attempt) {
        const HANDLE opened =
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (opened != INVALID_HANDLE_VALUE) return opened;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            attempt == kSharingRetries)
            return INVALID_HANDLE_VALUE;
        Sleep(kSharingPause);
    }
}

// Whether a file that did not open is there at all: a missing file (or a folder of that name)
// is no document, while one that is there but cannot be opened is a document this run cannot
// read.
FileView::Status WhyNotOpened(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileView::Status::Missing
                                                           : FileView::Status::CannotOpen;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_INVALID_NAME
               ? FileView::Status::Missing
               : FileView::Status::CannotOpen;
}

}  // namespace

FileView::~FileView() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
}

FileView::Status FileView::Map(const char* path, size_t maxBytes) {
    // The view keeps the file open, and so keeps writers out, until it is unmapped.
    const UniqueFile file(OpenSharingReads(path));
    if (!file) return WhyNotOpened(path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) return Status::Failed;
    if (size.QuadPart == 0) return Status::Empty;
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return Status::TooLarge;
    const UniqueHandle mapping(
        CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return Status::Failed;
    view_ = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    if (view_ == nullptr) return Status::Failed;
    size_ = static_cast<size_t>(size.QuadPart);
    return Status::Mapped;
}

}  // namespace update_platform
