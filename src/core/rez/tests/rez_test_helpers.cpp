/*
 * Builds and reads rez archives and folders for the tests. RunRez sends a command's messages into
 * its CommandRun through the message sink, then detaches the sink. WriteTree and ReadTree move a
 * Tree to and from real folders. WriteArchive and ArchiveContents go through RezArchive directly,
 * with CollectResources recursing into subdirectories. Word, Header and the entry builders lay out
 * raw little-endian bytes, and WordAt reads them back.
 */
#include "src/core/rez/tests/rez_test_helpers.h"

#include <cstring>

#include "src/core/rez/rez_archive.h"
#include "src/core/rez/rez_commands.h"
#include "src/core/rez/rez_format.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace rez_test {

namespace {

// Message sink: appends each text to the std::string given as context.
void Collect(const char* text, void* context) { *static_cast<std::string*>(context) += text; }

void CollectResources(RezDirectory& directory, const std::string& prefix, Tree& found) {
    for (RezTypeGroup* group = directory.FirstTypeGroup(); group != nullptr;
         group = directory.NextTypeGroup(group)) {
        char type[5];
        RezArchive::TypeCodeToText(group->Code(), type);
        for (RezResource* resource = group->FirstResource(); resource != nullptr;
             resource = group->NextResource(resource)) {
            // Zero-size resources are not loaded and map to an empty string.
            const uint8_t* data = resource->Size() != 0 ? resource->LoadData() : nullptr;
            // e.g. resource "TOWN" of type "DAT" in subdirectory "Maps" gives the key
            // "Maps\TOWN.DAT"; the root's prefix is empty.
            found[prefix + resource->Name() + "." + type] =
                data != nullptr ? std::string(reinterpret_cast<const char*>(data), resource->Size())
                                : std::string();
            resource->UnloadData();
        }
    }
    // Each subdirectory extends the prefix by its name and "\", after the resources of this level.
    for (RezDirectory* sub = directory.FirstSubdirectory(); sub != nullptr;
         sub = directory.NextSubdirectory(sub))
        CollectResources(*sub, prefix + sub->Name() + "\\", found);
}

}  // namespace

std::string NativePath(const fs::path& path) { return path.string(); }

CommandRun RunRez(const char* options, const fs::path& archive, const fs::path* folder,
               int toolCommandsOff, int packUnderFolderName) {
    CommandRun run;
    // The sink is detached after the command, so a later run never writes into this run's
    // destroyed messages.
    SetRezMessageSink(Collect, &run.messages);
    const std::string archivePath = NativePath(archive);
    // Kept in a local so its c_str() stays valid during the call; without a folder nullptr is
    // passed, not "".
    const std::string folderPath = folder != nullptr ? NativePath(*folder) : std::string();
    run.result = RunRezCommand(options, archivePath.c_str(),
                               folder != nullptr ? folderPath.c_str() : nullptr, toolCommandsOff,
                               packUnderFolderName);
    SetRezMessageSink(nullptr, nullptr);
    return run;
}

void WriteTree(const fs::path& root, const Tree& tree) {
    for (const auto& [name, bytes] : tree) {
        const fs::path file = root / fs::path(name);
        fs::create_directories(file.parent_path());
        WriteFileBytes(file, bytes);
    }
}

Tree ReadTree(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), root).generic_string()] = ReadFileBytes(entry.path());
    }
    return tree;
}

void WriteArchive(const std::string& archivePath, const std::vector<ArchiveMember>& members) {
    RezArchive archive;
    // If opening fails nothing is written, and the caller is not told.
    if (!archive.Open(archivePath.c_str(), 0, 1, 0)) return;
    RezDirectory* root = archive.GetRootDirectory();
    for (const ArchiveMember& member : members) {
        RezDirectory* directory = root;
        if (!member.directory.empty()) {
            // An existing subdirectory is reused, so members sharing a directory land together.
            directory = root->FindSubdirectory(member.directory.c_str());
            if (directory == nullptr) directory = root->AddSubdirectory(member.directory.c_str());
        }
        RezResource* resource = directory->CreateResource(
            0, member.name.c_str(), RezArchive::TypeCodeFromText(member.type.c_str()));
        // Resources that cannot be created are skipped.
        if (resource == nullptr) continue;
        uint8_t* data = resource->AllocateData(static_cast<uint32_t>(member.bytes.size()));
        if (!member.bytes.empty()) std::memcpy(data, member.bytes.data(), member.bytes.size());
        resource->SaveData();
        resource->UnloadData();
    }
    archive.Close();
}

Tree ArchiveContents(const std::string& archivePath) {
    RezArchive archive;
    Tree found;
    if (archive.Open(archivePath.c_str(), 1, 0, 0))
        CollectResources(*archive.GetRootDirectory(), "", found);
    return found;
}

std::string Word(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string Header(uint32_t endOfData, uint32_t rootPosition, uint32_t rootSize,
                   uint8_t paddingLength) {
    // 2 + 16 + 4 text bytes, nine words and two bytes make 60 bytes in all.
    std::string header = "?\n";
    header += std::string(16, 'r');
    header += "\n\n7J";
    header += Word(endOfData) + Word(rootPosition) + Word(rootSize);
    header += Word(0) + Word(0) + Word(0) + Word(0) + Word(0) + Word(0);
    header += '\0';
    // Stored XORed with the mask, so a length of 0 is written as the mask itself.
    header += static_cast<char>(paddingLength ^ rez_format::kPaddingLengthMask);
    return header;
}

std::string SubdirectoryEntry(uint32_t position, uint32_t size, const std::string& name) {
    // A leading word of 1 here, 0 in ResourceEntry.
    return Word(1) + Word(position) + Word(size) + Word(0) + name + '\0';
}

std::string ResourceEntry(uint32_t position, uint32_t size, uint32_t type, const std::string& name,
                          uint32_t keyCount) {
    return Word(0) + Word(position) + Word(size) + Word(0) + Word(0) + Word(type) +
           Word(keyCount) + name + '\0' + '\0';
}

uint32_t WordAt(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // Starts at the highest byte: Word(0x01020304) gives 04 03 02 01, read back as 0x01020304.
    // at() throws when fewer than 4 bytes follow offset.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
    return value;
}

}  // namespace rez_test
