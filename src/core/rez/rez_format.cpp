// Rez file layout. All integers are unsigned 32-bit little-endian; nothing is aligned.
//
//   offset 0        header, 60 bytes:
//     0   '?' 0x3F signature           1  0x0A filler        2..17  random filler
//     18  0x0A filler                  19 0x0A signature     20 '7' 0x37 signature
//     21  'J' 0x4A format version
//     22  end of data (next-write position when the listings were written)
//     26  root listing position        30 root listing size
//     34  root time stamp              38 modification time (last change of resource data)
//     42  reserved word A              46 largest directory name length + 1
//     50  largest resource name length + 1                   54 reserved word B
//     58  sorted flag (0 or 1)         59 padding length P XOR kPaddingLengthMask
//   offset 60       P random padding bytes (0..255)
//   offset 60 + P   data area: each resource's bytes in one run, no framing
//   after the data  directory listings, in post-order (the root's listing is the last one)
//
// A listing is a packed run of entries. The first word tells the kind: 1 is a subdirectory,
// anything else a resource (written as 0).
//   subdirectory: kind, listing position, listing size, time, name NUL
//   resource:     kind, data position, size, time, ID (ignored), type code, key count,
//                 name NUL, description NUL, key count x 4 bytes of keys (ignored)
//
// Time stamps are seconds since 1970 (UTC). Names are ANSI byte strings, matched without regard
// to letter case by the model. Type codes are up to four characters, the first one in the most
// significant used byte, so "DTX" is stored as 58 54 44 00.
//
// Everything here treats the listing bytes as hostile: every field and string is checked against
// the listing's size before it is read.
#include "src/core/rez/rez_format.h"

#include <cstring>

namespace rez_format {

namespace {

constexpr uint8_t kSignature0 = 0x3F;
constexpr uint8_t kSignature19 = 0x0A;
constexpr uint8_t kSignature20 = 0x37;
constexpr uint8_t kFormatVersion = 0x4A;
constexpr uint8_t kFiller = 0x0A;

uint32_t ReadWord(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutWord(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendWord(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    PutWord(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void AppendString(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// A cursor over one listing that refuses to step past its end.
class ListingReader {
public:
    ListingReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool AtEnd() const { return offset_ == size_; }

    bool Word(uint32_t& value) {
        if (size_ - offset_ < 4) return false;
        value = ReadWord(bytes_ + offset_);
        offset_ += 4;
        return true;
    }

    bool String(std::string_view& text) {
        const void* end = std::memchr(bytes_ + offset_, 0, size_ - offset_);
        if (end == nullptr) return false;
        const size_t length = static_cast<const uint8_t*>(end) - (bytes_ + offset_);
        text = std::string_view(reinterpret_cast<const char*>(bytes_ + offset_), length);
        offset_ += length + 1;
        return true;
    }

    bool Skip(uint64_t count) {
        if (count > size_ - offset_) return false;
        offset_ += static_cast<size_t>(count);
        return true;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t offset_ = 0;
};

bool ReadEntry(ListingReader& reader, ListingEntry& entry) {
    uint32_t kind = 0;
    if (!reader.Word(kind) || !reader.Word(entry.position) || !reader.Word(entry.size) ||
        !reader.Word(entry.time))
        return false;
    entry.isSubdirectory = kind == kSubdirectoryKind;
    entry.type = 0;
    if (entry.isSubdirectory) return reader.String(entry.name);
    uint32_t id = 0;
    uint32_t keyCount = 0;
    std::string_view description;
    return reader.Word(id) && reader.Word(entry.type) && reader.Word(keyCount) &&
           reader.String(entry.name) && reader.String(description) &&
           reader.Skip(uint64_t{keyCount} * 4);
}

}  // namespace

void EncodeHeader(const Header& header, uint8_t (&out)[kHeaderSize],
                  const std::function<uint8_t()>& randomByte) {
    out[0] = kSignature0;
    out[1] = kFiller;
    for (int i = 2; i < 18; ++i) out[i] = randomByte();
    out[18] = kFiller;
    out[19] = kSignature19;
    out[20] = kSignature20;
    out[21] = kFormatVersion;
    PutWord(out + 22, header.endOfData);
    PutWord(out + 26, header.rootPosition);
    PutWord(out + 30, header.rootSize);
    PutWord(out + 34, header.rootTime);
    PutWord(out + 38, header.modificationTime);
    PutWord(out + 42, header.reservedA);
    PutWord(out + 46, header.largestDirectoryName);
    PutWord(out + 50, header.largestResourceName);
    PutWord(out + 54, header.reservedB);
    out[58] = header.sorted;
    out[59] = static_cast<uint8_t>(header.paddingLength ^ kPaddingLengthMask);
}

bool DecodeHeader(const uint8_t (&bytes)[kHeaderSize], Header& header) {
    if (bytes[0] != kSignature0 || bytes[19] != kSignature19 || bytes[20] != kSignature20 ||
        bytes[21] != kFormatVersion)
        return false;
    header.endOfData = ReadWord(bytes + 22);
    header.rootPosition = ReadWord(bytes + 26);
    header.rootSize = ReadWord(bytes + 30);
    header.rootTime = ReadWord(bytes + 34);
    header.modificationTime = ReadWord(bytes + 38);
    header.reservedA = ReadWord(bytes + 42);
    header.largestDirectoryName = ReadWord(bytes + 46);
    header.largestResourceName = ReadWord(bytes + 50);
    header.reservedB = ReadWord(bytes + 54);
    header.sorted = bytes[58];
    header.paddingLength = static_cast<uint8_t>(bytes[59] ^ kPaddingLengthMask);
    return true;
}

bool ParseListing(const uint8_t* bytes, size_t size,
                  const std::function<void(const ListingEntry&)>& visit) {
    ListingReader reader(bytes, size);
    while (!reader.AtEnd()) {
        ListingEntry entry;
        if (!ReadEntry(reader, entry)) return false;
        visit(entry);
    }
    return true;
}

void AppendSubdirectoryEntry(std::vector<uint8_t>& listing, uint32_t position, uint32_t size,
                             uint32_t time, std::string_view name) {
    AppendWord(listing, kSubdirectoryKind);
    AppendWord(listing, position);
    AppendWord(listing, size);
    AppendWord(listing, time);
    AppendString(listing, name);
}

void AppendResourceEntry(std::vector<uint8_t>& listing, uint32_t position, uint32_t size,
                         uint32_t time, uint32_t type, std::string_view name) {
    AppendWord(listing, kResourceKind);
    AppendWord(listing, position);
    AppendWord(listing, size);
    AppendWord(listing, time);
    AppendWord(listing, 0);  // ID: the game does not use it
    AppendWord(listing, type);
    AppendWord(listing, 0);  // no keys
    AppendString(listing, name);
    AppendString(listing, "");  // empty description
}

}  // namespace rez_format
