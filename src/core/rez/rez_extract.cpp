// Extract and view: walking an archive's tree out onto the disk or into the messages.
#include <string>

#include "src/core/rez/rez_command_run.h"
#include "src/core/rez/rez_commands.h"
#include "src/core/rez/rez_names.h"
#include "src/core/rez/rez_platform.h"

namespace {

// Writes one resource's bytes to a new file. A write that comes up short (full disk) counts as a
// disk error, as it does inside the archive.
void WriteResourceFile(const std::string& filePath, const uint8_t* data, uint32_t size) {
    // Errors are counted on the run shared by the whole command.
    RezCommandRun& run = CurrentRezRun();
    RezStream file(rez_platform::OpenFile(filePath, "wb"));
    // A file that cannot be created is an ordinary error, printed and counted, not a disk error.
    if (!file) {
        RezPrint("ERROR! Unable to create file: %s\n", filePath.c_str());
        ++run.errorCount;
        return;
    }
    // An empty resource writes nothing, so a null data pointer is fine with size 0; the file is
    // still created, empty.
    const bool written = size == 0 || WriteFully(file.get(), data, size);
    // fclose runs whatever the write did, so the stream is never leaked; a failed close or a short
    // write goes to the archive's disk error hook.
    if (std::fclose(file.release()) != 0 || !written) run.archive->OnDiskError();
}

void ExtractResource(RezResource* resource, const std::string& folder, const char* typeText) {
    RezCommandRun& run = CurrentRezRun();
    // For example resource WALL in group DTX becomes WALL.DTX, appended straight to the folder
    // path.
    const std::string leaf = resource->Name() + "." + typeText;
    const std::string filePath = folder + leaf;
    // Names come from the archive, which is outside input (the type text included).
    if (!IsSafeArchiveName(resource->Name()) || !IsSafeArchiveName(leaf)) {
        RezPrint("ERROR! Unable to create file: %s\n", filePath.c_str());
        ++run.errorCount;
        return;
    }
    const uint8_t* data = nullptr;
    // Data is loaded only for a nonempty resource; for size 0 it stays null, which
    // WriteResourceFile accepts.
    if (resource->Size() != 0 && (data = resource->LoadData()) == nullptr) {
        RezPrint("ERROR! Unable to load resource. Name = %s\n", resource->Name().c_str());
        ++run.errorCount;
        return;
    }
    if (run.verbose)
        RezPrint("Extracting: Type = %-4s Name = %-12s Size = %-8i\n", typeText,
                 resource->Name().c_str(), static_cast<int>(resource->Size()));
    // The resource is counted before its file is written, so a failed write still counts it.
    ++run.resourceCount;
    WriteResourceFile(filePath, data, resource->Size());
    // Each resource's data is released right after its file is written.
    resource->UnloadData();
}

}  // namespace

void ExtractRezDirectory(RezDirectory* directory, const char* targetPath) {
    RezCommandRun& run = CurrentRezRun();
    if (run.verbose)
        RezPrint("\nExtracting resource directory %s to %s\n", directory->Name().c_str(),
                 targetPath);
    ++run.directoryCount;
    // The folder is then used as a prefix: leaf names and subfolder names are appended straight to
    // it.
    const std::string folder = WithBackslash(targetPath);
    rez_platform::CreateFolder(folder);
    for (RezTypeGroup* group = directory->FirstTypeGroup(); group != nullptr;
         group = directory->NextTypeGroup(group)) {
        // Up to four characters plus the closing NUL.
        char typeText[5];
        RezArchive::TypeCodeToText(group->Code(), typeText);
        for (RezResource* resource = group->FirstResource(); resource != nullptr;
             resource = group->NextResource(resource))
            ExtractResource(resource, folder, typeText);
    }
    // Subdirectories follow all of this directory's resources, depth first; an unsafe name skips
    // that whole subtree.
    for (RezDirectory* sub = directory->FirstSubdirectory(); sub != nullptr;
         sub = directory->NextSubdirectory(sub)) {
        if (!IsSafeArchiveName(sub->Name())) {
            RezPrint("ERROR! Unable to create directory.  Name = %s\n", sub->Name().c_str());
            ++run.errorCount;
            continue;
        }
        // The temporary path string lives until the call returns, so its c_str stays valid for the
        // whole recursion.
        ExtractRezDirectory(sub, (folder + sub->Name() + "\\").c_str());
    }
}

// The same walk as extraction, but it only prints: no name checks, no loading, and every
// subdirectory is visited.
void ListRezDirectory(RezDirectory* directory) {
    RezCommandRun& run = CurrentRezRun();
    RezPrint("\nDirectory %s :\n", directory->Name().c_str());
    ++run.directoryCount;
    for (RezTypeGroup* group = directory->FirstTypeGroup(); group != nullptr;
         group = directory->NextTypeGroup(group)) {
        char typeText[5];
        RezArchive::TypeCodeToText(group->Code(), typeText);
        for (RezResource* resource = group->FirstResource(); resource != nullptr;
             resource = group->NextResource(resource)) {
            RezPrint("  Type = %-4s Name = %-12s Size = %-8i\n", typeText,
                     resource->Name().c_str(), static_cast<int>(resource->Size()));
            ++run.resourceCount;
        }
    }
    for (RezDirectory* sub = directory->FirstSubdirectory(); sub != nullptr;
         sub = directory->NextSubdirectory(sub))
        ListRezDirectory(sub);
}
