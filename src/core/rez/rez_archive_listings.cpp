// Reading and writing the tree of an archive file: the header and the directory listings. The
// byte layout itself is described in rez_format.cpp; this file decides where listings go and
// refuses trees that point outside the file, back into themselves, or deeper than any path.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <set>
#include <vector>
#include <string>

#include "src/core/rez/rez_archive.h"
#include "src/core/rez/rez_disk_file.h"
#include "src/core/rez/rez_format.h"

namespace {

using rez_format::kHeaderSize;
using rez_format::RangeWithin;

// No folder path can nest this deep; a listing chain that does is damage, and stopping here
// keeps the recursion of loading and extracting within the stack.
constexpr int kMaxDepth = 1024;

uint8_t RandomByte() { return static_cast<uint8_t>(std::rand() & 0xFF); }

}  // namespace

bool RezArchive::ReadExistingFile(RezDiskFile& file, int readOnly) {
    fileLength_ = file.Length().value_or(0);
    uint8_t bytes[kHeaderSize];
    rez_format::Header header;
    if (file.Read(0, 0, kHeaderSize, bytes) != kHeaderSize ||
        !rez_format::DecodeHeader(bytes, header))
        return false;
    rootPosition_ = header.rootPosition;
    rootSize_ = header.rootSize;
    rootTime_ = header.rootTime;
    modificationTime_ = header.modificationTime;
    reservedA_ = header.reservedA;
    largestDirectoryName_ = header.largestDirectoryName;
    largestResourceName_ = header.largestResourceName;
    reservedB_ = header.reservedB;
    sorted_ = header.sorted;
    recordedPadding_ = header.paddingLength;
    // Appended data starts P bytes after the old end of data (P as the header records it).
    const uint64_t nextWrite = uint64_t{header.endOfData} + header.paddingLength;
    nextWritePosition_ = static_cast<uint32_t>(nextWrite);

    root_ = std::make_unique<RezDirectory>(*this, nullptr, "", rootPosition_, rootSize_, rootTime_);
    dataEnd_ = kHeaderSize;
    listingBytesLoaded_ = 0;
    loadedListings_.clear();
    const bool loaded = LoadListing(*root_, 0);
    loadedListings_.clear();
    if (!loaded) return false;
    // An archive that will be changed must append behind every stored resource, or new data
    // would overwrite old data that the listings still refer to.
    if (!readOnly && (nextWrite > 0xFFFFFFFF || nextWrite < dataEnd_)) return false;
    return true;
}

// A damaged or unreadable listing fails the whole open: extracting or rewriting a partial tree
// would quietly lose the rest of the archive.
bool RezArchive::LoadListing(RezDirectory& directory, int depth) {
    const uint32_t position = directory.Position();
    const uint32_t size = directory.ListingSize();
    if (size == 0 || position == 0) return true;
    if (depth > kMaxDepth || position < kHeaderSize || !RangeWithin(position, size, fileLength_))
        return false;
    listingBytesLoaded_ += size;
    if (listingBytesLoaded_ > fileLength_ || !loadedListings_.insert(position).second) return false;
    {
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
        if (!bytes || mainFile_->Read(position, 0, size, bytes.get()) != size) return false;
        if (!LoadListingEntries(directory, bytes.get(), size)) return false;
    }
    for (RezDirectory* sub = directory.FirstSubdirectory(); sub != nullptr;
         sub = directory.NextSubdirectory(sub)) {
        if (!LoadListing(*sub, depth + 1)) return false;
    }
    return true;
}

bool RezArchive::LoadListingEntries(RezDirectory& directory, const uint8_t* bytes,
                                    uint32_t size) {
    bool complete = true;
    const bool parsed =
        rez_format::ParseListing(bytes, size, [&](const rez_format::ListingEntry& entry) {
            const std::string name(entry.name);
            if (entry.isSubdirectory) {
                if (RezDirectory* existing = directory.FindSubdirectory(name.c_str())) {
                    existing->SetListing(entry.position, entry.size);
                    existing->time_ = entry.time;
                } else if (!directory.AddListedSubdirectory(name, entry.position, entry.size,
                                                            entry.time)) {
                    complete = false;
                }
                return;
            }
            RezTypeGroup* group = directory.GetTypeGroup(entry.type);
            if (group == nullptr) {
                complete = false;
                return;
            }
            if (group->FindResource(name.c_str()) != nullptr) return;  // the first entry wins
            RezResource* resource = TakeResource();
            if (resource == nullptr) {
                complete = false;
                return;
            }
            resource->Fill(name, group, &directory, mainFile_);
            resource->size_ = entry.size;
            resource->time_ = entry.time;
            // Data said to lie in the header or beyond the end is not there: the resource is
            // kept without a stored copy, so that reading it fails and is reported.
            if (entry.size != 0 && entry.position >= kHeaderSize &&
                RangeWithin(entry.position, entry.size, fileLength_)) {
                resource->position_ = entry.position;
                dataEnd_ = std::max<uint64_t>(dataEnd_, uint64_t{entry.position} + entry.size);
            }
            group->Insert(resource);
        });
    return parsed && complete;
}

