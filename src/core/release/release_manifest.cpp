// A release manifest, as tools/publish_game.py writes it beside what it vouches for:
//
//   vexlaunch manifest 1
//   kind game                       game | launcher
//   sequence 12                     raised by every publish; orders releases (1 .. 2^63-1)
//   version 1050                    CURR of gvi.dat, or VERSION of launcher.gli (may be negative)
//   signed 1797465600               when it was signed, Unix seconds
//   expires 1800057600              optional: refused from then on, Unix seconds
//   download <sha256> <size> <name>     a file the launcher downloads (gvi.dat, full.cab, ...)
//   installed <sha256> <size> <name>    a file as installed (a plain file, an archive member)
//   signature <r||s>                ECDSA P-256 over SHA-256 of every byte before this line
//
// Lines end in LF, fields are separated by one space, hashes are 64 and the signature 128
// lowercase hexadecimal digits, numbers are decimals without leading zeros. The download and
// installed lines come in any order; the signature line is the last line. A name is the rest of
// its line: a relative "\"-separated path in the player's code page (the file-name rules of the
// version document), unique per kind of line without regard to case.
//
// The manifest comes from the download host, so nothing is taken on trust here: anything other
// than exactly this is refused as a whole.
#include "src/core/release/release_manifest.h"

#include <cstring>
#include <string_view>

#include "src/core/release/file_name_rule.h"

namespace {

constexpr std::string_view kHeader = "vexlaunch manifest 1";
constexpr size_t kMaxLine = 1024;
constexpr size_t kMaxName = 259;
constexpr size_t kMaxDigits = 19;

// Hexadecimal digit values, -1 for anything else: capitals too, since one spelling per value
// keeps the signed text canonical. A manifest holds tens of thousands of hashes, each read at
// every start of the launcher.
struct HexTable {
    int8_t value[256];
    constexpr HexTable() : value() {
        for (int c = 0; c < 256; ++c) value[c] = -1;
        for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<int8_t>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<int8_t>(c - 'a' + 10);
    }
};
constexpr HexTable kHex;

int HexValue(char c) { return kHex.value[static_cast<unsigned char>(c)]; }

bool ParseHex(std::string_view text, uint8_t* out, size_t size) {
    if (text.size() != size * 2) return false;
    for (size_t i = 0; i < size; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

bool ParseDecimal(std::string_view text, uint64_t* value) {
    if (text.empty() || text.size() > kMaxDigits || (text.size() > 1 && text[0] == '0'))
        return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');  // 19 digits cannot overflow
    }
    *value = result;
    return true;
}

bool ParseSigned(std::string_view text, int64_t* value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!ParseDecimal(negative ? text.substr(1) : text, &magnitude)) return false;
    if (magnitude > static_cast<uint64_t>(INT64_MAX) || (negative && magnitude == 0)) return false;
    *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// "<key> <value>" with exactly that key; the value is the rest of the line.
bool TakeKey(std::string_view line, std::string_view key, std::string_view* value) {
    if (line.size() <= key.size() + 1 || line.substr(0, key.size()) != key ||
        line[key.size()] != ' ')
        return false;
    *value = line.substr(key.size() + 1);
    return true;
}

bool IsAllowedNameByte(unsigned char c) { return c >= 0x20 && c != 0x7F && c != '/'; }

// "<sha256> <size> <name>".
bool ParseFileEntry(std::string_view text, ManifestFile* file) {
    const size_t hashEnd = text.find(' ');
    if (hashEnd == std::string_view::npos || !ParseHex(text.substr(0, hashEnd), file->sha256, 32))
        return false;
    const std::string_view rest = text.substr(hashEnd + 1);
    const size_t sizeEnd = rest.find(' ');
    if (sizeEnd == std::string_view::npos || !ParseDecimal(rest.substr(0, sizeEnd), &file->size))
        return false;
    const std::string_view name = rest.substr(sizeEnd + 1);
    if (name.empty() || name.size() > kMaxName) return false;
    for (char c : name)
        if (!IsAllowedNameByte(static_cast<unsigned char>(c))) return false;
    file->name.assign(name);
    return IsSafeRelativeName(file->name.c_str());
}

// Builds the index of `files`; false when a name is there twice.
bool IndexNames(const std::vector<ManifestFile>& files, NameIndex* index) {
    const auto nameAt = [&](int position) { return files[position].name.c_str(); };
    return index->Build(static_cast<int>(files.size()), nameAt) == 0;
}

const ManifestFile* FindIn(const std::vector<ManifestFile>& files, const NameIndex& index,
                           const char* name) {
    const int position =
        index.Find(name, [&](int at) { return files[static_cast<size_t>(at)].name.c_str(); });
    return position < 0 ? nullptr : &files[static_cast<size_t>(position)];
}

// Splits the text into lines one at a time; each line must end in LF and stay short.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view* line) {
        if (at_ >= text_.size()) return false;
        const size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos || end - at_ > kMaxLine) return false;
        *line = text_.substr(at_, end - at_);
        start_ = at_;
        at_ = end + 1;
        return true;
    }
    size_t LineStart() const { return start_; }
    bool AtEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    size_t at_ = 0;
    size_t start_ = 0;
};

}  // namespace

