#pragma once

#include <cstddef>
#include <string_view>

// What the version document needs from the operating system, one small file per platform.
namespace update_platform {

// A whole file mapped read-only into memory for as long as the object lives. Mapping rather than
// reading spares a copy of a document that may be tens of megabytes. On Windows the file is
// opened sharing only reading, so no writer can change it while it is being parsed, while other
// readers (a virus scanner, a backup) may hold it too.
class FileView {
public:
    // Missing: no file of that name (a folder is none either). CannotOpen: the file is there but
    // cannot be opened (still in use by another program after a short wait, access denied).
    // Failed: opened but not read. TooLarge: over `maxBytes`.
    enum class Status { Mapped, Missing, CannotOpen, Empty, TooLarge, Failed };

    FileView() = default;
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    // Maps the file; a file larger than `maxBytes` is not mapped.
    Status Map(const char* path, size_t maxBytes);
    std::string_view Bytes() const { return {static_cast<const char*>(view_), size_}; }

private:
    void* view_ = nullptr;
    size_t size_ = 0;
};

}  // namespace update_platform
