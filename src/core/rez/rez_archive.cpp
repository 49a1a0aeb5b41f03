/*
 * Opens, closes and tears down a rez archive that is either a single disk file or a read-only
 * folder whose files stand in for resources. Open picks the folder or the file path. Opening a
 * file either starts an empty tree with a padding length, or reads the existing header and
 * listings. Opening a folder scans it recursively into directories and resources. Close writes the
 * listings and header back only when the archive is writable and has a tree, then closes the main
 * file and releases the tree before the file objects. Resources come from a free list that is
 * refilled in blocks of kPoolBlockSize and take them back after Reset.
 */
#include "src/core/rez/rez_archive.h"

#include <ctime>
#include <new>

#include "src/core/rez/rez_disk_file.h"
#include "src/core/rez/rez_folder_entry_file.h"
#include "src/core/rez/rez_folder_source.h"
#include "src/core/rez/rez_format.h"
#include "src/core/rez/rez_names.h"
#include "src/core/rez/rez_platform.h"

uint32_t RezTimeNow() { return static_cast<uint32_t>(std::time(nullptr)); }

RezArchive::RezArchive() = default;

RezArchive::~RezArchive() {
    // Close writes back a writable archive, so destroying an archive that is still open saves it.
    if (open_) Close();
    // The tree hands its resources back to the pool, so it goes before the pool's blocks.
    DestroyTree();
    files_.clear();
}

int RezArchive::Open(const char* path, int readOnly, int create, uint32_t paddingSeed) {
    // A null path, or an archive that is already open, fails at once and leaves the current state
    // untouched.
    if (path == nullptr || open_) return 0;
    readOnly_ = readOnly;
    path_ = path;
    if (rez_platform::IsFolder(path)) return OpenFolder(path, readOnly, create);
    return OpenFile(path, readOnly, create, paddingSeed);
}

int RezArchive::OpenFolder(const char* path, int readOnly, int create) {
    // A folder can only be read: asked for write access, it fails before anything is created.
    if (!readOnly) return 0;
    auto source = std::make_unique<RezFolderSource>(*this, folderOpenFileLimit_);
    RezFolderSource& folder = *source;
    mainFile_ = source.get();
    files_.push_back(std::move(source));
    folder.Open(path, readOnly, create);
    open_ = 1;
    root_ = std::make_unique<RezDirectory>(*this, nullptr, "", 0, 0, RezTimeNow());
    // Paths are joined with backslashes; during the scan each subfolder adds its name and one more
    // backslash.
    ScanFolder(*root_, WithBackslash(path));
    return 1;
}

int RezArchive::OpenFile(const char* path, int readOnly, int create, uint32_t paddingSeed) {
    // mainFile_ is set and the file is kept in files_ before Open runs, so the file object lives
    // on until the archive is closed or destroyed, even when opening fails.
    auto file = std::make_unique<RezDiskFile>(*this);
    RezDiskFile& disk = *file;
    mainFile_ = file.get();
    files_.push_back(std::move(file));
    if (!disk.Open(path, readOnly, create)) return 0;
    if (create) {
        // Only the low byte of the seed becomes the padding, 0 to 255: a seed of 0x1234 gives 0x34
        // = 52, so the first data goes at kHeaderSize + 52.
        paddingLength_ = static_cast<uint8_t>(paddingSeed & 0xFF);
        nextWritePosition_ = rez_format::kHeaderSize + paddingLength_;
        root_ = std::make_unique<RezDirectory>(*this, nullptr, "", 0, 0, RezTimeNow());
    } else if (!ReadExistingFile(disk, readOnly)) {
        // A partly loaded tree is dropped, so nothing of a rejected file stays reachable through
        // GetRootDirectory.
        DestroyTree();
        return 0;
    }
    open_ = 1;
    return 1;
}

int RezArchive::Close() {
    if (!open_) return 0;
    // Only a writable archive that has a tree is written back: the listings after the data, then
    // the header.
    if (!readOnly_ && root_) WriteArchive();
    // The result is the main file's close result; the tree goes only after it, then the file
    // objects.
    const int result = mainFile_ != nullptr ? mainFile_->Close() : 0;
    DestroyTree();
    files_.clear();
    mainFile_ = nullptr;
    path_.reset();
    open_ = 0;
    return result;
}

int RezArchive::CloseWithoutWriting() {
    // Marking the archive read-only makes Close skip WriteArchive.
    readOnly_ = 1;
    return Close();
}

void RezArchive::DestroyTree() { root_.reset(); }

