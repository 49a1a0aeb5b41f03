#include "src/tasks/archive_update.h"

#include <algorithm>
#include <cstdio>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/name_compare.h"
#include "src/core/rez/rez_names.h"
#include "src/core/text/code_page.h"
#include "src/helpers/system/folder_handle.h"
#include "src/helpers/system/folder_tree.h"
#include "src/helpers/system/link_guard.h"
#include "src/helpers/system/path_folders.h"
#include "src/tasks/update_packing.h"

namespace {

using names::kLooseArchive;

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

// The archive a member of the unpack folder belongs to: the one named by its top directory
// ("Maps\town.dat" in Maps.rez), game_file.rez for a member at the top level.
// Characters are walked whole: the second byte of a double-byte one may be "\\".
std::string ArchiveOf(const std::string& member) {
    const CodePageTable& table = CurrentCodePage();
    for (size_t at = 0; at < member.size();) {
        const int length = CharacterLength(member.c_str() + at, table);
        if (length == 1 && member[at] == '\\') return member.substr(0, at);
        at += static_cast<size_t>(length);
    }
    return kLooseArchive;
}

std::string Narrow(const std::wstring& name) {
    char narrow[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow, sizeof narrow - 1, nullptr, nullptr);
    return narrow;
}

// Calls `visit` with the path below the unpack folder of every file in `folder` and below it;
// links are reported as files and never entered.
template <typename Visit>
void EachUnpackedFile(const FolderHandle& folder, const std::string& prefix, Visit visit) {
    std::vector<FolderChild> children;
    if (folder.List(children) != FolderWalk::kDone) return;
    for (const FolderChild& child : children) {
        const std::string path = prefix + Narrow(child.name);
        const bool link = (child.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        FolderHandle entry;
        if (!link && (child.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            folder.OpenChild(child.name, FILE_LIST_DIRECTORY, entry) == FolderWalk::kDone &&
            !entry.IsLink())
            EachUnpackedFile(entry, path + "\\", visit);
        else
            visit(path);
    }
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

void ArchiveUpdate::Add(const std::string& member) {
    for (const std::string& added : added_)
        if (EqualsIgnoringCase(added.c_str(), member.c_str())) return;
    added_.push_back(member);
}

// The members this run added to the archive, from the files the run extracted. A member whose
// file is not there is left out (a keyed launcher refuses the archive for it); one whose way
// passes a link fails the archive, which reads nothing through it.
bool ArchiveUpdate::CollectWritten(Touched& touched) {
    const std::string unpackFolder = std::string(record_.tempFolder) + "\\game";
    for (const std::string& member : added_) {
        if (!EqualsIgnoringCase(ArchiveOf(member).c_str(), touched.baseName.c_str())) continue;
        const std::string source = unpackFolder + "\\" + member;
        if (source.size() >= MAX_PATH || !CreatePathFolders(source.c_str())) return false;
        if (GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        touched.changes.written.push_back({member, source});
    }
    return true;
}

// Whatever else lies in the unpack folder is no member of the release: it is logged, never
// packed, and no archive is made of it.
void ArchiveUpdate::LogIgnored() const {
    char unpackFolder[MAX_PATH];
    FolderHandle folder;
    if (!JoinPath(unpackFolder, sizeof unpackFolder, "%s\\game", record_.tempFolder) ||
        FolderHandle::OpenPath(unpackFolder, FILE_LIST_DIRECTORY, folder) != FolderWalk::kDone ||
        folder.IsLink())
        return;
    EachUnpackedFile(folder, "", [this](const std::string& path) {
        const bool added = std::any_of(added_.begin(), added_.end(), [&](const std::string& member) {
            return EqualsIgnoringCase(member.c_str(), path.c_str());
        });
        if (!added) WriteLog("UpdateGame >> Ignored %s", path.c_str());
    });
}

ArchiveUpdateResult ArchiveUpdate::UpdateFolderArchives() {
    LogIgnored();
    std::vector<std::string> names;
    const auto listed = [&names](const std::string& name) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& known) {
            return EqualsIgnoringCase(known.c_str(), name.c_str());
        });
    };
    for (const std::string& member : added_) {
        const std::string archive = ArchiveOf(member);
        if (archive != kLooseArchive && !listed(archive)) names.push_back(archive);
    }
    // Archives that lose members and gain none.
    for (const auto& [key, removals] : removed_)
        if (!listed(removals.baseName) && !EqualsIgnoringCase(key.c_str(), kLooseArchive))
            names.push_back(removals.baseName);
    for (const std::string& name : names) {
        Touched touched{name, true, {}};
        const ArchiveUpdateResult result = Update(touched);
        if (result.kind != ArchiveUpdateResult::Kind::Done) return result;
    }
    return {};
}

ArchiveUpdateResult ArchiveUpdate::UpdateLooseArchive() {
    const bool looseFiles = std::any_of(added_.begin(), added_.end(), [](const std::string& member) {
        return ArchiveOf(member) == kLooseArchive;
    });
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
            DeleteFileBelowGuard(target);
    }
    for (const RezPatchChanges::Written& written : touched.changes.written) {
        char target[MAX_PATH];
        if (!JoinPath(target, sizeof target, "%s\\%s", unpackedInto, written.path.c_str()))
            return false;
        if (!CreatePathFolders(target) ||
            !MoveFileExA(written.source.c_str(), target, MOVEFILE_REPLACE_EXISTING))
            return false;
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
    if (!CreatePathFolders((std::string(unpackedInto) + "\\").c_str()))
        return Failed(FailedStep::Pack, archive);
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
