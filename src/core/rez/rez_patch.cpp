// Patching an archive in place: the order of the writes is what makes it safe to cut.
//
//   1. open the archive for update and change the tree in memory (removals, new members);
//   2. refuse, before writing a byte, when the file would pass 4 GiB or is mostly dead space;
//   3. append the new members' data after the current end of the file;
//   4. append the whole tree's listings after that data;
//   5. flush to the disk, read the written members back and let the caller check them;
//   6. rewrite the header at offset 0 to point at the new listings; flush again.
//
// The old header, listings and data are never overwritten, so until step 6 the file is the old
// archive with unreferenced bytes after it. The 60-byte header lies within the file's first
// sector, which a disk writes whole.
#include "src/core/rez/rez_patch.h"

#include <optional>
#include <utility>
#include <vector>

#include "src/core/rez/rez_archive.h"
#include "src/core/rez/rez_disk_file.h"
#include "src/core/rez/rez_names.h"
#include "src/core/rez/rez_platform.h"

namespace {

constexpr uint64_t kLastPosition = 0xFFFFFFFF;
// Below this much dead space an archive is not worth rebuilding, whatever its share.
constexpr uint64_t kDeadSpaceFloor = 1 << 20;

RezPatchFault gFault = nullptr;
void* gFaultContext = nullptr;

bool Faulted(RezPatchStep step, const char* archive) {
    return gFault != nullptr && gFault(step, archive, gFaultContext);
}

// A patch stops at the first disk error instead of asking to try again; it counts them.
class PatchedArchive final : public RezArchive {
public:
    int OnDiskError() override {
        ++errors;
        return 0;
    }
    int errors = 0;
};

// A member's path split into its directories and its file name.
struct MemberPath {
    std::vector<std::string> directories;
    std::string fileName;
};

// Split from the end, where a separator can be told from the second byte of a character.
MemberPath SplitMemberPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string rest = path;
    for (size_t at = LastSeparator(rest); at != std::string::npos; at = LastSeparator(rest)) {
        parts.insert(parts.begin(), rest.substr(at + 1));
        rest.resize(at);
    }
    parts.insert(parts.begin(), rest);
    MemberPath split;
    split.fileName = parts.back();
    parts.pop_back();
    split.directories = std::move(parts);
    return split;
}

std::optional<uint64_t> SourceLength(const std::string& source) {
    RezStream file(rez_platform::OpenFile(source, "rb"));
    if (!file) return std::nullopt;
    return rez_platform::FileLength(file.get());
}

bool IsDeadSpace(uint64_t deadBytes, uint64_t fileLength) {
    return deadBytes > kDeadSpaceFloor &&
           static_cast<double>(deadBytes) > kRezDeadSpaceShare * static_cast<double>(fileLength);
}

}  // namespace

// Works on the archive's tree and file directly; a friend of RezArchive.
class RezPatcher {
public:
    RezPatcher(const char* path, const RezWrittenMemberCheck& check) : path_(path), check_(check) {}
    ~RezPatcher() {
        if (open_) archive_.CloseWithoutWriting();
    }
    RezPatcher(const RezPatcher&) = delete;
    RezPatcher& operator=(const RezPatcher&) = delete;

    RezPatchOutcome Run(const RezPatchChanges& changes);
    bool MeasureDeadSpace(uint64_t& deadBytes, uint64_t& fileLength);

private:
    struct Pending {
        const RezPatchChanges::Written* change;
        RezResource* resource;
        uint32_t size;
    };

    bool Open(int readOnly);
    uint64_t DeadBytes() const;
    RezDirectory* Directory(const MemberPath& member, bool create);
    void Remove(const std::string& path);
    bool Plan(const RezPatchChanges& changes);
    uint64_t BytesToAppend() const;
    bool StoreData(Pending& pending);
    bool WriteListings();
    bool CheckWritten();
    bool WriteHeader();

    const char* path_;
    const RezWrittenMemberCheck& check_;
    PatchedArchive archive_;
    bool open_ = false;
    std::vector<Pending> pending_;
    uint32_t endOfData_ = 0;  // where the new listings begin
};

bool RezPatcher::Open(int readOnly) {
    // A folder may stand in for an archive, but only the file can be patched.
    if (rez_platform::IsFolder(path_)) return false;
    open_ = archive_.Open(path_, readOnly, 0, 0) != 0;
    return open_;
}

bool RezPatcher::MeasureDeadSpace(uint64_t& deadBytes, uint64_t& fileLength) {
    if (!Open(1)) return false;
    fileLength = archive_.fileLength_;
    deadBytes = DeadBytes();
    return true;
}

// The bytes of the opened file that nothing refers to.
uint64_t RezPatcher::DeadBytes() const {
    const uint64_t referenced = archive_.ReferencedBytes();
    return archive_.fileLength_ > referenced ? archive_.fileLength_ - referenced : 0;
}

// The directory that holds a member: found without regard to letter case, or created as packing
// would name it (the top directory as written, deeper ones upper-cased).
RezDirectory* RezPatcher::Directory(const MemberPath& member, bool create) {
    RezDirectory* directory = archive_.GetRootDirectory();
    for (size_t level = 0; directory != nullptr && level < member.directories.size(); ++level) {
        const std::string& name = member.directories[level];
        RezDirectory* found = directory->FindSubdirectory(name.c_str());
        if (found == nullptr && create)
            found = directory->AddSubdirectory(level == 0 ? name.c_str()
                                                          : ToUpperAscii(name).c_str());
        directory = found;
    }
    return directory;
}

