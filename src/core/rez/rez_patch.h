#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Changing an existing archive in place, at a cost in proportion to the change rather than to the
// archive.
//
// Every new byte goes after the current end of the file: the new and changed members' data, then
// the whole tree's listings. Both are flushed to the disk, and only then is the 60-byte header at
// offset 0 rewritten to point at the new listings, and flushed again. Until that header write the
// old header still describes the old archive, whose bytes nothing has touched, so a cut at any
// moment leaves the old archive or the new one. (Appending at the header's recorded end of data
// instead, as a plain update of the archive would, could overwrite the old listings.)
//
// Replaced data and the old listings stay in the file, unreferenced: dead space. A caller that
// is told DeadSpace (or TooLarge) rebuilds the archive whole, which compacts it.

// Members are named by the path they have when the archive is unpacked into a folder: the top
// directory's name, then deeper directories, then "<name>.<type>" ("Maps\\cave\\walls.dat"; a
// member of the root has no directories: "intro.bik"). Directories and members are found without
// regard to letter case. What is created follows the packing rules, so an archive patched and
// one packed again from the unpacked folder hold the same tree: a new top directory is named as
// the path writes it, a deeper one in upper case, and a member's name and type come from its file
// name as packing takes them from a file (upper case; an extension of more than 4 characters
// stays in the name, type 0).
struct RezPatchChanges {
    struct Written {
        std::string path;    // the member
        std::string source;  // the file that holds its new bytes
    };
    std::vector<std::string> removed;  // members to drop; one that is not there is ignored
    std::vector<Written> written;      // members to add or replace
};

enum class RezPatchOutcome {
    Patched,             // the new header is on the disk
    CannotOpen,          // missing, not a rez file, damaged, or not writable: nothing written
    TooLarge,            // the patched file would pass 4 GiB - 1 (positions are 32-bit): nothing
                         // written
    DeadSpace,           // unreferenced bytes already pass the threshold: nothing written
    FailedBeforeHeader,  // a source, a write, a flush or the check failed before the header was
                         // written: the old archive is whole (with unreferenced bytes after it)
    HeaderFailed,        // writing or flushing the header failed: the archive is in doubt
};

// A short word for the log: "patched", "cannot open", "too large", "dead space", ...
const char* RezPatchOutcomeText(RezPatchOutcome outcome);

// Called for each member written, once the new data and listings are on the disk and before the
// header is written, with the bytes read back from the archive file. False refuses the patch
// (FailedBeforeHeader).
using RezWrittenMemberCheck =
    std::function<bool(const std::string& path, const uint8_t* bytes, uint32_t size)>;

// Dead space is compacted once it is more than this share of the file.
inline constexpr double kRezDeadSpaceShare = 0.5;

RezPatchOutcome PatchRezArchive(const char* archive, const RezPatchChanges& changes,
                                const RezWrittenMemberCheck& check);

// The bytes of the file that no listing refers to (old listings, replaced data), and the file's
// length; false when the archive cannot be opened.
bool RezDeadSpace(const char* archive, uint64_t& deadBytes, uint64_t& fileLength);

// Test seam for the moments that a power cut or a full disk decides: called when the new data and
// listings are on the disk (DataOnDisk) and when the header is about to be written (Header).
// Returning true makes that step fail as a failed write would. None by default.
enum class RezPatchStep { DataOnDisk, Header };
using RezPatchFault = bool (*)(RezPatchStep step, const char* archive, void* context);
void SetRezPatchFault(RezPatchFault fault, void* context);
