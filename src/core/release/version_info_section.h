#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "src/core/release/name_index.h"
#include "src/core/release/text_store.h"

// Section type values (bits); a type with SectionHasFileList carries file descriptions.
constexpr uint32_t SectionPlain = 0x1;
constexpr uint32_t SectionGameVersion = 0x2;
constexpr uint32_t SectionGameInfo = 0x4;
constexpr uint32_t SectionFiles = 0x8;
constexpr uint32_t SectionRez = 0x10;
constexpr uint32_t SectionHasFileList = 0x10000000;

// Longest texts of a document, in bytes without the terminating zero. Longer ones are outside
// the format and make the document fail to load, so a caller may copy any of them into a buffer
// of the width plus one.
constexpr int kVersionLineMax = 339;
constexpr int kSectionNameMax = 63;
constexpr int kEntryKeyMax = 63;
constexpr int kEntryValueMax = 259;
constexpr int kFileNameMax = 263;
constexpr int kNumberTextMax = 63;

// One entry line: KEY=VALUE. The texts live in the section and last as long as it does.
struct VersionInfoEntry {
    const char* key;
    const char* value;
};

// The update's marks in FileListEntry::state: an installed entry is kept or removed, a latest
// entry kept or fetched.
enum FileListState : uint32_t { kFileKeep = 0, kFileRemove = 1, kFileFetch = 2 };

// One parsed file description, "name|stamp|number".
struct FileListEntry {
    const char* name;  // ".\folder\file.ext.cab"; always passes IsSafeFileListName
    int64_t stamp;     // equal stamps of one name mean equal content
    int32_t number;    // kept, used by nothing
    uint32_t state;    // update mark, a FileListState
};

// One section of a version document: its name, COUNT entry lines and, for file-list types, the
// file descriptions parsed from them.
class VersionInfoSection {
public:
    VersionInfoSection() = default;
    virtual ~VersionInfoSection();
    VersionInfoSection(const VersionInfoSection&) = delete;
    VersionInfoSection& operator=(const VersionInfoSection&) = delete;

    // Parses one section from the start of `text`. Returns 1 and sets `used` to the number of
    // bytes up to and including the line feed of the section's last line, or returns 0.
    int Parse(std::string_view text, size_t* used);

    const char* Name() const { return name_; }
    uint32_t Type() const { return type_; }
    // The COUNT (0 when it was below 1).
    int EntryCount() const { return static_cast<int>(entries_.size()); }

    // The value of the first entry whose key equals `key` without regard to case, else "0".
    const char* GetValue(const char* key) const;

    // The archive's base name of a REZ section: the name from its fifth character on.
    const char* BaseName() const;

    int FileCount() const { return static_cast<int>(files_.size()); }
    FileListEntry* FileAt(int index);
    const FileListEntry* FileAt(int index) const;
    // The first file description whose name equals `name` without regard to case, or none.
    FileListEntry* FindFile(const char* name);
    const FileListEntry* FindFile(const char* name) const;

    void SetAllFileStates(uint32_t state);
    int HasMarkedFiles() const;

private:
    void Reset();
    bool ParseFiles();

    const char* name_ = "";
    uint32_t type_ = SectionPlain;
    std::vector<VersionInfoEntry> entries_;
    std::vector<FileListEntry> files_;
    // Every text of the section: name, keys, values, file names.
    TextStore texts_;
    NameIndex fileIndex_;
};