void RezArchive::ScanFolder(RezDirectory& directory, const std::string& folderPath) {
    const auto entries = rez_platform::ListFolder(folderPath);
    if (!entries) return;
    for (const rez_platform::FolderEntry& entry : *entries) {
        // Links and the self and parent entries are skipped, which keeps the recursion from
        // looping.
        if (entry.name == "." || entry.name == ".." || entry.isLink) continue;
        if (!entry.isFolder) {
            ScanFile(directory, folderPath, entry.name, entry.size, entry.lastWriteTime);
            continue;
        }
        // Folder names are upper-cased; a folder that matches an existing subdirectory after
        // upper-casing is merged into it instead of being added twice.
        const std::string name = ToUpperAscii(entry.name);
        RezDirectory* subdirectory = directory.FindSubdirectory(name.c_str());
        if (subdirectory == nullptr) subdirectory = directory.AddSubdirectory(name.c_str());
        if (subdirectory != nullptr) ScanFolder(*subdirectory, folderPath + entry.name + "\\");
    }
}

void RezArchive::ScanFile(RezDirectory& directory, const std::string& folderPath,
                          const std::string& fileName, uint64_t size, uint32_t lastWriteTime) {
    // A resource size is 32-bit; a larger file cannot stand for one.
    if (size > 0xFFFFFFFF) return;
    // The extension, less its first character, decides the type when it is 2 to 5 characters long,
    // as in "DTX" from ".dtx". A longer extension stays part of the name with code 0, and a
    // shorter one also gives code 0.
    std::string baseName;
    std::string extension;
    SplitFileName(fileName, baseName, extension);
    std::string name = ToUpperAscii(baseName);
    if (!IsAllDigits(name)) TakeAutomaticId();  // drawn as the tools do; the ID is not kept
    uint32_t code = 0;
    if (extension.size() > 5) name += extension;
    else if (extension.size() >= 2) code = TypeCodeFromText(ToUpperAscii(extension.substr(1)).c_str());
    // The first file that maps to a given name and type wins; a later one such as a.dtx after
    // A.DTX is skipped.
    if (directory.FindResource(name.c_str(), code) != nullptr) return;
    RezResource* resource = directory.CreateResource(0, name.c_str(), code);
    if (resource == nullptr) return;
    resource->time_ = lastWriteTime;
    resource->size_ = static_cast<uint32_t>(size);
    // Position 0 means there is no stored copy in the archive; the data is read through the entry
    // file made for the file's full path.
    resource->position_ = 0;
    resource->file_ =
        static_cast<RezFolderSource*>(mainFile_)->CreateEntryFile(folderPath + fileName);
}

RezResource* RezArchive::TakeResource() {
    // An empty free list is refilled with a new block of kPoolBlockSize resources. Each block
    // stays owned by resourceBlocks_ until the archive is destroyed, so resources are never freed
    // one by one. A failed allocation gives nullptr.
    if (freeResources_.First() == nullptr) {
        std::unique_ptr<RezResource[]> block(new (std::nothrow) RezResource[kPoolBlockSize]);
        if (!block) return nullptr;
        for (uint32_t i = 0; i < kPoolBlockSize; ++i) freeResources_.Insert(&block[i]);
        resourceBlocks_.push_back(std::move(block));
    }
    auto* resource = static_cast<RezResource*>(freeResources_.First());
    freeResources_.Remove(resource);
    return resource;
}

void RezArchive::ReturnResource(RezResource* resource) {
    // The resource is Reset before it goes back, so a reused resource carries nothing of its
    // former entry.
    resource->Reset();
    freeResources_.Insert(resource);
}

void RezArchive::NoteDirectoryName(size_t length) {
    // Keeps the largest name length plus one, which leaves room for a terminating zero; a
    // 7-character name makes it at least 8.
    if (largestDirectoryName_ < length + 1) largestDirectoryName_ = static_cast<uint32_t>(length + 1);
}

void RezArchive::NoteResourceName(size_t length) {
    if (largestResourceName_ < length + 1) largestResourceName_ = static_cast<uint32_t>(length + 1);
}

bool RezArchive::RoomFor(uint64_t size) const {
    // The sum is computed in 64 bits, so it cannot wrap: at position 0xFFFFFF00 a size of 0xFF
    // fits, but 0x100 does not.
    return uint64_t{nextWritePosition_} + size <= 0xFFFFFFFF;
}

uint32_t RezArchive::TypeCodeFromText(const char* text) {
    uint32_t code = 0;
    // Packs up to four characters big-endian, with the last one in the lowest byte: "DTX" gives
    // 0x00445458. A fifth character is ignored.
    for (int i = 0; text != nullptr && text[i] != '\0' && i < 4; ++i)
        code = code << 8 | static_cast<unsigned char>(text[i]);
    return code;
}

void RezArchive::TypeCodeToText(uint32_t code, char* text) {
    if (text == nullptr) return;
    int highest = 3;
    while (highest >= 0 && (code >> (8 * highest) & 0xFF) == 0) --highest;
    int length = 0;
    for (int byte = highest; byte >= 0; --byte)
        text[length++] = static_cast<char>(code >> (8 * byte) & 0xFF);
    text[length] = '\0';
}
