#include "src/tasks/compare_file_lists.h"

#include <cstdio>
#include <cstring>

#include "src/core/base/path_join.h"
#include "src/core/release/file_name_rule.h"
#include "src/core/release/name_index.h"
#include "src/core/rez/rez_names.h"
#include "src/helpers/system/path_folders.h"
#include "src/tasks/written_files_check.h"

namespace {

bool ArchiveExists(const VersionInfoSection& latest, const WorkerParams& record) {
    char archive[MAX_PATH];
    return JoinPath(archive, sizeof archive, "%s\\game\\%s.rez", record.gameFolder,
                    latest.BaseName()) &&
           FileExists(archive);
}

// The installed plain file of a file-list name: the game folder joined with the name from its
// second character, less the cabinet's extension. Names are checked when the document loads,
// so they always start with ".\" and are longer than the extension.
bool PlainFileExists(const FileListEntry& file, const WorkerParams& record) {
    const char* relative = file.name + 1;
    const size_t length = std::strlen(relative) - kCabinetExtensionLength;
    char path[MAX_PATH];
    return JoinPath(path, sizeof path, "%s%.*s", record.gameFolder, static_cast<int>(length),
                    relative) &&
           FileExists(path);
}

}  // namespace

int CompareFileLists(VersionInfoDocument& installedDocument, VersionInfoSection* installed,
                     VersionInfoSection* latest, const WorkerParams& record) {
    if (installed == nullptr || latest == nullptr) return 0;

    if ((latest->Type() & SectionRez) != 0 && !ArchiveExists(*latest, record)) {
        // The name lives in the section that goes: keep a copy for the lookup.
        char name[kSectionNameMax + 1];
        std::snprintf(name, sizeof name, "%s", installed->Name());
        installedDocument.RemoveSection(name);
        return 1;
    }

    const bool plainFiles = (latest->Type() & SectionFiles) != 0;
    for (int i = 0; i < latest->FileCount(); ++i) {
        FileListEntry& file = *latest->FileAt(i);
        FileListEntry* before = installed->FindFile(file.name);
        if (before == nullptr) continue;
        // Inside an archive the game finds members by the archive's own rule, which tells apart
        // what Windows takes as one name (a fullwidth letter and its small form): a member
        // respelled so is another member, the old one goes and the new one is fetched.
        if (!plainFiles && !EqualIgnoringCase(before->name, file.name)) continue;
        before->state = kFileKeep;
        if (file.stamp != before->stamp) continue;
        file.state = kFileKeep;
        if (plainFiles && !PlainFileExists(file, record)) file.state = kFileFetch;
    }
    return 1;
}

int MarkDamagedFiles(VersionInfoSection* latest, const std::vector<std::string>& damaged) {
    if (latest == nullptr || damaged.empty()) return 0;
    // An archive deleted by hand lists every one of its members, so the list may be long: it is
    // looked up through an index, not walked once per file.
    const auto damagedAt = [&damaged](int position) { return damaged[position].c_str(); };
    NameIndex index;
    index.Build(static_cast<int>(damaged.size()), damagedAt);
    int marked = 0;
    for (int i = 0; i < latest->FileCount(); ++i) {
        FileListEntry& file = *latest->FileAt(i);
        if (file.state != kFileKeep || index.Find(InstalledNameOf(file).c_str(), damagedAt) < 0)
            continue;
        file.state = kFileFetch;
        ++marked;
    }
    return marked;
}
