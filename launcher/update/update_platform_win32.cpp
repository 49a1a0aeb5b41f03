/*
 * Maps a whole file read-only for FileView on Windows. The file and its mapping handles are opened
 * and closed inside Map, so only the view outlives the call, and the destructor releases that
 * view.
 */
#include <windows.h>

#include <memory>

#include "launcher/update/update_platform.h"

namespace update_platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

}  // namespace

FileView::~FileView() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
}

FileView::Status FileView::Map(const char* path, size_t maxBytes) {
    // No sharing: the view keeps the file open, and so keeps writers out, until it is unmapped.
    const HANDLE opened = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return Status::CannotOpen;
    const Handle file(opened);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return Status::Failed;
    if (size.QuadPart == 0) return Status::Empty;
    // The size is checked before anything is mapped, so a 100 MB file against a 64 MB limit is
    // never mapped.
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return Status::Failed;
    const Handle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (mapping == nullptr) return Status::Failed;
    // Offset and length 0 map the whole file.
    view_ = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view_ == nullptr) return Status::Failed;
    size_ = static_cast<size_t>(size.QuadPart);
    return Status::Mapped;
}

}  // namespace update_platform
