#pragma once

#include <cstdint>
#include <string>

#include "src/core/rez/rez_file.h"

class RezFolderSource;

// One file inside a folder opened as an archive; it holds exactly one resource, so reads ignore
// the resource position and start at the offset. Its stream opens on first use and is closed by
// its source (to keep few streams open), by the source's Close, or on destruction.
class RezFolderEntryFile final : public RezFile {
public:
    RezFolderEntryFile(RezArchive& archive, RezFolderSource& source, const std::string& fullPath);
    ~RezFolderEntryFile() override;

    uint32_t Read(uint32_t position, uint32_t offset, uint32_t count, void* buffer) override;
    uint32_t Write(uint32_t position, uint32_t offset, uint32_t count,
                   const void* buffer) override;
    int Open(const char* path, int readOnly, int create) override;
    int Close() override;
    int Flush() override;
    int Check() override;
    const char* GetFileName() const override;

    bool IsOpen() const { return stream_ != nullptr; }

private:
    friend class RezFolderSource;

    bool EnsureOpen();
    void CloseStream();

    std::string path_;
    RezStream stream_;
    RezFolderSource& source_;
};
