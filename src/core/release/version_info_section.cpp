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

#include "src/core/release/version_info_section.h"

#include <algorithm>
#include <cstring>

#include "src/core/base/lenient_decimal.h"
#include "src/core/release/file_name_rule.h"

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
        std::string_view raw(start, rawLength);
        // Lines written on Windows end in CR LF: that CR goes without a copy.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        *line = raw.find('\r') == std::string_view::npos ? raw : WithoutCarriageReturns(raw);
        return !line->empty() && line->size() <= static_cast<size_t>(kVersionLineMax);
    }

    size_t Position() const { return at_; }
    size_t Remaining() const { return text_.size() - at_; }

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

uint32_t TypeOfName(const char* name) {
    const CodePageTable& table = CurrentCodePage();
    if (StartsWithIgnoringCase(name, "REZ", table)) return SectionRez | SectionHasFileList;
    if (EqualsIgnoringCase(name, "GAME_VERSION", table)) return SectionGameVersion;
    if (EqualsIgnoringCase(name, "GAME_INFO", table)) return SectionGameInfo;
    if (EqualsIgnoringCase(name, "FILES", table)) return SectionFiles | SectionHasFileList;
    return SectionPlain;
}

// Parses "name|stamp|number" into `file`. False on a fourth field with a character in it, on a
// number text that is too long, or on a name that could leave the game or temporary folder.
bool ParseFileDescription(std::string_view value, TextStore& texts, FileListEntry* file) {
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
    file->name = texts.Add(fields[0]);
    if (!IsSafeFileListName(file->name)) return false;
    file->stamp = ReadDecimal64(fields[1]);
    file->number = ReadDecimal32(fields[2]);
    file->state = 0;
    return true;
}

// Reads `count` entry lines into `entries`. Room for them is taken at once, but never more
// than the rest of the text could hold at 16 bytes a line (a file description has more), so a
// COUNT far beyond the text costs little before the text runs out.
bool ParseEntries(LineReader& reader, int count, TextStore& texts,
                  std::vector<VersionInfoEntry>* entries) {
    entries->reserve(std::min(static_cast<size_t>(count), reader.Remaining() / 16));
    std::string_view line;
    for (int index = 0; index < count; ++index) {
        if (!reader.Next(&line)) return false;
        const SplitLine split = Split(line);
        if (split.key.size() > static_cast<size_t>(kEntryKeyMax) ||
            split.value.size() > static_cast<size_t>(kEntryValueMax)) {
            return false;
        }
        entries->push_back({split.hasEquals ? texts.Add(split.key) : "", texts.Add(split.value)});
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
    texts_.Clear();
    fileIndex_.Clear();
}

int VersionInfoSection::Parse(std::string_view text, size_t* used) {
    Reset();
    if (text.empty()) return 0;
    LineReader reader(text);
    char name[kSectionNameMax + 1];
    int count = 0;
    if (!ReadHeaderName(reader, name) || !ReadCount(reader, &count)) return 0;

    name_ = texts_.Add(name);
    type_ = TypeOfName(name_);
    if (!ParseEntries(reader, count, texts_, &entries_) || !ParseFiles() ||
        ((type_ & SectionRez) != 0 && !IsSafeComponentName(BaseName()))) {
        Reset();
        return 0;
    }
    fileIndex_.Build(FileCount(), [this](int index) { return files_[index].name; });
    *used = reader.Position();
    return 1;
}

bool VersionInfoSection::ParseFiles() {
    if ((type_ & SectionHasFileList) == 0) return true;
    // A REZ section's first entry is not a file.
    const int first = (type_ & SectionRez) != 0 ? 1 : 0;
    const int fileCount = EntryCount() - first;
    if (fileCount < 1) return true;
    files_.resize(static_cast<size_t>(fileCount));
    for (int index = 0; index < fileCount; ++index) {
        if (!ParseFileDescription(entries_[index + first].value, texts_, &files_[index])) {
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
