#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/protocol/worker_params.h"

// The archive work of the update: unpacking an installed archive into the temporary folder, and
// packing the unpacked tree back into the game folder.
//
// A new archive is written beside the one it replaces (its side name, "<archive>.vexnew"), put
// on the disk by the rez layer as it is closed, and moved over the old one (write-through) only
// once the pack command succeeded, so a crash or a power cut while packing or just after the
// move leaves the old archive or the new one whole, never a half-written or zero-filled one.

// Tests and benchmarks: false makes every archive the update touches take the rebuild path
// (unpacked, changed and packed whole) instead of being patched in place. True by default.
void SetInPlacePatching(bool enabled);
bool InPlacePatching();

// Unpacks `archive` into `folder` (its top directories become folders there). False when the
// archive command failed.
bool UnpackArchive(const char* archive, const char* folder);

// The base names of the archives that packing the unpack folder ("<temp>\game") writes: one per
// folder there whose name does not begin with ".", and "game_file" when loose files lie there.
std::vector<std::string> ArchivesToPack(const char* tempFolder);

struct PackResult {
    bool ok = true;
    char failedArchive[MAX_PATH] = {};  // the archive whose packing failed
};

class ArchivePacker {
public:
    // `announce` gets the archive's file name ("Maps.rez") before each pack.
    ArchivePacker(const WorkerParams& record, std::function<void(const char*)> announce)
        : record_(record), announce_(std::move(announce)) {}

    // Packs every folder D of the unpack folder into "<game>\game\D.rez", below a top directory
    // D, and gathers the loose files of the unpack folder into "<temp>\game\game_file". A path
    // over the limit, or a loose file that cannot be gathered, fails like a pack command.
    PackResult PackUnpackedFolders();

    // Packs the gathered loose files, if any, into "<game>\game\game_file.rez" at its top level.
    PackResult PackLooseFiles();

private:
    bool Pack(const char* folder, const char* archive, int underFolderName, PackResult& result);
    bool Gather(const char* unpackFolder, const char* name);
    bool LooseFilesArchive(char (&out)[MAX_PATH]) const;

    const WorkerParams& record_;
    std::function<void(const char*)> announce_;
    bool looseFiles_ = false;
};
