/*
 * Acts as the archive file for a folder while holding no bytes of its own: Read and Write always
 * return 0, and Open only records the mode flags its entry files open with. It owns every entry
 * file it creates. It tracks them on an open list and a closed list, with a count of open streams.
 * The entries call NoteOpened, NoteClosed and Forget to keep that bookkeeping in step.
 */
#include "src/core/rez/rez_folder_source.h"

#include <algorithm>

#include "src/core/rez/rez_folder_entry_file.h"

RezFolderSource::RezFolderSource(RezArchive& archive, int openFileLimit)
    : RezFile(archive), openFileLimit_(openFileLimit) {}

// The entry files leave the lists as they go, so the lists are left alone while they do.
RezFolderSource::~RezFolderSource() { entries_.clear(); }

uint32_t RezFolderSource::Read(uint32_t, uint32_t, uint32_t, void*) { return 0; }

uint32_t RezFolderSource::Write(uint32_t, uint32_t, uint32_t, const void*) { return 0; }

int RezFolderSource::Open(const char*, int readOnly, int create) {
    readOnly_ = readOnly;
    create_ = create;
    return 1;
}

int RezFolderSource::Close() {
    // Each open entry is closed once; one that fails to close stays where it is.
    const std::list<RezFolderEntryFile*> open = openEntries_;
    for (RezFolderEntryFile* entry : open) entry->CloseStream();
    return 1;
}

int RezFolderSource::Flush() { return 1; }

int RezFolderSource::Check() { return 1; }

const char* RezFolderSource::GetFileName() const { return nullptr; }

RezFolderEntryFile* RezFolderSource::CreateEntryFile(const std::string& fullPath) {
    // The new entry puts itself on the closed list in its constructor.
    entries_.push_back(std::make_unique<RezFolderEntryFile>(archive_, *this, fullPath));
    return entries_.back().get();
}

void RezFolderSource::MakeRoomForOneMore() {
    // The test is strictly greater: with a limit of 2, a third stream opens without closing any,
    // and from then on each new open first closes the oldest, the back of the list, so at most
    // limit + 1 stay open.
    if (openCount_ > openFileLimit_ && !openEntries_.empty()) openEntries_.back()->CloseStream();
}

void RezFolderSource::NoteOpened(RezFolderEntryFile* entry) {
    closedEntries_.remove(entry);
    openEntries_.push_front(entry);
    ++openCount_;
}

void RezFolderSource::NoteClosed(RezFolderEntryFile* entry) {
    openEntries_.remove(entry);
    closedEntries_.push_front(entry);
    --openCount_;
}

void RezFolderSource::Forget(RezFolderEntryFile* entry) {
    // The count drops only when the entry was open, keeping openCount_ equal to the open list's
    // length.
    if (std::find(openEntries_.begin(), openEntries_.end(), entry) != openEntries_.end()) {
        openEntries_.remove(entry);
        --openCount_;
    }
    closedEntries_.remove(entry);
}
