#pragma once

#include <cstddef>
#include <string_view>

// What the version document needs from the operating system, one small file per platform.
namespace update_platform {

// A whole file mapped read-only into memory for as long as the object lives. Mapping rather than
// reading spares a copy of a document that may be tens of megabytes. On Windows the file is
// opened without sharing, so no writer can change it while it is being parsed.
class FileView {
public:
    enum class Status { Mapped, CannotOpen, Empty, Failed };

    FileView() = default;
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    // Maps the file; a file larger than `maxBytes` is not mapped and gives Failed.
    Status Map(const char* path, size_t maxBytes);
    std::string_view Bytes() const { return {static_cast<const char*>(view_), size_}; }

private:
    void* view_ = nullptr;
    size_t size_ = 0;
};

}  // namespace update_platform
