/*
 * Checks what was written into the game folder against a release manifest, by size and SHA-256.
 * InstalledGameMatches loads an installed gvi.dat and walks its sections in order. Each FILES
 * section sends every plain file through PlainFileMatches. Each REZ section walks its archive
 * through ArchiveMembersMatch, whose callback loads each chosen member's bytes and hands them to
 * WrittenMemberMatches. Every path stops at the first mismatch and logs one refusal, naming the
 * file and the archive or folder it was sought in.
 */
#include "src/tasks/written_files_check.h"

#include <windows.h>

#include <cstring>

#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/release/file_name_rule.h"
#include "src/core/release/version_info_document.h"
#include "src/core/rez/rez_members.h"
#include "src/core/rez/rez_resource.h"
#include "src/helpers/trust/release_check.h"
#include "src/helpers/trust/sha256_file.h"

namespace {

// Prefix that turns a member's path inside its archive into its installed name in the manifest: a
// member "a.dat" is looked up as "game\a.dat".
constexpr char kArchiveFolder[] = "game\\";

void LogRefused(const std::string& what, const char* why, const char* path) {
    LogReleaseRefusal(what.c_str(), why, path);
}

// One member of a walked archive against the manifest.
bool MemberMatches(const ReleaseManifest& manifest, const std::string& name, uint32_t size,
                   RezResource& resource, const char* archive) {
    // A member of size 0 is never loaded, so it is hashed with a null pointer and size 0. This
    // lets an empty listed file still match.
    const uint8_t* bytes = size == 0 ? nullptr : resource.LoadData();
    if (size != 0 && bytes == nullptr) {
        LogRefused(name, "missing", archive);
        return false;
    }
    const bool matches = WrittenMemberMatches(manifest, name, bytes, size, archive);
    // Unloaded only when LoadData was called, after the comparison, so each loaded member is
    // released before the walk moves on.
    if (size != 0) resource.UnloadData();
    return matches;
}

}  // namespace

bool WrittenMemberMatches(const ReleaseManifest& manifest, const std::string& name,
                          const uint8_t* bytes, uint32_t size, const char* archive) {
    // Looked up by installed name; a file the manifest does not list is refused rather than
    // skipped.
    const ManifestFile* entry = manifest.FindInstalled(name.c_str());
    if (entry == nullptr) {
        LogRefused(name, "not listed", archive);
        return false;
    }
    // Size is compared first, so a wrong length fails without hashing anything.
    if (entry->size != size) {
        LogRefused(name, "size differs", archive);
        return false;
    }
    Sha256Stream stream;
    Sha256Digest digest{};
    // A hash that cannot be computed and a digest that differs end in the same refusal.
    const bool hashed = stream.Add(bytes, size) && stream.Finish(&digest);
    if (!hashed || std::memcmp(digest.bytes, entry->sha256, sizeof digest.bytes) != 0) {
        LogRefused(name, "hash differs", archive);
        return false;
    }
    return true;
}

std::string InstalledNameOf(const FileListEntry& file) {
    const std::string relative(file.name + 2);
    return relative.substr(0, relative.size() - kCabinetExtensionLength);
}

bool PlainFileMatches(const ReleaseManifest& manifest, const FileListEntry& file,
                      const char* gameFolder) {
    const std::string name = InstalledNameOf(file);
    char path[MAX_PATH];
    // A path that does not fit MAX_PATH is logged as missing, since no file could be read at it.
    if (!JoinPath(path, sizeof path, "%s\\%s", gameFolder, name.c_str())) {
        LogRefused(name, "missing", gameFolder);
        return false;
    }
    return InstalledMatches(manifest, name.c_str(), path);
}

bool ArchiveMembersMatch(const ReleaseManifest& manifest, const char* archive,
                         const MemberFilter& wanted, size_t* checked) {
    size_t count = 0;
    bool refused = false;
    // Returning false stops the walk at the first refused member. Members the filter rejects
    // return true at once, so they are neither loaded nor counted.
    const bool walked = WalkRezMembers(archive, [&](const std::string& path, uint32_t size,
                                                    RezResource& resource) {
        const std::string name = kArchiveFolder + path;
        if (wanted && !wanted(name)) return true;
        ++count;
        refused = !MemberMatches(manifest, name, size, resource, archive);
        return !refused;
    });
    // The count covers only members the filter accepted, including one that was refused.
    if (checked != nullptr) *checked = count;
    // An archive that cannot be read through is no better than one that differs.
    if (!walked && !refused) LogRefused(archive, "malformed", archive);
    return walked;
}

namespace {

bool SectionMatches(const ReleaseManifest& manifest, const VersionInfoSection& section,
                    const char* gameFolder) {
    // A section with the FILES bit is checked as plain files only, even if it also carries the REZ
    // bit.
    if ((section.Type() & SectionFiles) != 0) {
        for (int f = 0; f < section.FileCount(); ++f)
            if (!PlainFileMatches(manifest, *section.FileAt(f), gameFolder)) return false;
        return true;
    }
    if ((section.Type() & SectionRez) == 0) return true;
    char archive[MAX_PATH];
    size_t checked = 0;
    // The archive is "<gameFolder>\game\<base>.rez", and every member is checked because the
    // filter is empty.
    if (!JoinPath(archive, sizeof archive, "%s\\game\\%s.rez", gameFolder, section.BaseName()) ||
        !ArchiveMembersMatch(manifest, archive, MemberFilter(), &checked))
        return false;
    // Every member was listed; a listed file that the archive lacks is missing.
    if (checked == static_cast<size_t>(section.FileCount())) return true;
    // Reached for a difference in either direction. An example is 4 members for 5 listed files, or
    // 6 for 5 where the extra member is in the manifest but not in the section.
    LogRefused(archive, "missing", archive);
    return false;
}

}  // namespace

bool InstalledGameMatches(const ReleaseManifest& manifest, const char* document,
                          const char* gameFolder) {
    VersionInfoDocument installed;
    // A document that does not load is logged under the version document's name, with its path.
    if (installed.Load(document) == 0) {
        LogRefused(names::kVersionDocument, "malformed", document);
        return false;
    }
    // The first section that fails ends the check; later sections are not looked at.
    for (int i = 0; i < installed.SectionCount(); ++i)
        if (!SectionMatches(manifest, *installed.SectionAt(i), gameFolder)) return false;
    return true;
}
