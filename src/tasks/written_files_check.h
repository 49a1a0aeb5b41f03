#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "src/core/release/release_manifest.h"
#include "src/core/release/version_info_section.h"

// What an installation or an update wrote into the game folder, checked by hash against the
// release's manifest before gvi.dat records it: a file that the disk, a cut write or anything
// else spoiled between the verified cabinet and the game folder must not be taken for the
// release. Refusals are logged like every release refusal ("Release >> Refused ...").

// The manifest's installed name of a file-list entry: its name from the third character, less
// the cabinet's extension (".\data\a.txt.cab" gives "data\a.txt").
std::string InstalledNameOf(const FileListEntry& file);

// Whether the plain file of `file` in `gameFolder` is the manifest's installed file.
bool PlainFileMatches(const ReleaseManifest& manifest, const FileListEntry& file,
                      const char* gameFolder);

// Whether the bytes of the archive member with installed name `name` ("game\" + its path) are
// the manifest's; a refusal names `archive`.
bool WrittenMemberMatches(const ReleaseManifest& manifest, const std::string& name,
                          const uint8_t* bytes, uint32_t size, const char* archive);

// Hashes the members of `archive` that `wanted` accepts (by installed name, "game\" + the
// member's path; every member when `wanted` is empty) and compares each with the manifest's
// installed entry of that name. Only the chosen members are read, so an update checks what it
// wrote without reading the rest of a large archive. `checked` (when given) receives how many
// were compared. False for an archive that cannot be walked, or at the first member that is not
// listed or differs.
using MemberFilter = std::function<bool(const std::string& installedName)>;
bool ArchiveMembersMatch(const ReleaseManifest& manifest, const char* archive,
                         const MemberFilter& wanted, size_t* checked);

// Every file a full installation wrote, as the document it installed lists them (`document`: the
// extracted gvi.dat, already checked against the manifest): each plain file of its FILES section,
// and each member of the archive of each REZ section, which must hold exactly the files listed.
bool InstalledGameMatches(const ReleaseManifest& manifest, const char* document,
                          const char* gameFolder);
