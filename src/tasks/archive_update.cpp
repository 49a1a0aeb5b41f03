#include "src/tasks/archive_update.h"

#include <algorithm>
#include <cstdio>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/name_compare.h"
#include "src/core/rez/rez_names.h"
#include "src/helpers/system/folder_tree.h"
#include "src/helpers/system/path_folders.h"
#include "src/tasks/update_packing.h"

namespace {

constexpr char kLooseArchive[] = "game_file";

ArchiveUpdateResult Failed(FailedStep step, const char* archive) {
    ArchiveUpdateResult result;
    result.kind = ArchiveUpdateResult::Kind::Failed;
    result.step = step;
    std::snprintf(result.archive, sizeof result.archive, "%s", archive);
    return result;
}

ArchiveUpdateResult Refused() {
    ArchiveUpdateResult result;
    result.kind = ArchiveUpdateResult::Kind::Refused;
    return result;
}

// Every file in `folder` (and, with `recurse`, below it) as a member: its path below the unpack
// folder (`prefix` and the names below `folder`) and the file. False when a path would not fit.
bool ListMembers(const std::string& folder, const std::string& prefix, bool recurse,
                 std::vector<RezPatchChanges::Written>& members) {
    const std::string pattern = folder + "\\*.*";
    if (pattern.size() >= MAX_PATH) return false;
    WIN32_FIND_DATAA found;
    FolderSearch search(pattern.c_str(), found);
    if (!search.Found()) return true;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (path.size() >= MAX_PATH) return false;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            members.push_back({prefix + name, path});
        else if (recurse && !ListMembers(path, prefix + name + "\\", true, members))
            return false;
    } while (search.Next(found));
    return true;
}

void DeleteFolderTree(const char* folder) {
    FolderTree tree;
    tree.SetWindow(nullptr);
    tree.SetPath(folder);
    tree.DeleteTree();
}

}  // namespace

void ArchiveUpdate::Say(const char* format, const char* name) {
    char text[MAX_PATH];
    std::snprintf(text, sizeof text, format, name);
    if (hooks_.say) hooks_.say(text);
}

void ArchiveUpdate::Remove(const std::string& baseName, const std::string& member) {
    Removals& removals = removed_[ToUpperAscii(baseName)];
    removals.baseName = baseName;
    removals.members.push_back(member);
}

std::vector<std::string> ArchiveUpdate::RemovedFrom(const std::string& baseName) const {
    const auto found = removed_.find(ToUpperAscii(baseName));
    return found == removed_.end() ? std::vector<std::string>() : found->second.members;
}

bool ArchiveUpdate::CollectWritten(Touched& touched) {
    const std::string unpackFolder = std::string(record_.tempFolder) + "\\game";
    if (!touched.underFolderName) return ListMembers(unpackFolder, "", false, touched.changes.written);
    return ListMembers(unpackFolder + "\\" + touched.baseName, touched.baseName + "\\", true,
                       touched.changes.written);
}

ArchiveUpdateResult ArchiveUpdate::UpdateFolderArchives() {
    const UnpackFolderContents contents = ListUnpackFolder(record_.tempFolder);
    std::vector<std::string> names = contents.folders;
    // Archives that lose members and gain none have no folder of new files.
    for (const auto& [key, removals] : removed_) {
        const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return ToUpperAscii(name) == key;
        });
        if (!listed && !EqualsIgnoringCase(key.c_str(), kLooseArchive))
            names.push_back(removals.baseName);
    }
    for (const std::string& name : names) {
        Touched touched{name, true, {}};
        const ArchiveUpdateResult result = Update(touched);
        if (result.kind != ArchiveUpdateResult::Kind::Done) return result;
    }
    return {};
}

ArchiveUpdateResult ArchiveUpdate::UpdateLooseArchive() {
    const bool looseFiles = ListUnpackFolder(record_.tempFolder).looseFiles;
    if (!looseFiles && RemovedFrom(kLooseArchive).empty()) return {};
    Touched touched{kLooseArchive, false, {}};
    return Update(touched);
}

ArchiveUpdateResult ArchiveUpdate::Update(Touched& touched) {
    char archive[MAX_PATH];
    if (!JoinPath(archive, sizeof archive, "%s\\game\\%s.rez", record_.gameFolder,
                  touched.baseName.c_str()) ||
        !CollectWritten(touched))
        return Failed(FailedStep::Pack, archive);
    touched.changes.removed = RemovedFrom(touched.baseName);
    const bool existing = FileExists(archive) &&
                          !(hooks_.freshOnly && hooks_.freshOnly(touched.baseName));
    if (!existing && touched.changes.written.empty()) return {};
    if (existing && InPlacePatching()) {
        bool rebuild = false;
        const ArchiveUpdateResult result = Patch(touched, archive, rebuild);
        if (!rebuild) return result;
    }
    return Rebuild(touched, archive, existing);
}

