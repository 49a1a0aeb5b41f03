#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

#include "src/core/text/code_page.h"

class ReleaseManifest;
class VersionInfoDocument;

// The files of a game folder that the launcher knows to be the game's, by their names relative
// to the folder ("bin\engine.dll", "game\Sound.rez"): what a full installation may delete before
// it extracts the new game. Anything else below the folder is not the launcher's to touch: the
// player keeps screenshots, replays and notes there, and some players install several games side
// by side in one folder.
//
// Names compare without regard to case, as the file system compares them. Each name brings the
// side name a cut replacement leaves beside it ("<name>.vexnew"), which is the launcher's own
// work file.
class GameFileNames {
public:
    explicit GameFileNames(const CodePageTable& table = CurrentCodePage());
    // The sets compare through the object's own copy of the table.
    GameFileNames(const GameFileNames&) = delete;
    GameFileNames& operator=(const GameFileNames&) = delete;

    // Adds a relative path, "\" or "/" separated. One that could leave the folder (a root, a
    // drive, a step up) is not added. A file in an archive's folder ("game\<base>\...") brings
    // the archive ("game\<base>.rez") too, one directly in "game\" brings "game\game_file.rez":
    // the launcher keeps archive members only packed.
    void Add(const char* name);
    // Only the side name of `name`: for the launcher's own files, which are never deleted
    // themselves while a cut replacement of them is.
    void AddSideFileOf(const char* name);
    // What an installed version document lists: its plain files, its archives, and the
    // document itself.
    void AddDocument(const VersionInfoDocument& document);
    // Every installed file of a release manifest, and the manifest itself.
    void AddManifest(const ReleaseManifest& manifest);

    bool Contains(const char* relative) const;
    // Whether some name lies below the folder `relative` ("game", "game\Sound").
    bool ContainsFolder(const char* relative) const;
    size_t FileCount() const { return files_.size(); }

private:
    struct Hash {
        const CodePageTable* table;
        size_t operator()(const std::string& name) const;
    };
    struct Equal {
        const CodePageTable* table;
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using NameSet = std::unordered_set<std::string, Hash, Equal>;

    void AddFile(const std::string& name);
    void AddFolders(const std::string& name);

    const CodePageTable table_;
    NameSet files_;
    NameSet folders_;
};