bool ReleaseManifest::Parse(const uint8_t* bytes, size_t size, const char** why) {
    Clear();
    const char* problem = nullptr;
    if (size == 0 || size > kMaxFileSize) {
        problem = "size";
    } else {
        text_.assign(bytes, bytes + size);
        if (std::memchr(text_.data(), '\0', text_.size()) != nullptr) problem = "zero byte";
        else if (ParseLines(&problem)) loaded_ = true;
    }
    if (!loaded_) {
        Clear();
        if (why != nullptr) *why = problem;
    }
    return loaded_;
}

bool ReleaseManifest::ParseLines(const char** why) {
    LineReader lines(std::string_view(reinterpret_cast<const char*>(text_.data()), text_.size()));
    std::string_view line;
    std::string_view value;
    *why = "header";
    if (!lines.Next(&line) || line != kHeader) return false;
    *why = "kind";
    if (!lines.Next(&line) || !TakeKey(line, "kind", &value)) return false;
    if (value == "game") kind_ = ManifestKind::Game;
    else if (value == "launcher") kind_ = ManifestKind::Launcher;
    else return false;
    *why = "sequence";
    if (!lines.Next(&line) || !TakeKey(line, "sequence", &value) ||
        !ParseSequenceNumber(value, &sequence_) || sequence_ == 0)
        return false;
    *why = "version";
    if (!lines.Next(&line) || !TakeKey(line, "version", &value) || !ParseSigned(value, &version_))
        return false;
    *why = "signed";
    if (!lines.Next(&line) || !TakeKey(line, "signed", &value) || !ParseDecimal(value, &signedAt_))
        return false;

    *why = "file line";
    bool first = true;
    while (lines.Next(&line)) {
        if (TakeKey(line, "signature", &value)) {
            *why = "signature";
            if (!ParseHex(value, signature_, kSignatureSize) || !lines.AtEnd()) return false;
            signedSize_ = lines.LineStart();
            *why = "repeated name";
            return IndexNames(downloads_, &downloadIndex_) &&
                   IndexNames(installed_, &installedIndex_);
        }
        if (first && TakeKey(line, "expires", &value)) {
            *why = "expires";
            if (!ParseDecimal(value, &expiresAt_)) return false;
            hasExpiry_ = true;
            first = false;
            continue;
        }
        first = false;
        ManifestFile file;
        if (TakeKey(line, "download", &value) && ParseFileEntry(value, &file))
            downloads_.push_back(std::move(file));
        else if (TakeKey(line, "installed", &value) && ParseFileEntry(value, &file))
            installed_.push_back(std::move(file));
        else
            return false;
        *why = "file line";
    }
    *why = "no signature";
    return false;
}

void ReleaseManifest::Clear() {
    text_.clear();
    signedSize_ = 0;
    loaded_ = false;
    kind_ = ManifestKind::Game;
    sequence_ = 0;
    version_ = 0;
    signedAt_ = 0;
    hasExpiry_ = false;
    expiresAt_ = 0;
    std::memset(signature_, 0, sizeof signature_);
    downloads_.clear();
    installed_.clear();
    downloadIndex_ = NameIndex();
    installedIndex_ = NameIndex();
}

const ManifestFile* ReleaseManifest::FindDownload(const char* name) const {
    return FindIn(downloads_, downloadIndex_, name);
}

const ManifestFile* ReleaseManifest::FindInstalled(const char* name) const {
    return FindIn(installed_, installedIndex_, name);
}

bool ParsePublisherKeys(const char* text, size_t size, std::vector<PublisherKey>* keys) {
    keys->clear();
    std::string_view rest(text, size);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        PublisherKey key;
        if (keys->size() == kMaxPublisherKeys || !ParseHex(line, key.xy, sizeof key.xy)) {
            keys->clear();
            return false;
        }
        keys->push_back(key);
    }
    return !keys->empty();
}

bool ParseSequenceNumber(std::string_view text, uint64_t* sequence) {
    return ParseDecimal(text, sequence);
}