// Patches the archive in place; `rebuild` is set when it cannot be and nothing was written.
ArchiveUpdateResult ArchiveUpdate::Patch(const Touched& touched, const char* archive,
                                         bool& rebuild) {
    Say("Patching %s", FileNameOfPath(archive));
    if (hooks_.complete && !hooks_.complete(archive, touched.baseName, touched.changes))
        return Refused();
    bool refused = false;
    RezWrittenMemberCheck check;
    if (hooks_.check) {
        check = [&](const std::string& member, const uint8_t* bytes, uint32_t size) {
            refused = !hooks_.check(archive, member, bytes, size);
            return !refused;
        };
    }
    const RezPatchOutcome outcome = PatchRezArchive(archive, touched.changes, check);
    switch (outcome) {
    case RezPatchOutcome::Patched:
        patched_.push_back(touched.baseName);
        return {};
    case RezPatchOutcome::FailedBeforeHeader:
        return refused ? Refused() : Failed(FailedStep::Patch, archive);
    case RezPatchOutcome::HeaderFailed:
        return Failed(FailedStep::PatchHeader, archive);
    case RezPatchOutcome::CannotOpen:
    case RezPatchOutcome::TooLarge:
    case RezPatchOutcome::DeadSpace:
        break;
    }
    WriteLog("UpdateGame >> Rebuild %s: %s", archive, RezPatchOutcomeText(outcome));
    rebuild = true;
    return {};
}

// Deletes the removed members from the unpacked tree and moves the new files over it. The
// removals go first: a member respelled in a way Windows does not tell apart (a fullwidth
// letter's small form) is one file in the tree, and deleting the old spelling after the move
// would delete the new member.
bool ArchiveUpdate::Stage(const Touched& touched, const char* unpackedInto) {
    for (const std::string& member : touched.changes.removed) {
        char target[MAX_PATH];
        if (JoinPath(target, sizeof target, "%s\\%s", unpackedInto, member.c_str()))
            DeleteFileA(target);
    }
    for (const RezPatchChanges::Written& written : touched.changes.written) {
        char target[MAX_PATH];
        if (!JoinPath(target, sizeof target, "%s\\%s", unpackedInto, written.path.c_str()))
            return false;
        CreatePathFolders(target);
        if (!MoveFileExA(written.source.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return false;
    }
    return true;
}

// The whole archive again, from the old one (when it is to be kept) and the changes; packing
// leaves no dead space.
ArchiveUpdateResult ArchiveUpdate::Rebuild(const Touched& touched, const char* archive,
                                           bool existing) {
    char staging[MAX_PATH];
    char unpackedInto[MAX_PATH];
    char packFrom[MAX_PATH];
    const char* base = touched.baseName.c_str();
    const bool fits =
        JoinPath(staging, sizeof staging, "%s\\rebuild", record_.tempFolder) &&
        (touched.underFolderName
             ? JoinPath(unpackedInto, sizeof unpackedInto, "%s", staging) &&
                   JoinPath(packFrom, sizeof packFrom, "%s\\%s", staging, base)
             : JoinPath(unpackedInto, sizeof unpackedInto, "%s\\%s", staging, base) &&
                   JoinPath(packFrom, sizeof packFrom, "%s\\", unpackedInto));
    if (!fits) return Failed(FailedStep::Pack, archive);
    DeleteFolderTree(staging);
    CreatePathFolders((std::string(unpackedInto) + "\\").c_str());
    if (existing) {
        Say("Unpacking %s.rez", base);
        if (!UnpackArchive(archive, unpackedInto)) {
            DeleteFolderTree(staging);
            return Failed(FailedStep::Unpack, archive);
        }
    }
    Say("Packing %s", FileNameOfPath(archive));
    const bool packed =
        Stage(touched, unpackedInto) && PackFolder(packFrom, archive, touched.underFolderName);
    // The unpacked tree may be as large as the archive: it goes at once.
    DeleteFolderTree(staging);
    return packed ? ArchiveUpdateResult{} : Failed(FailedStep::Pack, archive);
}
