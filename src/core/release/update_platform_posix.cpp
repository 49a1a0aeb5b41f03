/*
 * Maps a whole regular file read-only for FileView on POSIX systems, sorting each failure into a
 * Status. Map opens, checks the file with fstat, then maps it. Descriptor closes the file on every
 * return, since a mapping stays valid after its descriptor is closed. Only view_ and size_ are
 * kept, and the destructor unmaps them.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/core/release/update_platform.h"

namespace update_platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FileView::~FileView() {
    if (view_ != nullptr) munmap(view_, size_);
}

FileView::Status FileView::Map(const char* path, size_t maxBytes) {
    const Descriptor file(open(path, O_RDONLY | O_CLOEXEC));
    // ENOTDIR, where a part of the path is a file, counts as missing just like ENOENT.
    if (file.Get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::CannotOpen;
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) return Status::Failed;
    // A folder opens here but is no file to read, as on Windows.
    if (!S_ISREG(status.st_mode)) return Status::Missing;
    // An empty file is sorted out before mmap, which refuses a length of zero.
    if (status.st_size == 0) return Status::Empty;
    if (static_cast<unsigned long long>(status.st_size) > maxBytes) return Status::TooLarge;
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the whole file is read anyway: map it in one go
#endif
    // MAP_PRIVATE with PROT_READ gives a view that nothing here can write.
    void* view = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, flags, file.Get(), 0);
    if (view == MAP_FAILED) return Status::Failed;
    view_ = view;
    size_ = static_cast<size_t>(status.st_size);
    return Status::Mapped;
}

}  // namespace update_platform