void RezPatcher::Remove(const std::string& path) {
    const MemberPath member = SplitMemberPath(path);
    RezDirectory* directory = Directory(member, false);
    if (directory == nullptr) return;
    const PackedFileName packed = PackedNameOfFile(member.fileName, false);
    const uint32_t code = RezArchive::TypeCodeFromText(packed.typeText.c_str());
    RezResource* resource = directory->FindResource(packed.name.c_str(), code);
    if (resource == nullptr) return;
    RezTypeGroup* group = directory->GetTypeGroup(code);
    if (group != nullptr) group->Remove(resource);
}

// The tree as it will be, in memory: nothing is written yet.
bool RezPatcher::Plan(const RezPatchChanges& changes) {
    for (const std::string& removed : changes.removed) Remove(removed);
    for (const RezPatchChanges::Written& written : changes.written) {
        const std::optional<uint64_t> length = SourceLength(written.source);
        if (!length || *length > kLastPosition) return false;
        const MemberPath member = SplitMemberPath(written.path);
        RezDirectory* directory = Directory(member, true);
        if (directory == nullptr) return false;
        const PackedFileName packed = PackedNameOfFile(member.fileName, false);
        const uint32_t code = RezArchive::TypeCodeFromText(packed.typeText.c_str());
        RezResource* resource = directory->FindResource(packed.name.c_str(), code);
        if (resource == nullptr) resource = directory->CreateResource(0, packed.name.c_str(), code);
        if (resource == nullptr) return false;
        pending_.push_back({&written, resource, static_cast<uint32_t>(*length)});
    }
    return true;
}

uint64_t RezPatcher::BytesToAppend() const {
    uint64_t bytes = RezArchive::ListingBytes(*archive_.GetRootDirectory());
    for (const Pending& pending : pending_) bytes += pending.size;
    return bytes;
}

// Reads the source into the member and appends it at the archive's next-write position.
bool RezPatcher::StoreData(Pending& pending) {
    RezResource& resource = *pending.resource;
    uint8_t* data = resource.AllocateData(pending.size);
    if (pending.size == 0) return true;
    RezStream file(rez_platform::OpenFile(pending.change->source, "rb"));
    const bool stored = data != nullptr && file && ReadFully(file.get(), data, pending.size) &&
                        resource.SaveData() == 1;
    resource.UnloadData();
    return stored && archive_.errors == 0;
}

bool RezPatcher::WriteListings() {
    archive_.WriteListings(*archive_.root_);
    return archive_.errors == 0;
}

// The members as the new listings will have them, read back from the disk.
bool RezPatcher::CheckWritten() {
    if (!check_) return true;
    for (const Pending& pending : pending_) {
        RezResource& resource = *pending.resource;
        const uint8_t* bytes = pending.size == 0 ? nullptr : resource.LoadData();
        const bool matches = (pending.size == 0 || bytes != nullptr) &&
                             check_(pending.change->path, bytes, pending.size);
        resource.UnloadData();
        if (!matches) return false;
    }
    return true;
}

bool RezPatcher::WriteHeader() {
    if (Faulted(RezPatchStep::Header, path_)) return false;
    auto& file = static_cast<RezDiskFile&>(*archive_.MainFile());
    archive_.WriteHeader(endOfData_);
    return archive_.errors == 0 && file.Commit() == 1;
}

RezPatchOutcome RezPatcher::Run(const RezPatchChanges& changes) {
    if (!Open(0)) return RezPatchOutcome::CannotOpen;
    const uint64_t end = archive_.fileLength_;
    // Measured before the tree changes: what the file already holds unreferenced.
    const uint64_t dead = DeadBytes();
    if (!Plan(changes)) return RezPatchOutcome::FailedBeforeHeader;
    if (end + BytesToAppend() > kLastPosition) return RezPatchOutcome::TooLarge;
    if (IsDeadSpace(dead, end)) return RezPatchOutcome::DeadSpace;

    archive_.nextWritePosition_ = static_cast<uint32_t>(end);
    for (Pending& pending : pending_)
        if (!StoreData(pending)) return RezPatchOutcome::FailedBeforeHeader;
    endOfData_ = archive_.nextWritePosition_;
    auto& file = static_cast<RezDiskFile&>(*archive_.MainFile());
    if (!WriteListings() || file.Commit() != 1 || Faulted(RezPatchStep::DataOnDisk, path_) ||
        !CheckWritten())
        return RezPatchOutcome::FailedBeforeHeader;
    if (!WriteHeader()) return RezPatchOutcome::HeaderFailed;
    open_ = false;
    archive_.CloseWithoutWriting();
    return RezPatchOutcome::Patched;
}

RezPatchOutcome PatchRezArchive(const char* archive, const RezPatchChanges& changes,
                                const RezWrittenMemberCheck& check) {
    if (archive == nullptr) return RezPatchOutcome::CannotOpen;
    RezPatcher patcher(archive, check);
    return patcher.Run(changes);
}

bool RezDeadSpace(const char* archive, uint64_t& deadBytes, uint64_t& fileLength) {
    if (archive == nullptr) return false;
    RezPatcher patcher(archive, RezWrittenMemberCheck());
    return patcher.MeasureDeadSpace(deadBytes, fileLength);
}

const char* RezPatchOutcomeText(RezPatchOutcome outcome) {
    switch (outcome) {
    case RezPatchOutcome::Patched: return "patched";
    case RezPatchOutcome::CannotOpen: return "cannot open";
    case RezPatchOutcome::TooLarge: return "too large";
    case RezPatchOutcome::DeadSpace: return "dead space";
    case RezPatchOutcome::FailedBeforeHeader: return "failed before the header";
    case RezPatchOutcome::HeaderFailed: return "header failed";
    }
    return "unknown";
}

void SetRezPatchFault(RezPatchFault fault, void* context) {
    gFault = fault;
    gFaultContext = context;
}
