/*
 * Packs the folders unpacked below the temporary folder's game directory back into the game's .rez
 * archives. ArchivesToPack names them: each subfolder, plus "game_file" when loose files lie
 * there. PackUnpackedFolders walks that directory, packs each folder and copies each loose file
 * into game\game_file. PackLooseFiles then packs that gathered folder, so it must run after
 * PackUnpackedFolders. A failure returns a PackResult naming the archive.
 */
#include "launcher/update/update_packing.h"

#include <cstdio>

#include "launcher/net/path_folders.h"
#include "launcher/net/replace_file.h"
#include "launcher/rez/rez_commands.h"
#include "launcher/protocol/win32_handles.h"

namespace {

constexpr int kToolCommandsOff = 1;

// A failed pack of `archive`; the path as far as it fits when it is the one that did not.
PackResult Failed(const char* archive) {
    PackResult result;
    result.ok = false;
    // snprintf truncates, so an overlong path keeps only the part that fits the buffer.
    std::snprintf(result.failedArchive, sizeof result.failedArchive, "%s", archive);
    return result;
}

}  // namespace

bool UnpackArchive(const char* archive, const char* folder) {
    // RunRezCommand reports failure with a negative value.
    return RunRezCommand("X", archive, folder, kToolCommandsOff, 0) >= 0;
}

std::vector<std::string> ArchivesToPack(const char* tempFolder) {
    std::vector<std::string> names;
    char pattern[MAX_PATH];
    // snprintf returns the length it needed, so a result of MAX_PATH or more means the pattern was
    // cut; no archives are listed then.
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
    // Added once, however many loose files were found.
    if (looseFiles) names.emplace_back("game_file");
    return names;
}

bool ArchivePacker::Pack(const char* folder, const char* archive, int underFolderName,
                         PackResult& result) {
    announce_(FileNameOfPath(archive));
    char fresh[MAX_PATH];
    // Packing goes into a side file that is moved over the archive only once complete, so a failed
    // pack leaves the installed archive untouched.
    const bool packed = SideFileName(archive, fresh, sizeof fresh) &&
                        RunRezCommand("C", fresh, folder, kToolCommandsOff, underFolderName) >= 0 &&
                        MoveWrittenFileOver(fresh, archive);
    if (packed) return true;
    if (fresh[0] != '\0') DeleteFileA(fresh);
    result = Failed(archive);
    return false;
}

bool ArchivePacker::Gather(const char* unpackFolder, const char* name) {
    char source[MAX_PATH];
    char target[MAX_PATH];
    if (std::snprintf(source, sizeof source, "%s\\%s", unpackFolder, name) >= MAX_PATH ||
        std::snprintf(target, sizeof target, "%s\\game\\game_file\\%s", record_.tempFolder,
                      name) >= MAX_PATH)
        return false;
    CreatePathFolders(target);
    // Copies rather than moves; FALSE lets an existing file of the same name be overwritten.
    if (!CopyFileA(source, target, FALSE)) return false;
    // Gives PackLooseFiles something to pack.
    looseFiles_ = true;
    return true;
}

// The archive of the loose files, where a file that cannot be gathered would have gone. False
// when its path does not fit (`out` holds as much of it as does).
bool ArchivePacker::LooseFilesArchive(char (&out)[MAX_PATH]) const {
    return std::snprintf(out, sizeof out, "%s\\game\\game_file.rez", record_.gameFolder) <
           MAX_PATH;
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
    // A file or folder whose path would pass the limit fails the packing: skipped, its
    // archive would go without it while the update reports success.
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // A loose file that cannot be gathered is reported as a failure of game_file.rez, the
            // archive it would have gone into.
            if (Gather(unpackFolder, found.cFileName)) continue;
            char archive[MAX_PATH];
            LooseFilesArchive(archive);
            return Failed(archive);
        }
        // Skips "." and "..", and any folder whose name starts with a dot.
        if (found.cFileName[0] == '.') continue;
        char folder[MAX_PATH];
        char archive[MAX_PATH];
        const bool folderFits = std::snprintf(folder, sizeof folder, "%s\\%s", unpackFolder,
                                              found.cFileName) < MAX_PATH;
        const bool archiveFits = std::snprintf(archive, sizeof archive, "%s\\game\\%s.rez",
                                               record_.gameFolder, found.cFileName) < MAX_PATH;
        if (!folderFits || !archiveFits) return Failed(archive);
        // Packed below a top directory named after the folder. If this walk meets game_file
        // itself, PackLooseFiles later packs over that archive.
        if (!Pack(folder, archive, 1, result)) return result;
    } while (search.Next(found));
    return result;
}

PackResult ArchivePacker::PackLooseFiles() {
    PackResult result;
    // Returns early when no loose file was gathered.
    if (!looseFiles_) return result;
    char folder[MAX_PATH];
    char archive[MAX_PATH];
    const bool archiveFits = LooseFilesArchive(archive);
    if (std::snprintf(folder, sizeof folder, "%s\\game\\game_file\\", record_.tempFolder) >=
            MAX_PATH ||
        !archiveFits)
        return Failed(archive);
    // Packed without a top directory (0), so the gathered files lie at the archive's top level; on
    // failure Pack fills `result`.
    Pack(folder, archive, 0, result);
    return result;
}
