#include "src/core/release/game_file_names.h"

#include <cstring>

#include "src/core/codes/launcher_names.h"
#include "src/core/release/file_name_rule.h"
#include "src/core/release/name_compare.h"
#include "src/core/release/release_manifest.h"
#include "src/core/release/version_info_document.h"

namespace {

// The folder that holds the game's archives, and their extension: a REZ section names the
// archive "game\<base>.rez", whose members are listed as "game\<base>\...".
constexpr char kArchiveFolder[] = "game\\";
constexpr size_t kArchiveFolderLength = sizeof kArchiveFolder - 1;
constexpr char kArchiveExtension[] = ".rez";

// "\" and "/" both separate; one spelling keeps the sets' names comparable. A "/" byte is never
// the second byte of a double-byte character, so every one of them is a separator.
std::string WithBackslashes(const char* name) {
    std::string text(name);
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// Positions of the separators of `name`, double-byte characters walked whole (their second byte
// may be "\").
template <typename Visit>
void EachSeparator(const std::string& name, const CodePageTable& table, Visit visit) {
    for (size_t at = 0; at < name.size();) {
        const int length = CharacterLength(name.c_str() + at, table);
        if (length == 1 && name[at] == '\\') visit(at);
        at += static_cast<size_t>(length);
    }
}

}  // namespace

size_t GameFileNames::Hash::operator()(const std::string& name) const {
    return static_cast<size_t>(HashIgnoringCase(name.c_str(), *table));
}

bool GameFileNames::Equal::operator()(const std::string& a, const std::string& b) const {
    return EqualsIgnoringCase(a.c_str(), b.c_str(), *table);
}

GameFileNames::GameFileNames(const CodePageTable& table)
    : table_(table), files_(0, Hash{&table_}, Equal{&table_}),
      folders_(0, Hash{&table_}, Equal{&table_}) {}

void GameFileNames::Add(const char* name) {
    if (name == nullptr || !IsSafeRelativeName(name, table_)) return;
    const std::string relative = WithBackslashes(name);
    AddFile(relative);
    // "game\<base>\<member>": the second separator ends the archive's base name.
    if (relative.size() <= kArchiveFolderLength ||
        !StartsWithIgnoringCase(relative.c_str(), kArchiveFolder, table_))
        return;
    size_t baseEnd = std::string::npos;
    EachSeparator(relative, table_, [&](size_t at) {
        if (at > kArchiveFolderLength && baseEnd == std::string::npos) baseEnd = at;
    });
    if (baseEnd != std::string::npos) AddFile(relative.substr(0, baseEnd) + kArchiveExtension);
    // "game\<member>": the archive of the loose members.
    else AddFile(std::string(kArchiveFolder) + names::kLooseArchive + kArchiveExtension);
}

void GameFileNames::AddSideFileOf(const char* name) {
    if (name == nullptr || !IsSafeRelativeName(name, table_)) return;
    const std::string side = WithBackslashes(name) + names::kSideFileSuffix;
    files_.insert(side);
    AddFolders(side);
}

void GameFileNames::AddDocument(const VersionInfoDocument& document) {
    for (int s = 0; s < document.SectionCount(); ++s) {
        const VersionInfoSection& section = *document.SectionAt(s);
        if ((section.Type() & SectionRez) != 0) {
            const std::string archive =
                std::string(kArchiveFolder) + section.BaseName() + kArchiveExtension;
            Add(archive.c_str());
        } else if ((section.Type() & SectionFiles) != 0) {
            // ".\<installed name>.cab": the loader let in only names of that form.
            for (int f = 0; f < section.FileCount(); ++f) {
                const char* listed = section.FileAt(f)->name;
                const std::string installed(listed + 2,
                                            std::strlen(listed) - 2 - kCabinetExtensionLength);
                Add(installed.c_str());
            }
        }
    }
    Add(names::kVersionDocument);
}

void GameFileNames::AddManifest(const ReleaseManifest& manifest) {
    for (const ManifestFile& file : manifest.Installed()) Add(file.name.c_str());
    Add(names::kGameManifest);
}

bool GameFileNames::Contains(const char* relative) const {
    return files_.count(WithBackslashes(relative)) != 0;
}

bool GameFileNames::ContainsFolder(const char* relative) const {
    return folders_.count(WithBackslashes(relative)) != 0;
}

void GameFileNames::AddFile(const std::string& name) {
    // Both the name and the side file a cut replacement of it leaves.
    files_.insert(name);
    files_.insert(name + names::kSideFileSuffix);
    AddFolders(name);
}

void GameFileNames::AddFolders(const std::string& name) {
    EachSeparator(name, table_, [&](size_t at) { folders_.insert(name.substr(0, at)); });
}
