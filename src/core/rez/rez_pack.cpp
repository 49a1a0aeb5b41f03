// Create and freshen: turning a folder's files into resources. The file-name rule decides what
// names and types the game's archives end up with.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/core/rez/rez_command_run.h"
#include "src/core/rez/rez_commands.h"
#include "src/core/rez/rez_names.h"
#include "src/core/rez/rez_platform.h"

namespace {

using rez_platform::FolderEntry;

// Pack hands this ID and the ones after it to files whose base name is not all digits. Each
// PackRezDirectory call starts again here, so two folders can both use 10000000.
constexpr uint32_t kFirstFolderId = 10000000;

struct PackedName {
    std::string filePath;
    std::string name;
    uint32_t code = 0;
    // Four type characters and the terminator written by TypeCodeToText.
    char typeText[5] = {};
    uint32_t id = 0;
};

PackedName ApplyFileNameRule(const std::string& folder, const FolderEntry& entry,
                             const std::function<uint32_t()>& nextId) {
    RezCommandRun& run = CurrentRezRun();
    PackedName packed;
    packed.filePath = folder + entry.name;
    // Zero-length files are packed either way; the warning appears only when the run asks for it.
    if (run.warnZeroLength && entry.size == 0) {
        RezPrint("WARNING! Zero length file %s\n", packed.filePath.c_str());
        ++run.warningCount;
    }
    const PackedFileName rule = PackedNameOfFile(entry.name, run.keepCase != 0);
    packed.name = rule.name;
    if (rule.longExtension) {
        RezPrint("WARNING! Filename %s extension too long.  Extension will be contained in name.\n",
                 packed.filePath.c_str());
        ++run.warningCount;
    }
    // "00042.DAT" gets ID 42 without calling nextId. A base name of digits only, or an empty one
    // as for ".cfg", takes its value (0 for the empty name). Any other name takes the next ID.
    packed.id = IsAllDigits(packed.name) ? DigitsValue(packed.name) : nextId();
    packed.code = RezArchive::TypeCodeFromText(rule.typeText.c_str());
    // The text is rebuilt from the code, so messages show what the archive will store rather than
    // the raw extension.
    RezArchive::TypeCodeToText(packed.code, packed.typeText);
    return packed;
}

// Reads the file into the resource and appends it to the archive. A file that cannot be read in
// full is reported; its resource keeps no stored copy, so it can never be extracted as garbage.
void StoreFile(RezResource* resource, const PackedName& packed, const FolderEntry& entry,
               bool stampWithFileTime) {
    RezCommandRun& run = CurrentRezRun();
    ++run.resourceCount;
    // PackableEntries has already dropped files above 0xFFFFFFFF, so this cast keeps the full
    // size.
    const auto size = static_cast<uint32_t>(entry.size);
    uint8_t* data = resource->AllocateData(size);
    // Only freshening stamps the file's time, so a later freshen can compare against it.
    if (stampWithFileTime) resource->SetTime(entry.lastWriteTime);
    RezStream file(rez_platform::OpenFile(packed.filePath, "rb"));
    // A zero-length file needs no read. A failed open, allocation or short read takes the error
    // branch, so SaveData is skipped.
    if (!file || (size != 0 && (data == nullptr || !ReadFully(file.get(), data, size)))) {
        RezPrint("ERROR! Unable to open file: %s\n", packed.filePath.c_str());
        ++run.errorCount;
    } else if (size != 0) {
        resource->SaveData();
    }
    file.reset();
    // The buffer is released on both paths, whether or not it was saved.
    resource->UnloadData();
}

// The entries of a folder worth packing; none when it cannot be enumerated.
std::optional<std::vector<FolderEntry>> PackableEntries(const std::string& folder) {
    // When the folder cannot be listed, both callers return at once, after counting the directory
    // and without counting an error.
    auto entries = rez_platform::ListFolder(folder);
    if (!entries) return std::nullopt;
    std::vector<FolderEntry> packable;
    for (FolderEntry& entry : *entries) {
        // Skipping the "." and ".." entries keeps the recursion from revisiting the folder or
        // climbing into its parent.
        if (entry.name == "." || entry.name == "..") continue;
        if (entry.name.empty()) {
            RezPrint("WARNING! Skipping file encountered with no base name.\n");
            ++CurrentRezRun().warningCount;
            continue;
        }
        // A link may lead to files the packing must not read (or, through a rebuild, move away).
        if (entry.isLink) {
            RezPrint("ERROR! Link not followed: %s\n", (folder + entry.name).c_str());
            ++CurrentRezRun().errorCount;
            continue;
        }
        // The format counts sizes in 32 bits; a larger file cannot become a resource.
        if (!entry.isFolder && entry.size > 0xFFFFFFFF) {
            RezPrint("ERROR! Unable to open file: %s\n", (folder + entry.name).c_str());
            ++CurrentRezRun().errorCount;
            continue;
        }
        packable.push_back(std::move(entry));
    }
    return packable;
}

std::string FolderNameFor(const FolderEntry& entry) {
    // Folder names follow the same case rule as file names in PackedNameOfFile.
    return CurrentRezRun().keepCase ? entry.name : ToUpperAscii(entry.name);
}

void ReportNoDirectory(const std::string& name) {
    RezPrint("ERROR! Unable to create directory.  Name = %s\n", name.c_str());
    ++CurrentRezRun().errorCount;
}

}  // namespace

