#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/core/rez/rez_patch.h"
#include "src/protocol/worker_params.h"
#include "src/tasks/update_failure.h"

// The update's work on the game's archives, once the downloads are extracted and the removals
// noted: every archive the run touched is patched in place, at a cost in proportion to what
// changed, or rebuilt whole when it cannot be (missing, damaged, mostly dead space, too large).
//
// What touches an archive, by the paths its members have below the unpack folder ("<temp>\game"):
// the members the run fetched and extracted into "<temp>\game\D\..." (the archive D.rez, below
// its top directory D) or directly into "<temp>\game" (game_file.rez, at its top level), and the
// members removed from an installed REZ section's list. The run names each one (Add, Remove):
// a file that only lies in the unpack folder is no member of anything.
//
// The rebuild is the way every archive used to be updated: the old archive unpacked into a
// staging folder ("<temp>\rebuild"), the new files moved over it and the removed ones deleted,
// and the folder packed beside the archive, flushed, and moved over it. Its status texts are
// "Unpacking %s.rez" and "Packing %s"; a patch in place says "Patching %s".

struct ArchiveUpdateResult {
    enum class Kind { Done, Failed, Refused };
    Kind kind = Kind::Done;
    FailedStep step = FailedStep::Pack;  // for Failed: what the failure recovery is told
    char archive[MAX_PATH] = {};         // for Failed: the archive concerned
};

class ArchiveUpdate {
public:
    // `say` gets each status text (code 11). `freshOnly` names archives whose copy in the game
    // folder must not be used (the installed document does not list them): they are built from
    // the downloads alone. `check` (may be empty) sees each member written in place, read back,
    // before the patch is committed: false refuses the release. `complete` (may be empty) sees
    // the changes of each archive before it is patched: false refuses the release too.
    struct Hooks {
        std::function<void(const char* text)> say;
        std::function<bool(const std::string& baseName)> freshOnly;
        std::function<bool(const char* archive, const std::string& member, const uint8_t* bytes,
                           uint32_t size)>
            check;
        std::function<bool(const char* archive, const std::string& baseName,
                           const RezPatchChanges& changes)>
            complete;
    };

    ArchiveUpdate(const WorkerParams& record, Hooks hooks)
        : record_(record), hooks_(std::move(hooks)) {}

    // A member this run fetched and extracted, by its path below the unpack folder
    // ("Maps\town.dat" goes into Maps.rez, "intro.bik" into game_file.rez). Nothing else of the
    // unpack folder is ever packed.
    void Add(const std::string& member);

    // A member of the archive `baseName` to drop, by its path below the unpack folder
    // ("Maps\town.dat"; "intro.bik" for game_file.rez).
    void Remove(const std::string& baseName, const std::string& member);

    // Every archive with a top directory that the run touched, in the order their first members
    // were added, then those that only lose members. Files of the unpack folder that were not
    // added are logged ("UpdateGame >> Ignored <path>") and left out.
    ArchiveUpdateResult UpdateFolderArchives();
    // game_file.rez, when loose files were extracted or its members removed.
    ArchiveUpdateResult UpdateLooseArchive();

    // The base names of the archives patched in place so far.
    const std::vector<std::string>& Patched() const { return patched_; }

private:
    struct Touched {
        std::string baseName;
        bool underFolderName = true;  // false: game_file.rez, members at the top level
        RezPatchChanges changes;
    };

    ArchiveUpdateResult Update(Touched& touched);
    ArchiveUpdateResult Patch(const Touched& touched, const char* archive, bool& rebuild);
    ArchiveUpdateResult Rebuild(const Touched& touched, const char* archive, bool existing);
    bool Stage(const Touched& touched, const char* unpackedInto);
    bool CollectWritten(Touched& touched);
    void LogIgnored() const;
    std::vector<std::string> RemovedFrom(const std::string& baseName) const;
    void Say(const char* format, const char* name);

    const WorkerParams& record_;
    Hooks hooks_;
    struct Removals {
        std::string baseName;
        std::vector<std::string> members;
    };
    std::map<std::string, Removals> removed_;  // by the base name in upper case
    std::vector<std::string> added_;           // in the order they were added
    std::vector<std::string> patched_;
};
