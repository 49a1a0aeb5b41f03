#pragma once

#include <windows.h>

#include "src/core/release/release_manifest.h"
#include "src/core/release/version_info_section.h"
#include "src/protocol/worker_params.h"

// The paths the update composes from the task record and the names of the version information.
// File-list names and archive base names passed the name rule when the document was loaded, so
// none of these can leave the game folder or the temporary folder. Each returns false, with an
// empty text, when the path would not fit in MAX_PATH.
class UpdatePaths {
public:
    // With `release` (a keyed launcher's accepted manifest), cabinets are fetched as objects.
    explicit UpdatePaths(const WorkerParams& record, const ReleaseManifest* release = nullptr)
        : record_(record), release_(release) {}

    // The file's cabinet on the host: "<path>/<game>_patch/<name from its third character>";
    // with a release, its object by the hash the release gives (object_path.h), which is then
    // false also for a cabinet the release does not list.
    bool Remote(const FileListEntry& file, char (&out)[MAX_PATH]) const;
    // "<temp>\<name from its third character>": where the file's cabinet is downloaded.
    bool Cabinet(const FileListEntry& file, char (&out)[MAX_PATH]) const;
    // The folder that receives a plain file: the game folder joined with the name, cut before
    // its last separator.
    bool PlainTargetFolder(const FileListEntry& file, char (&out)[MAX_PATH]) const;
    // "<folder>\<name from its third character, less the cabinet's extension>": the installed
    // file, in the game folder (plain files) or in the unpacked tree (archive files).
    bool InstalledFile(const FileListEntry& file, const char* folder, char (&out)[MAX_PATH]) const;
    // "<game>\game\<base name>.rez": a REZ section's archive.
    bool Archive(const VersionInfoSection& section, char (&out)[MAX_PATH]) const;
    // "<temp>\game": where archives are unpacked.
    bool UnpackFolder(char (&out)[MAX_PATH]) const;
    // "<folder>\gvi.dat".
    bool Document(const char* folder, char (&out)[MAX_PATH]) const;

private:
    const WorkerParams& record_;
    const ReleaseManifest* release_;
};

// The folder part of `path`: everything before its last "\" or "/", double-byte characters of
// the code page kept whole. False when there is no separator.
bool FolderOf(const char* path, char (&out)[MAX_PATH]);
