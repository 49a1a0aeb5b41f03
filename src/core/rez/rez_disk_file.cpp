#include "src/core/rez/rez_disk_file.h"

#include "src/core/rez/rez_platform.h"

namespace {

// Archive positions are 32-bit: a target beyond that range is a damaged request, not a seek.
constexpr uint64_t kLastPosition = 0xFFFFFFFF;

RezCommitObserver commitObserver = nullptr;
void* commitObserverContext = nullptr;

}  // namespace

void SetRezCommitObserver(RezCommitObserver observer, void* context) {
    commitObserver = observer;
    commitObserverContext = context;
}

bool RezDiskFile::SeekTo(uint64_t target) {
    if (target > kLastPosition) return false;
    return WithRetry([&] { return rez_platform::SeekFile(stream_.get(), target); });
}

uint32_t RezDiskFile::Read(uint32_t position, uint32_t offset, uint32_t count, void* buffer) {
    if (count == 0 || !stream_) return 0;
    const uint64_t target = uint64_t{position} + offset;
    if (target != cachedPosition_ && !SeekTo(target)) {
        cachedPosition_ = kNoPosition;
        return 0;
    }
    // A read that ends early means the archive is shorter than its listings claim: failing here
    // keeps garbage from being extracted as if it were the resource.
    if (!ReadFully(stream_.get(), buffer, count)) {
        cachedPosition_ = kNoPosition;
        return 0;
    }
    const uint64_t end = target + count;
    cachedPosition_ = end >= kNoPosition ? kNoPosition : static_cast<uint32_t>(end);
    return count;
}

uint32_t RezDiskFile::Write(uint32_t position, uint32_t offset, uint32_t count,
                            const void* buffer) {
    cachedPosition_ = kNoPosition;
    if (count == 0 || !stream_) return 0;
    const uint64_t target = uint64_t{position} + offset;
    if (target > kLastPosition) return 0;
    // A short write (full disk) is a disk error like a failed seek: the archive decides whether
    // to try again, and the tools count it.
    const bool written = WithRetry([&] {
        return rez_platform::SeekFile(stream_.get(), target) &&
               WriteFully(stream_.get(), buffer, count);
    });
    return written ? count : 0;
}

int RezDiskFile::Open(const char* path, int readOnly, int create) {
    const char* mode = RezOpenMode(readOnly, create);
    if (mode == nullptr || path == nullptr) return 0;
    std::FILE* opened = nullptr;
    if (!WithRetry([&] { return (opened = rez_platform::OpenFile(path, mode)) != nullptr; }))
        return 0;
    stream_.reset(opened);
    readOnly_ = readOnly;
    path_ = path;
    cachedPosition_ = kNoPosition;
    return 1;
}

int RezDiskFile::Close() {
    if (!stream_) return 0;
    cachedPosition_ = kNoPosition;
    // A written archive may be moved over the one it replaces as soon as it is closed: its bytes
    // go to the disk first, not only into the system's cache, or a power cut after the move
    // could leave an archive of the right length full of zeros.
    bool committed = true;
    if (readOnly_ == 0) {
        committed = WithRetry([&] { return rez_platform::CommitFile(stream_.get()); });
        if (committed && commitObserver != nullptr)
            commitObserver(path_ ? path_->c_str() : "", commitObserverContext);
    }
    path_.reset();
    // A stream whose close failed is gone all the same, so a failed close is reported to the
    // archive but never repeated on the dead stream.
    if (std::fclose(stream_.release()) != 0) {
        AskForRetry();
        return 0;
    }
    return committed ? 1 : 0;
}

int RezDiskFile::Flush() {
    cachedPosition_ = kNoPosition;
    if (!stream_) return 0;
    return WithRetry([&] { return std::fflush(stream_.get()) == 0; }) ? 1 : 0;
}

int RezDiskFile::Check() {
    cachedPosition_ = kNoPosition;
    if (!stream_) return 0;
    if (std::ftell(stream_.get()) >= 0) return 1;
    const std::string path = path_.value_or(std::string());
    stream_.reset();
    return Open(path.c_str(), readOnly_, 0);
}

int RezDiskFile::Commit() {
    cachedPosition_ = kNoPosition;
    if (!stream_) return 0;
    return WithRetry([&] { return rez_platform::CommitFile(stream_.get()); }) ? 1 : 0;
}

const char* RezDiskFile::GetFileName() const { return path_ ? path_->c_str() : nullptr; }

std::optional<uint64_t> RezDiskFile::Length() {
    cachedPosition_ = kNoPosition;
    if (!stream_) return std::nullopt;
    return rez_platform::FileLength(stream_.get());
}