void PackRezDirectory(RezDirectory* directory, const char* folderPath) {
    RezCommandRun& run = CurrentRezRun();
    if (run.verbose)
        RezPrint("\nCreating resource directory %s from %s\n", directory->Name().c_str(),
                 folderPath);
    ++run.directoryCount;
    // The trailing backslash lets folder + entry.name form a full path.
    const std::string folder = WithBackslash(folderPath);
    const auto entries = PackableEntries(folder);
    if (!entries) return;
    uint32_t folderId = kFirstFolderId;
    for (const FolderEntry& entry : *entries) {
        if (entry.isFolder) {
            const std::string name = FolderNameFor(entry);
            // When the subdirectory cannot be added, the folder's files are reported through
            // ReportNoDirectory and skipped.
            RezDirectory* sub = directory->AddSubdirectory(name.c_str());
            if (sub == nullptr) ReportNoDirectory(name);
            else PackRezDirectory(sub, (folder + entry.name + "\\").c_str());
            continue;
        }
        // The counter advances only when ApplyFileNameRule calls the lambda, so files with digit
        // names do not use up IDs.
        const PackedName packed = ApplyFileNameRule(folder, entry, [&] { return folderId++; });
        if (run.verbose)
            RezPrint("Adding: Type = %-4s Name = %-12s Size = %-8i ID = %-8i\n", packed.typeText,
                     packed.name.c_str(), static_cast<int>(entry.size), static_cast<int>(packed.id));
        // If creation fails, the file is never read; the error is counted and the next entry
        // follows.
        RezResource* resource = directory->CreateResource(packed.id, packed.name.c_str(), packed.code);
        if (resource == nullptr) {
            RezPrint("ERROR! Unable to create resource from file %s  Rez Name = %s ID = %i\n",
                     packed.filePath.c_str(), packed.name.c_str(), static_cast<int>(packed.id));
            ++run.errorCount;
            continue;
        }
        // Packing keeps the resource's own time rather than the file's.
        StoreFile(resource, packed, entry, false);
    }
}

void FreshenRezDirectory(RezDirectory* directory, const char* folderPath) {
    RezCommandRun& run = CurrentRezRun();
    if (run.verbose)
        RezPrint("\nFreshening resource directory %s from %s\n", directory->Name().c_str(),
                 folderPath);
    ++run.directoryCount;
    const std::string folder = WithBackslash(folderPath);
    const auto entries = PackableEntries(folder);
    if (!entries) return;
    for (const FolderEntry& entry : *entries) {
        if (entry.isFolder) {
            const std::string name = FolderNameFor(entry);
            RezDirectory* sub = directory->FindSubdirectory(name.c_str());
            // An existing subdirectory is reused, and a new one is added only when
            // FindSubdirectory finds none.
            if (sub == nullptr) sub = directory->AddSubdirectory(name.c_str());
            if (sub == nullptr) ReportNoDirectory(name);
            else FreshenRezDirectory(sub, (folder + entry.name + "\\").c_str());
            continue;
        }
        const PackedName packed =
            ApplyFileNameRule(folder, entry, [&] { return run.archive->TakeAutomaticId(); });
        // The match uses the packed name and the type code, so "A.DAT" and "A.TXT" are separate
        // resources.
        RezResource* resource = directory->FindResource(packed.name.c_str(), packed.code);
        if (resource != nullptr) {
            // Only a newer file replaces the resource: a file time of 100 against a stored 100 is
            // skipped.
            if (entry.lastWriteTime <= resource->Time()) continue;
            if (run.verbose)
                RezPrint("Update: Type = %-4s Name = %-12s Size = %-8i ID = %-8i\n",
                         packed.typeText, packed.name.c_str(), static_cast<int>(entry.size),
                         static_cast<int>(packed.id));
        } else {
            if (run.verbose)
                RezPrint("Adding: Type = %-4s Name = %-12s Size = %-8i ID = %-8i\n",
                         packed.typeText, packed.name.c_str(), static_cast<int>(entry.size),
                         static_cast<int>(packed.id));
            resource = directory->CreateResource(packed.id, packed.name.c_str(), packed.code);
            if (resource == nullptr) {
                RezPrint("ERROR! Unable to create resource from file %s.  Rez Name = %s ID = %i\n",
                         packed.filePath.c_str(), packed.name.c_str(), static_cast<int>(packed.id));
                ++run.errorCount;
                continue;
            }
        }
        // Stamping with the file's time makes the next freshen skip this file until it changes
        // again.
        StoreFile(resource, packed, entry, true);
    }
}
