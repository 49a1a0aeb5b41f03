#include "launcher/update/update_packing.h"

#include <cstdio>

#include "launcher/net/path_folders.h"
#include "launcher/rez/rez_commands.h"
#include "launcher/protocol/win32_handles.h"

namespace {

constexpr int kToolCommandsOff = 1;

}  // namespace

bool UnpackArchive(const char* archive, const char* folder) {
    return RunRezCommand("X", archive, folder, kToolCommandsOff, 0) >= 0;
}

std::vector<std::string> ArchivesToPack(const char* tempFolder) {
    std::vector<std::string> names;
    char pattern[MAX_PATH];
    if (std::snprintf(pattern, sizeof pattern, "%s\\game\\*.*", tempFolder) >= MAX_PATH)
        return names;
    WIN32_FIND_DATAA found;
    FolderSearch search(pattern, found);
    if (!search.Found()) return names;
    bool looseFiles = false;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            looseFiles = true;
        else if (found.cFileName[0] != '.')
            names.emplace_back(found.cFileName);
    } while (search.Next(found));
    if (looseFiles) names.emplace_back("game_file");
    return names;
}

bool ArchivePacker::Pack(const char* folder, const char* archive, int underFolderName,
                         PackResult& result) {
    announce_(FileNameOfPath(archive));
    char fresh[MAX_PATH + 4];
    std::snprintf(fresh, sizeof fresh, "%s.new", archive);
    const bool packed = RunRezCommand("C", fresh, folder, kToolCommandsOff, underFolderName) >= 0 &&
                        MoveFileExA(fresh, archive,
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (packed) return true;
    DeleteFileA(fresh);
    result.ok = false;
    std::snprintf(result.failedArchive, sizeof result.failedArchive, "%s", archive);
    return false;
}

void ArchivePacker::Gather(const char* unpackFolder, const char* name) {
    char source[MAX_PATH];
    char target[MAX_PATH];
    if (std::snprintf(source, sizeof source, "%s\\%s", unpackFolder, name) >= MAX_PATH ||
        std::snprintf(target, sizeof target, "%s\\game\\game_file\\%s", record_.tempFolder,
                      name) >= MAX_PATH)
        return;
    CreatePathFolders(target);
    CopyFileA(source, target, FALSE);
    looseFiles_ = true;
}

PackResult ArchivePacker::PackUnpackedFolders() {
    PackResult result;
    char unpackFolder[MAX_PATH];
    char pattern[MAX_PATH];
    if (std::snprintf(unpackFolder, sizeof unpackFolder, "%s\\game", record_.tempFolder) >=
            MAX_PATH ||
        std::snprintf(pattern, sizeof pattern, "%s\\*.*", unpackFolder) >= MAX_PATH)
        return result;

    WIN32_FIND_DATAA found;
    FolderSearch search(pattern, found);
    if (!search.Found()) return result;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            Gather(unpackFolder, found.cFileName);
            continue;
        }
        if (found.cFileName[0] == '.') continue;
        char folder[MAX_PATH];
        char archive[MAX_PATH];
        if (std::snprintf(folder, sizeof folder, "%s\\%s", unpackFolder, found.cFileName) >=
                MAX_PATH ||
            std::snprintf(archive, sizeof archive, "%s\\game\\%s.rez", record_.gameFolder,
                          found.cFileName) >= MAX_PATH)
            continue;
        if (!Pack(folder, archive, 1, result)) return result;
    } while (search.Next(found));
    return result;
}

PackResult ArchivePacker::PackLooseFiles() {
    PackResult result;
    if (!looseFiles_) return result;
    char folder[MAX_PATH];
    char archive[MAX_PATH];
    if (std::snprintf(folder, sizeof folder, "%s\\game\\game_file\\", record_.tempFolder) >=
            MAX_PATH ||
        std::snprintf(archive, sizeof archive, "%s\\game\\game_file.rez", record_.gameFolder) >=
            MAX_PATH)
        return result;
    Pack(folder, archive, 0, result);
    return result;
}
