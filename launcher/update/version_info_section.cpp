// The version information document, gvi.dat, as it lies in the game folder and on the download
// host. 8-bit text in the ANSI code page, no NUL byte anywhere:
//
//   [GAME_VERSION]                      header: the name between two characters, no "="
//   COUNT=1                             count line: key COUNT (any case), lenient decimal n
//   CURR=1052                           n entry lines KEY=VALUE, split at the "="
//   [FILES]
//   COUNT=2
//   1=.\game.exe.cab|17|512             file description: name|stamp|number
//   2=.\bin\engine.dll.cab|9|256
//   [REZ_Sound]                         archive game\Sound.rez (name from its fifth character)
//   COUNT=3
//   0=anything                          a REZ section's first entry is not a file
//   1=.\game\Sound\click.wav.cab|17|8
//
// Every line ends with LF, the last one too; CR is dropped wherever it stands; nothing is
// trimmed ("CURR = 1" has the key "CURR "); an empty line is never allowed. A section named
// "REZ..." (any case) lists the files of one rez archive, "FILES" the plain files of the game
// folder, "GAME_VERSION" and "GAME_INFO" hold keys, any other name is kept and ignored. A file
// description has at most three fields; a missing stamp or number is 0, a "|" may end the
// third field, and anything after it is an error. The texts' limits are in the header.

#include "launcher/update/version_info_section.h"

#include <algorithm>
#include <cstring>

#include "launcher/update/file_name_rule.h"
#include "launcher/update/lenient_decimal.h"

namespace {

// Hands out the lines of the text, one after the other, carriage returns dropped.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line without its line feed. False when the text ends before a line feed, or the
    // line is empty or longer than kVersionLineMax. The view lasts until the next call.
    bool Next(std::string_view* line) {
        const char* start = text_.data() + at_;
        const void* end = std::memchr(start, '\n', text_.size() - at_);
        if (end == nullptr) return false;
        const size_t rawLength = static_cast<const char*>(end) - start;
        at_ += rawLength + 1;
        const std::string_view raw(start, rawLength);
        *line = raw.find('\r') == std::string_view::npos ? raw : WithoutCarriageReturns(raw);
        return !line->empty() && line->size() <= static_cast<size_t>(kVersionLineMax);
    }

    size_t Position() const { return at_; }

private:
    // Copies the line into the line buffer without its carriage returns; stops copying once the
    // line is too long, and then returns a view longer than any line may be.
    std::string_view WithoutCarriageReturns(std::string_view raw) {
        size_t length = 0;
        for (char c : raw) {
            if (c == '\r') continue;
            if (length == sizeof buffer_) return std::string_view(buffer_, sizeof buffer_);
            buffer_[length++] = c;
        }
        return std::string_view(buffer_, length);
    }

    std::string_view text_;
    size_t at_ = 0;
    char buffer_[kVersionLineMax + 1];
};

// A line split at its "=": no "=" gives an empty key and the whole line as the value.
struct SplitLine {
    std::string_view key;
    std::string_view value;
    bool hasEquals;
};

SplitLine Split(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {{}, line, false};
    return {line.substr(0, equals), line.substr(equals + 1), true};
}

// Where the section's entry lines end: the position after the count-th line feed from `from`.
// False when the text has fewer line feeds.
bool FindEndOfLines(std::string_view text, size_t from, int count, size_t* end) {
    for (int line = 0; line < count; ++line) {
        const void* feed = std::memchr(text.data() + from, '\n', text.size() - from);
        if (feed == nullptr) return false;
        from = static_cast<size_t>(static_cast<const char*>(feed) - text.data()) + 1;
    }
    *end = from;
    return true;
}

uint32_t TypeOfName(const char* name) {
    const CodePageTable& table = CurrentCodePage();
    if (StartsWithIgnoringCase(name, "REZ", table)) return SectionRez | SectionHasFileList;
    if (EqualsIgnoringCase(name, "GAME_VERSION", table)) return SectionGameVersion;
    if (EqualsIgnoringCase(name, "GAME_INFO", table)) return SectionGameInfo;
    if (EqualsIgnoringCase(name, "FILES", table)) return SectionFiles | SectionHasFileList;
    return SectionPlain;
}

}  // namespace

// Copies texts into the section's text store. Sized by the caller for the worst case; a text
// that would not fit is refused rather than written past the end.
class VersionInfoSection::Builder {
public:
    Builder(char* store, size_t capacity) : next_(store), end_(store + capacity) {}

    const char* Add(std::string_view text) {
        if (text.size() >= static_cast<size_t>(end_ - next_)) return nullptr;
        char* copy = next_;
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        next_ += text.size() + 1;
        return copy;
    }

private:
    char* next_;
    char* end_;
};

