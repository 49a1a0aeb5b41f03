#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/core/rez/rez_directory.h"
#include "src/core/rez/rez_file.h"
#include "src/core/rez/rez_hash_table.h"
#include "src/core/rez/rez_resource.h"
#include "src/core/rez/rez_type_group.h"

class RezDiskFile;

// A rez archive held in memory: the whole directory tree is read when the archive is opened;
// resource bytes are read on demand. New resource data is appended to the file at once, the
// listings and the header are written when an archive that may change is closed. A folder can
// stand in for an archive (read-only): its files become the resources.
class RezArchive {
public:
    static constexpr uint32_t kFirstAutomaticId = 2000000000;
    static constexpr int kFolderOpenFileLimit = 3;
    static constexpr uint32_t kPoolBlockSize = 100;

    RezArchive();
    virtual ~RezArchive();
    RezArchive(const RezArchive&) = delete;
    RezArchive& operator=(const RezArchive&) = delete;

    // 1 on success, 0 on failure. Only the low 8 bits of `paddingSeed` are used, and only when
    // creating: they are the padding length.
    int Open(const char* path, int readOnly, int create, uint32_t paddingSeed);
    // Writes the archive back unless it is read-only; the main file's close result.
    int Close();
    RezDirectory* GetRootDirectory() const { return root_.get(); }

    static uint32_t TypeCodeFromText(const char* text);
    static void TypeCodeToText(uint32_t code, char* text);

    // Asked by the file layer after a failed file operation: non-zero to try again.
    virtual int OnDiskError() { return 0; }

    int IsSorted() const { return sorted_; }
    void SetSorted(int sorted) { sorted_ = sorted; }
    uint32_t TakeAutomaticId() { return nextAutomaticId_++; }
    RezFile* MainFile() const { return mainFile_; }

private:
    friend class RezDirectory;
    friend class RezResource;
    friend class RezTypeGroup;
    friend class RezPatcher;

    int OpenFolder(const char* path, int readOnly, int create);
    int OpenFile(const char* path, int readOnly, int create, uint32_t paddingSeed);
    bool ReadExistingFile(RezDiskFile& file, int readOnly);
    bool LoadListing(RezDirectory& directory, int depth);
    bool LoadListingEntries(RezDirectory& directory, const uint8_t* bytes, uint32_t size);
    void ScanFolder(RezDirectory& directory, const std::string& folderPath);
    void ScanFile(RezDirectory& directory, const std::string& folderPath,
                  const std::string& fileName, uint64_t size, uint32_t lastWriteTime);
    void WriteArchive();
    void WriteListings(RezDirectory& directory);
    void WriteHeader(uint32_t endOfData);
    static std::vector<uint8_t> ListingOf(const RezDirectory& directory);
    // The bytes the listings of the tree below `directory` take, as written now.
    static uint64_t ListingBytes(const RezDirectory& directory);
    // The bytes of an opened file that its header and listings refer to: header, padding,
    // listings and every resource's data.
    uint64_t ReferencedBytes() const;
    // Closes without writing the tree back, whatever the archive was opened for.
    int CloseWithoutWriting();
    void DestroyTree();

    RezResource* TakeResource();
    void ReturnResource(RezResource* resource);
    void NoteDirectoryName(size_t length);
    void NoteResourceName(size_t length);
    // Whether `size` more bytes fit at the next-write position: positions are 32-bit.
    bool RoomFor(uint64_t size) const;

    int sorted_ = 1;
    int open_ = 0;
    std::vector<std::unique_ptr<RezFile>> files_;
    RezFile* mainFile_ = nullptr;
    uint32_t nextAutomaticId_ = kFirstAutomaticId;
    int folderOpenFileLimit_ = kFolderOpenFileLimit;
    uint32_t rootPosition_ = 0;
    uint32_t rootSize_ = 0;
    uint32_t rootTime_ = 0;
    uint32_t nextWritePosition_ = 0;
    int readOnly_ = 0;
    std::unique_ptr<RezDirectory> root_;
    uint32_t modificationTime_ = 0;
    uint32_t reservedA_ = 0;
    uint32_t largestDirectoryName_ = 0;
    uint32_t largestResourceName_ = 0;
    uint32_t reservedB_ = 0;
    std::optional<std::string> path_;
    RezHashTable freeResources_{1};
    std::vector<std::unique_ptr<RezResource[]>> resourceBlocks_;
    uint8_t paddingLength_ = 0;

    // Only while an existing file is read: its length, the end of the resource data that its
    // listings refer to, the listings already loaded (a second visit means a cycle) and their
    // bytes in total (more than the file holds means listings that overlap).
    uint64_t fileLength_ = 0;
    uint64_t dataEnd_ = 0;
    std::set<uint32_t> loadedListings_;
    uint64_t listingBytesLoaded_ = 0;
    uint8_t recordedPadding_ = 0;  // P as the header of the opened file records it
};

// Seconds since 1970 as the format stores them.
uint32_t RezTimeNow();
