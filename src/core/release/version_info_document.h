#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "src/core/release/name_index.h"
#include "src/core/release/version_info_section.h"

// A whole version information document (gvi.dat): its sections in file order. The format is
// described at the top of version_info_section.cpp.
class VersionInfoDocument {
public:
    VersionInfoDocument() = default;
    virtual ~VersionInfoDocument();
    VersionInfoDocument(const VersionInfoDocument&) = delete;
    VersionInfoDocument& operator=(const VersionInfoDocument&) = delete;

    // What reading a file gave: Missing (no such file), Unreadable (the file is there but could
    // not be opened or read), Invalid (read, but not a document: empty, too large, or bytes that
    // do not form sections).
    enum class LoadResult { Loaded, Missing, Unreadable, Invalid };

    // Reads and parses the whole file. A file that is missing, cannot be opened or is empty
    // leaves the document as it was; any other failure leaves it empty and not loaded.
    LoadResult LoadFile(const char* path);
    // The same, 1 when loaded, else 0.
    int Load(const char* path) { return LoadFile(path) == LoadResult::Loaded ? 1 : 0; }
    // The same for bytes already in memory.
    int LoadBytes(const char* bytes, size_t size);

    void Clear();
    int IsLoaded() const { return loaded_; }
    // The bytes the document was loaded from: what was checked is what gets recorded.
    const std::string& Text() const { return text_; }

    int SectionCount() const { return static_cast<int>(sections_.size()); }
    // The section at that position, or none.
    VersionInfoSection* SectionAt(int index);
    const VersionInfoSection* SectionAt(int index) const;
    // The first section whose name equals `name` without regard to case, or none.
    VersionInfoSection* FindSection(const char* name);
    const VersionInfoSection* FindSection(const char* name) const;
    // Destroys the first section of that name; 1 if there was one, else 0.
    int RemoveSection(const char* name);

private:
    int FindSectionIndex(const char* name) const;
    void IndexSections();

    std::vector<std::unique_ptr<VersionInfoSection>> sections_;
    NameIndex sectionIndex_;
    int loaded_ = 0;
    std::string text_;
};
