#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Helpers shared by the rez tests: running a command with its messages captured, laying out
// folder trees, and writing archive bytes by hand.
namespace rez_test {

struct CommandRun {
    int result = 0;
    std::string messages;
};

CommandRun RunRez(const char* options, const std::filesystem::path& archive,
               const std::filesystem::path* folder, int toolCommandsOff = 0,
               int packUnderFolderName = 0);

// The path as the launcher passes it: the system's own form.
std::string NativePath(const std::filesystem::path& path);

// Relative path ("/" separated) -> contents.
using Tree = std::map<std::string, std::string>;
void WriteTree(const std::filesystem::path& root, const Tree& tree);
Tree ReadTree(const std::filesystem::path& root);

// One resource written straight through the archive model, its name exactly as given (none of
// the commands' name rules apply): in `directory` below the root ("" for the root itself).
struct ArchiveMember {
    std::string directory;
    std::string name;
    std::string type;
    std::string bytes;
};
void WriteArchive(const std::string& archivePath, const std::vector<ArchiveMember>& members);

// What an archive holds, read through the model: "DIR\NAME.TYPE" (the archive's own bytes,
// "\" between the levels) -> contents. Empty when it cannot be opened.
Tree ArchiveContents(const std::string& archivePath);

// Little-endian pieces of a rez file.
std::string Word(uint32_t value);
std::string Header(uint32_t endOfData, uint32_t rootPosition, uint32_t rootSize,
                   uint8_t paddingLength = 0);
std::string SubdirectoryEntry(uint32_t position, uint32_t size, const std::string& name);
std::string ResourceEntry(uint32_t position, uint32_t size, uint32_t type, const std::string& name,
                          uint32_t keyCount = 0);
uint32_t WordAt(const std::string& bytes, size_t offset);

}  // namespace rez_test
