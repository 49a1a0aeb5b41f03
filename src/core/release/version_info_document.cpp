/*
 * Loads a gvi.dat document from a file or from bytes already in memory, parsing one
 * VersionInfoSection after another. LoadFile maps the file with FileView, turns the mapping status
 * into a LoadResult, and hands the mapped bytes to LoadBytes. sections_ keeps the sections in file
 * order and sectionIndex_ is built from their names. Every change to sections_ is followed by
 * IndexSections, so lookups by name match the positions.
 */
#include "src/core/release/version_info_document.h"

#include <cstring>
#include <string_view>

#include "src/core/release/update_platform.h"

namespace {

// A game of 200,000 files has a document of about 11 MB. A far larger file is refused before it
// is mapped: the product is a 32-bit program, and the parsed copy takes about as much again.
constexpr size_t kMaxDocumentBytes = 64u * 1024 * 1024;

}  // namespace

VersionInfoDocument::~VersionInfoDocument() { Clear(); }

VersionInfoDocument::LoadResult VersionInfoDocument::LoadFile(const char* path) {
    using update_platform::FileView;
    FileView file;
    // The FileView lives until LoadFile returns, so the bytes stay mapped while LoadBytes parses
    // them.
    switch (file.Map(path, kMaxDocumentBytes)) {
        case FileView::Status::Missing:
            return LoadResult::Missing;  // the document stays as it was
        case FileView::Status::CannotOpen:
            return LoadResult::Unreadable;
        case FileView::Status::Empty:
            return LoadResult::Invalid;
        case FileView::Status::TooLarge:
            Clear();
            return LoadResult::Invalid;
        case FileView::Status::Failed:
            Clear();
            return LoadResult::Unreadable;
        case FileView::Status::Mapped:
            break;
    }
    return LoadBytes(file.Bytes().data(), file.Bytes().size()) ? LoadResult::Loaded
                                                               : LoadResult::Invalid;
}

int VersionInfoDocument::LoadBytes(const char* bytes, size_t size) {
    // Returning before Clear leaves an earlier document as it was, just as an empty file does in
    // LoadFile.
    if (size == 0) return 0;
    Clear();
    const std::string_view text(bytes, size);
    // Texts are zero-terminated in memory; a NUL byte would silently cut one short.
    if (std::memchr(bytes, '\0', size) != nullptr) return 0;
    for (size_t offset = 0; offset < size;) {
        auto section = std::make_unique<VersionInfoSection>();
        size_t used = 0;
        // Each section reports through `used` how many bytes it took. For example, sections of 30
        // and 20 bytes in 50 bytes move offset from 0 to 30 to 50, ending the loop. Any failing
        // section clears everything, so a document is never half loaded.
        if (section->Parse(text.substr(offset), &used) == 0) {
            Clear();
            return 0;
        }
        sections_.push_back(std::move(section));
        offset += used;
    }
    IndexSections();
    // text_ is filled only after every section parsed, so Text() is always bytes that were
    // checked.
    text_.assign(bytes, size);
    loaded_ = 1;
    return 1;
}

void VersionInfoDocument::Clear() {
    sections_.clear();
    sectionIndex_.Clear();
    loaded_ = 0;
    text_.clear();
}

VersionInfoSection* VersionInfoDocument::SectionAt(int index) {
    return index >= 0 && index < SectionCount() ? sections_[index].get() : nullptr;
}

const VersionInfoSection* VersionInfoDocument::SectionAt(int index) const {
    return const_cast<VersionInfoDocument*>(this)->SectionAt(index);
}

VersionInfoSection* VersionInfoDocument::FindSection(const char* name) {
    return SectionAt(FindSectionIndex(name));
}

const VersionInfoSection* VersionInfoDocument::FindSection(const char* name) const {
    return SectionAt(FindSectionIndex(name));
}

int VersionInfoDocument::RemoveSection(const char* name) {
    const int index = FindSectionIndex(name);
    if (index < 0) return 0;
    // Erasing shifts the later sections down a place, so the index must be rebuilt before the next
    // lookup.
    sections_.erase(sections_.begin() + index);
    IndexSections();
    return 1;
}

int VersionInfoDocument::FindSectionIndex(const char* name) const {
    // A name that is not found gives an index that SectionAt turns into nullptr and RemoveSection
    // treats as absent.
    return sectionIndex_.Find(name, [this](int index) { return sections_[index]->Name(); });
}

void VersionInfoDocument::IndexSections() {
    sectionIndex_.Build(SectionCount(), [this](int index) { return sections_[index]->Name(); });
}
