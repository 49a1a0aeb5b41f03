/*
 * Composes the update's paths by formatting the task record's folders around a file-list name with
 * JoinPath, and each method passes on JoinPath's false return. Names lose their first two
 * characters, and installed names also lose the cabinet extension. With a release manifest, Remote
 * yields only object paths.
 */
#include "src/tasks/update_paths.h"

#include <cstring>

#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/release/file_name_rule.h"
#include "src/core/release/object_path.h"

namespace {

// The name from its third character: ".\data\a.txt.cab" gives "data\a.txt.cab".
const char* Relative(const FileListEntry& file) { return file.name + 2; }

// The number of characters kept before the cabinet extension, passed as the %.*s precision so the
// name is cut without being copied.
int WithoutExtension(const char* relative) {
    return static_cast<int>(std::strlen(relative)) - static_cast<int>(kCabinetExtensionLength);
}

}  // namespace

bool UpdatePaths::Remote(const FileListEntry& file, char (&out)[MAX_PATH]) const {
    if (release_ != nullptr) {
        const ManifestFile* listed = release_->FindDownload(Relative(file));
        if (listed != nullptr) return ObjectPath(record_.path, record_.gameName, *listed, out, MAX_PATH);
        // A cabinet the release does not list does not fall back to the host layout: the caller
        // gets an empty path and false.
        out[0] = '\0';
        return false;
    }
    // This is a host path, so its parts are joined with forward slashes.
    return JoinPath(out, MAX_PATH, "%s/%s_patch/%s", record_.path, record_.gameName,
                    Relative(file));
}

bool UpdatePaths::Cabinet(const FileListEntry& file, char (&out)[MAX_PATH]) const {
    return JoinPath(out, MAX_PATH, "%s\\%s", record_.tempFolder, Relative(file));
}

bool UpdatePaths::PlainTargetFolder(const FileListEntry& file, char (&out)[MAX_PATH]) const {
    char target[MAX_PATH];
    // The full path is joined first so that FolderOf cuts at the name's own last separator: game
    // folder C:\G with .\data\a.txt.cab gives C:\G\data.
    return JoinPath(target, MAX_PATH, "%s\\%s", record_.gameFolder, Relative(file)) &&
           FolderOf(target, out);
}

bool UpdatePaths::InstalledFile(const FileListEntry& file, const char* folder,
                                char (&out)[MAX_PATH]) const {
    const char* relative = Relative(file);
    return JoinPath(out, MAX_PATH, "%s\\%.*s", folder, WithoutExtension(relative), relative);
}

bool UpdatePaths::Archive(const VersionInfoSection& section, char (&out)[MAX_PATH]) const {
    return JoinPath(out, MAX_PATH, "%s\\game\\%s.rez", record_.gameFolder, section.BaseName());
}

bool UpdatePaths::UnpackFolder(char (&out)[MAX_PATH]) const {
    return JoinPath(out, MAX_PATH, "%s\\game", record_.tempFolder);
}

bool UpdatePaths::Document(const char* folder, char (&out)[MAX_PATH]) const {
    return JoinPath(out, MAX_PATH, "%s\\%s", folder, names::kVersionDocument);
}

bool FolderOf(const char* path, char (&out)[MAX_PATH]) {
    const char* lastSeparator = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        // The p[1] check stops a lead byte at the very end from stepping past the terminator.
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
            ++p;  // the second byte of a character may look like "\"
            continue;
        }
        if (*p == '\\' || *p == '/') lastSeparator = p;
    }
    if (lastSeparator == nullptr) {
        out[0] = '\0';
        return false;
    }
    return JoinPath(out, MAX_PATH, "%.*s", static_cast<int>(lastSeparator - path), path);
}