void RezArchive::WriteArchive() {
    const uint32_t endOfData = nextWritePosition_;
    WriteListings(*root_);
    WriteHeader(endOfData);
    mainFile_->Flush();
}

// The header for the tree whose listings were written from `endOfData` on, and the padding.
void RezArchive::WriteHeader(uint32_t endOfData) {
    rootPosition_ = root_->Position();
    rootSize_ = root_->ListingSize();
    rez_format::Header header;
    header.endOfData = endOfData;
    header.rootPosition = rootPosition_;
    header.rootSize = rootSize_;
    header.rootTime = rootTime_;
    header.modificationTime = modificationTime_;
    header.reservedA = reservedA_;
    header.largestDirectoryName = largestDirectoryName_;
    header.largestResourceName = largestResourceName_;
    header.reservedB = reservedB_;
    header.sorted = sorted_ ? 1 : 0;
    header.paddingLength = paddingLength_;
    uint8_t bytes[kHeaderSize];
    rez_format::EncodeHeader(header, bytes, RandomByte);
    mainFile_->Write(0, 0, kHeaderSize, bytes);
    if (paddingLength_ != 0) {
        uint8_t padding[256];
        for (uint32_t i = 0; i < paddingLength_; ++i) padding[i] = RandomByte();
        mainFile_->Write(kHeaderSize, 0, paddingLength_, padding);
    }
}

std::vector<uint8_t> RezArchive::ListingOf(const RezDirectory& directory) {
    std::vector<uint8_t> listing;
    for (RezDirectory* sub = directory.FirstSubdirectory(); sub != nullptr;
         sub = directory.NextSubdirectory(sub))
        rez_format::AppendSubdirectoryEntry(listing, sub->Position(), sub->ListingSize(),
                                            sub->Time(), sub->Name());
    for (RezTypeGroup* group = directory.FirstTypeGroup(); group != nullptr;
         group = directory.NextTypeGroup(group)) {
        for (RezResource* resource = group->FirstResource(); resource != nullptr;
             resource = group->NextResource(resource))
            rez_format::AppendResourceEntry(listing, resource->Position(), resource->Size(),
                                            resource->Time(), group->Code(), resource->Name());
    }
    return listing;
}

uint64_t RezArchive::ListingBytes(const RezDirectory& directory) {
    uint64_t bytes = ListingOf(directory).size();
    for (RezDirectory* sub = directory.FirstSubdirectory(); sub != nullptr;
         sub = directory.NextSubdirectory(sub))
        bytes += ListingBytes(*sub);
    return bytes;
}

uint64_t RezArchive::ReferencedBytes() const {
    // Two entries may share their data; it counts once.
    std::set<uint32_t> positions;
    uint64_t data = 0;
    std::vector<const RezDirectory*> pending{root_.get()};
    while (!pending.empty()) {
        const RezDirectory* directory = pending.back();
        pending.pop_back();
        for (RezDirectory* sub = directory->FirstSubdirectory(); sub != nullptr;
             sub = directory->NextSubdirectory(sub))
            pending.push_back(sub);
        for (RezTypeGroup* group = directory->FirstTypeGroup(); group != nullptr;
             group = directory->NextTypeGroup(group)) {
            for (RezResource* resource = group->FirstResource(); resource != nullptr;
                 resource = group->NextResource(resource))
                if (resource->Position() != 0 && positions.insert(resource->Position()).second)
                    data += resource->Size();
        }
    }
    return kHeaderSize + recordedPadding_ + listingBytesLoaded_ + data;
}

// Post-order: every subdirectory's listing goes down before its parent's, which needs their
// positions; the root's listing is the last one.
void RezArchive::WriteListings(RezDirectory& directory) {
    for (RezDirectory* sub = directory.FirstSubdirectory(); sub != nullptr;
         sub = directory.NextSubdirectory(sub))
        WriteListings(*sub);

    const std::vector<uint8_t> listing = ListingOf(directory);
    const uint32_t at = nextWritePosition_;
    directory.SetListing(at, static_cast<uint32_t>(listing.size()));
    if (listing.empty()) return;
    if (!RoomFor(listing.size())) {
        OnDiskError();
        directory.SetListing(at, 0);
        return;
    }
    // A failed write has been reported through OnDiskError; the rest is still written.
    mainFile_->Write(at, 0, static_cast<uint32_t>(listing.size()), listing.data());
    nextWritePosition_ = at + static_cast<uint32_t>(listing.size());
}