namespace {

// Parses "name|stamp|number" into `file`. False on a fourth field with a character in it, on a
// number text that is too long, or on a name that could leave the game or temporary folder.
template <class Builder>
bool ParseFileDescription(std::string_view value, Builder& builder, FileListEntry* file) {
    std::string_view fields[3];
    std::string_view rest = value;
    for (int field = 0; field < 3; ++field) {
        const size_t bar = rest.find('|');
        fields[field] = rest.substr(0, bar);
        if (bar == std::string_view::npos) {
            rest = {};
            break;
        }
        rest.remove_prefix(bar + 1);
    }
    if (!rest.empty()) return false;
    if (fields[1].size() > static_cast<size_t>(kNumberTextMax) ||
        fields[2].size() > static_cast<size_t>(kNumberTextMax)) {
        return false;
    }
    file->name = builder.Add(fields[0]);
    if (file->name == nullptr || !IsSafeFileListName(file->name)) return false;
    file->stamp = ReadDecimal64(fields[1]);
    file->number = ReadDecimal32(fields[2]);
    file->state = 0;
    return true;
}

// Reads `count` entry lines into `entries`.
template <class Builder>
bool ParseEntries(LineReader& reader, int count, Builder& builder,
                  std::vector<VersionInfoEntry>* entries) {
    entries->reserve(static_cast<size_t>(count));
    std::string_view line;
    for (int index = 0; index < count; ++index) {
        if (!reader.Next(&line)) return false;
        const SplitLine split = Split(line);
        if (split.key.size() > static_cast<size_t>(kEntryKeyMax) ||
            split.value.size() > static_cast<size_t>(kEntryValueMax)) {
            return false;
        }
        VersionInfoEntry entry{split.hasEquals ? builder.Add(split.key) : "",
                               builder.Add(split.value)};
        if (entry.key == nullptr || entry.value == nullptr) return false;
        entries->push_back(entry);
    }
    return true;
}

// The header's name: the line without its first and last character; never empty, no "=".
bool ReadHeaderName(LineReader& reader, char (&name)[kSectionNameMax + 1]) {
    std::string_view line;
    if (!reader.Next(&line)) return false;
    if (line.size() < 3 || line.find('=') != std::string_view::npos) return false;
    const std::string_view inner = line.substr(1, line.size() - 2);
    if (inner.size() > static_cast<size_t>(kSectionNameMax)) return false;
    name[inner.copy(name, inner.size())] = '\0';
    return true;
}

// The value of the count line, whose key must be COUNT in any case; below 0 counts as 0.
bool ReadCount(LineReader& reader, int* count) {
    std::string_view line;
    if (!reader.Next(&line)) return false;
    const SplitLine split = Split(line);
    char key[sizeof "COUNT"] = {};
    if (!split.hasEquals || split.key.size() != sizeof key - 1) return false;
    split.key.copy(key, split.key.size());
    if (!EqualsIgnoringCase(key, "COUNT")) return false;
    *count = std::max(ReadDecimal32(split.value), 0);
    return true;
}

}  // namespace

VersionInfoSection::~VersionInfoSection() = default;

void VersionInfoSection::Reset() {
    name_ = "";
    type_ = SectionPlain;
    entries_.clear();
    files_.clear();
    texts_.reset();
    fileIndex_.Clear();
}

int VersionInfoSection::Parse(std::string_view text, size_t* used) {
    Reset();
    if (text.empty()) return 0;
    LineReader reader(text);
    char name[kSectionNameMax + 1];
    int count = 0;
    if (!ReadHeaderName(reader, name) || !ReadCount(reader, &count)) return 0;

    // Fewer lines than COUNT fail here, before anything is allocated for them.
    size_t end = 0;
    if (!FindEndOfLines(text, reader.Position(), count, &end)) return 0;
    // A line gives at most its key, its value and a file name, each with its zero: no more
    // than twice its bytes with the line feed.
    const size_t capacity = 2 * (end - reader.Position()) + sizeof name;
    texts_.reset(new char[capacity]);
    Builder builder(texts_.get(), capacity);
    name_ = builder.Add(name);
    type_ = TypeOfName(name_);
    if (!ParseEntries(reader, count, builder, &entries_) || !ParseFiles(builder) ||
        ((type_ & SectionRez) != 0 && !IsSafeComponentName(BaseName()))) {
        Reset();
        return 0;
    }
    fileIndex_.Build(FileCount(), [this](int index) { return files_[index].name; });
    *used = reader.Position();
    return 1;
}

bool VersionInfoSection::ParseFiles(Builder& builder) {
    if ((type_ & SectionHasFileList) == 0) return true;
    // A REZ section's first entry is not a file.
    const int first = (type_ & SectionRez) != 0 ? 1 : 0;
    const int fileCount = EntryCount() - first;
    if (fileCount < 1) return true;
    files_.resize(static_cast<size_t>(fileCount));
    for (int index = 0; index < fileCount; ++index) {
        if (!ParseFileDescription(entries_[index + first].value, builder, &files_[index])) {
            return false;
        }
    }
    return true;
}

const char* VersionInfoSection::GetValue(const char* key) const {
    const CodePageTable& table = CurrentCodePage();
    for (const VersionInfoEntry& entry : entries_) {
        if (EqualsIgnoringCase(entry.key, key, table)) return entry.value;
    }
    return "0";
}

const char* VersionInfoSection::BaseName() const {
    return std::strlen(name_) >= 4 ? name_ + 4 : "";
}

FileListEntry* VersionInfoSection::FileAt(int index) {
    return index >= 0 && index < FileCount() ? &files_[index] : nullptr;
}

const FileListEntry* VersionInfoSection::FileAt(int index) const {
    return const_cast<VersionInfoSection*>(this)->FileAt(index);
}

FileListEntry* VersionInfoSection::FindFile(const char* name) {
    return FileAt(fileIndex_.Find(name, [this](int index) { return files_[index].name; }));
}

const FileListEntry* VersionInfoSection::FindFile(const char* name) const {
    return const_cast<VersionInfoSection*>(this)->FindFile(name);
}

void VersionInfoSection::SetAllFileStates(uint32_t state) {
    for (FileListEntry& file : files_) file.state = state;
}

int VersionInfoSection::HasMarkedFiles() const {
    return std::any_of(files_.begin(), files_.end(),
                       [](const FileListEntry& file) { return file.state != 0; })
               ? 1
               : 0;
}
