#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "src/core/rez/rez_file.h"

// Told of each archive file this layer has written and flushed to the disk, just before it is
// closed, with the path it was opened with. The update moves a new archive over the old one only
// after that, so a power cut can never leave an archive of the right length full of zeros;
// tests watch this seam to check that order. None by default.
using RezCommitObserver = void (*)(const char* path, void* context);
void SetRezCommitObserver(RezCommitObserver observer, void* context);

// The .rez file itself, one stdio stream. It remembers where the stream stands, so that reading
// the resources one after another does not seek before each of them.
class RezDiskFile final : public RezFile {
public:
    explicit RezDiskFile(RezArchive& archive) : RezFile(archive) {}

    uint32_t Read(uint32_t position, uint32_t offset, uint32_t count, void* buffer) override;
    uint32_t Write(uint32_t position, uint32_t offset, uint32_t count,
                   const void* buffer) override;
    int Open(const char* path, int readOnly, int create) override;
    int Close() override;
    int Flush() override;
    int Check() override;
    const char* GetFileName() const override;

    // Puts everything written so far on the disk itself, not only into the system's cache. 1 or 0.
    int Commit();

    // Length of the open file in bytes; none when it is closed or cannot be measured.
    std::optional<uint64_t> Length();

private:
    static constexpr uint32_t kNoPosition = 0xFFFFFFFF;

    bool SeekTo(uint64_t target);

    RezStream stream_;
    std::optional<std::string> path_;
    int readOnly_ = 0;
    uint32_t cachedPosition_ = kNoPosition;
};
