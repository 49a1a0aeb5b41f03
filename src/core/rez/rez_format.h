#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// The bytes of a rez file: its header and its directory listings. The layout is described once,
// at the top of rez_format.cpp, which is also the one place where bytes read from an archive are
// checked before the rest of the code trusts them.
namespace rez_format {

constexpr uint32_t kHeaderSize = 60;
// Header byte 59 holds the padding length XOR-ed with this byte, so that the length is not
// visible as a plain small number.
constexpr uint8_t kPaddingLengthMask = 0xA7;

constexpr uint32_t kSubdirectoryKind = 1;
constexpr uint32_t kResourceKind = 0;

// The fields of the header that carry information; the fillers are made anew on every write.
struct Header {
    uint32_t endOfData = 0;
    uint32_t rootPosition = 0;
    uint32_t rootSize = 0;
    uint32_t rootTime = 0;
    uint32_t modificationTime = 0;
    uint32_t reservedA = 0;
    uint32_t largestDirectoryName = 0;
    uint32_t largestResourceName = 0;
    uint32_t reservedB = 0;
    uint8_t sorted = 0;
    uint8_t paddingLength = 0;
};

// Fills `out` with the header; `randomByte` supplies the 16 filler bytes.
void EncodeHeader(const Header& header, uint8_t (&out)[kHeaderSize],
                  const std::function<uint8_t()>& randomByte);

// False when the signature bytes show that this is not a rez file.
bool DecodeHeader(const uint8_t (&bytes)[kHeaderSize], Header& header);

// One entry of a directory listing, as found in the file. The name points into the listing's
// bytes and is only valid while they are.
struct ListingEntry {
    bool isSubdirectory = false;
    uint32_t position = 0;
    uint32_t size = 0;
    uint32_t time = 0;
    uint32_t type = 0;
    std::string_view name;
};

// Walks a listing and hands each complete entry to `visit`, in file order. Returns false when an
// entry or one of its strings runs past the end of the listing: the entries before it have been
// handed on, the damaged one and everything after it have not.
bool ParseListing(const uint8_t* bytes, size_t size,
                  const std::function<void(const ListingEntry&)>& visit);

void AppendSubdirectoryEntry(std::vector<uint8_t>& listing, uint32_t position, uint32_t size,
                             uint32_t time, std::string_view name);
void AppendResourceEntry(std::vector<uint8_t>& listing, uint32_t position, uint32_t size,
                         uint32_t time, uint32_t type, std::string_view name);

// Whether [position, position + size) lies within a file of `fileLength` bytes, without overflow.
inline bool RangeWithin(uint64_t position, uint64_t size, uint64_t fileLength) {
    return position <= fileLength && size <= fileLength - position;
}

}  // namespace rez_format
