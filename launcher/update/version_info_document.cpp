#include "launcher/update/version_info_document.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "launcher/update/update_platform.h"

namespace {

// A game of 200,000 files has a document of about 11 MB. A far larger file is refused before it
// is read into memory: the product is a 32-bit program, and its parsed copy takes twice as much.
constexpr long kMaxDocumentBytes = 64L * 1024 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The size of an open file, or -1 when it cannot be told.
long SizeOf(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace

VersionInfoDocument::~VersionInfoDocument() { Clear(); }

int VersionInfoDocument::Load(const char* path) {
    const FileHandle file(update_platform::OpenUnshared(path));
    if (file == nullptr) return 0;
    const long size = SizeOf(file.get());
    if (size == 0) return 0;
    if (size < 0 || size > kMaxDocumentBytes) {
        Clear();
        return 0;
    }
    // Held only while the sections copy what they keep out of it.
    const std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size)]);
    if (std::fread(bytes.get(), 1, static_cast<size_t>(size), file.get()) !=
        static_cast<size_t>(size)) {
        Clear();
        return 0;
    }
    return LoadBytes(bytes.get(), static_cast<size_t>(size));
}

int VersionInfoDocument::LoadBytes(const char* bytes, size_t size) {
    if (size == 0) return 0;
    Clear();
    const std::string_view text(bytes, size);
    // Texts are zero-terminated in memory; a NUL byte would silently cut one short.
    if (std::memchr(bytes, '\0', size) != nullptr) return 0;
    for (size_t offset = 0; offset < size;) {
        auto section = std::make_unique<VersionInfoSection>();
        size_t used = 0;
        if (section->Parse(text.substr(offset), &used) == 0) {
            Clear();
            return 0;
        }
        sections_.push_back(std::move(section));
        offset += used;
    }
    IndexSections();
    loaded_ = 1;
    return 1;
}

void VersionInfoDocument::Clear() {
    sections_.clear();
    sectionIndex_.Clear();
    loaded_ = 0;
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
    sections_.erase(sections_.begin() + index);
    IndexSections();
    return 1;
}

int VersionInfoDocument::FindSectionIndex(const char* name) const {
    return sectionIndex_.Find(name, [this](int index) { return sections_[index]->Name(); });
}

void VersionInfoDocument::IndexSections() {
    sectionIndex_.Build(SectionCount(), [this](int index) { return sections_[index]->Name(); });
}
