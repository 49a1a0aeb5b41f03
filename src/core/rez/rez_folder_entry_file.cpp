/*
 * Serves one file of a folder source as a resource's bytes, opening its stream only when a read or
 * write needs it. Each entry starts on the source's closed list. EnsureOpen asks the source to
 * make room, opens with the source's mode flags and reports the open, and CloseStream reports each
 * close, so the source's lists and count follow every stream. Open, Close and Check here always
 * return 0.
 */
#include "src/core/rez/rez_folder_entry_file.h"

#include "src/core/rez/rez_folder_source.h"
#include "src/core/rez/rez_platform.h"

RezFolderEntryFile::RezFolderEntryFile(RezArchive& archive, RezFolderSource& source,
                                       const std::string& fullPath)
    : RezFile(archive), path_(fullPath), source_(source) {
    // Listed as closed from the start, so NoteOpened has a place to move it from.
    source_.closedEntries_.push_front(this);
}

RezFolderEntryFile::~RezFolderEntryFile() {
    // Closed directly rather than through CloseStream, since Forget takes the entry off whichever
    // list it is on and fixes the count itself.
    stream_.reset();
    source_.Forget(this);
}

bool RezFolderEntryFile::EnsureOpen() {
    if (stream_) return true;
    // Room is made before opening, which may close the entry that has been open longest.
    source_.MakeRoomForOneMore();
    // The flags are read from the source on every open, so they follow the source's latest Open
    // call.
    const char* mode = RezOpenMode(source_.readOnly_, source_.create_);
    if (mode == nullptr) return false;
    std::FILE* opened = nullptr;
    if (!WithRetry([&] { return (opened = rez_platform::OpenFile(path_, mode)) != nullptr; }))
        return false;
    stream_.reset(opened);
    source_.NoteOpened(this);
    return true;
}

void RezFolderEntryFile::CloseStream() {
    if (!stream_) return;
    // The stream is gone after fclose whatever it returns, so a failed close is reported once.
    if (std::fclose(stream_.release()) != 0) AskForRetry();
    source_.NoteClosed(this);
}

uint32_t RezFolderEntryFile::Read(uint32_t, uint32_t offset, uint32_t count, void* buffer) {
    if (count == 0 || !EnsureOpen()) return 0;
    // Seeks before every read, since no stream position is remembered here.
    if (!WithRetry([&] { return rez_platform::SeekFile(stream_.get(), offset); })) return 0;
    // The file may have shrunk since the folder was scanned: a short read is a failed one.
    return ReadFully(stream_.get(), buffer, count) ? count : 0;
}

uint32_t RezFolderEntryFile::Write(uint32_t, uint32_t offset, uint32_t count,
                                   const void* buffer) {
    if (count == 0 || !EnsureOpen()) return 0;
    const bool written = WithRetry([&] {
        return rez_platform::SeekFile(stream_.get(), offset) &&
               WriteFully(stream_.get(), buffer, count);
    });
    return written ? count : 0;
}

int RezFolderEntryFile::Open(const char*, int, int) { return 0; }

int RezFolderEntryFile::Close() { return 0; }

int RezFolderEntryFile::Flush() {
    // A closed entry has nothing buffered, so its flush succeeds.
    if (!stream_) return 1;
    return WithRetry([&] { return std::fflush(stream_.get()) == 0; }) ? 1 : 0;
}

int RezFolderEntryFile::Check() { return 0; }

const char* RezFolderEntryFile::GetFileName() const { return path_.c_str(); }
