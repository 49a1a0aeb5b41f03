#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "src/core/rez/rez_file.h"

class RezFolderEntryFile;

// A folder opened, read-only, as if it were an archive. It holds no bytes itself; each file of
// the folder becomes a RezFolderEntryFile that serves one resource. To stay within the process's
// stream limit only a few entry files keep their streams open; the one open longest is closed
// first.
class RezFolderSource final : public RezFile {
public:
    RezFolderSource(RezArchive& archive, int openFileLimit);
    ~RezFolderSource() override;

    uint32_t Read(uint32_t position, uint32_t offset, uint32_t count, void* buffer) override;
    uint32_t Write(uint32_t position, uint32_t offset, uint32_t count,
                   const void* buffer) override;
    int Open(const char* path, int readOnly, int create) override;
    int Close() override;
    int Flush() override;
    int Check() override;
    const char* GetFileName() const override;

    // A new entry file for the file at `fullPath`, owned by this source.
    RezFolderEntryFile* CreateEntryFile(const std::string& fullPath);

    int OpenEntryCount() const { return openCount_; }

private:
    friend class RezFolderEntryFile;

    // Bookkeeping for the entry files, which open lazily and close through here.
    void MakeRoomForOneMore();
    void NoteOpened(RezFolderEntryFile* entry);
    void NoteClosed(RezFolderEntryFile* entry);
    void Forget(RezFolderEntryFile* entry);

    std::list<RezFolderEntryFile*> openEntries_;  // most recently opened first
    std::list<RezFolderEntryFile*> closedEntries_;
    int openCount_ = 0;
    int openFileLimit_;
    int readOnly_ = 1;
    int create_ = 0;
    std::vector<std::unique_ptr<RezFolderEntryFile>> entries_;
};
