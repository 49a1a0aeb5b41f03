// Patching an archive in place: the same tree as unpacking, changing and packing it again, and
// the old archive whole until the header points at the new one.
#include "src/core/rez/rez_patch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/core/rez/tests/rez_test_helpers.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using rez_test::ArchiveContents;
using rez_test::NativePath;
using rez_test::Tree;

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Change {
    std::string path;   // as unpacked, "/"-separated
    const char* bytes;  // nullptr: removed
};

// An archive packed from `tree`, as the update packs them: below a top directory named after
// the folder, or (`underFolderName` 0) at the top level.
std::string Packed(const fs::path& scratch, const std::string& name, const Tree& tree,
                   int underFolderName) {
    const fs::path source = scratch / "source" / name;
    rez_test::WriteTree(source, tree);
    const std::string archive = NativePath(scratch / (name + ".rez"));
    const fs::path folderPath(NativePath(source) + (underFolderName ? "" : "\\"));
    EXPECT_GE(rez_test::RunRez("C", archive, &folderPath, 1, underFolderName).result, 0);
    return archive;
}

// The changes as the update hands them over: new bytes in files below `staging`.
RezPatchChanges Staged(const fs::path& staging, const std::vector<Change>& changes) {
    RezPatchChanges staged;
    for (const Change& change : changes) {
        std::string member = change.path;
        for (char& c : member)
            if (c == '/') c = '\\';
        if (change.bytes == nullptr) {
            staged.removed.push_back(member);
            continue;
        }
        rez_test::WriteTree(staging, {{change.path, change.bytes}});
        staged.written.push_back({member, NativePath(staging / change.path)});
    }
    return staged;
}

// Today's way, for comparison: unpack, change the files, pack the folder again.
Tree Rebuilt(const fs::path& scratch, const std::string& archive, const std::string& top,
             const std::vector<Change>& changes, int underFolderName) {
    const fs::path unpacked = scratch / "unpacked";
    EXPECT_GE(rez_test::RunRez("X", archive, &unpacked, 1).result, 0);
    for (const Change& change : changes) {
        if (change.bytes == nullptr) fs::remove(unpacked / change.path);
        else rez_test::WriteTree(unpacked, {{change.path, change.bytes}});
    }
    const std::string rebuilt = NativePath(scratch / "rebuilt.rez");
    const fs::path folder(underFolderName ? NativePath(unpacked / top)
                                          : NativePath(unpacked) + "\\");
    EXPECT_GE(rez_test::RunRez("C", rebuilt, &folder, 1, underFolderName).result, 0);
    return ArchiveContents(rebuilt);
}

TEST(RezPatchTest, GivesTheTreeThatUnpackingAndPackingAgainGives) {
    const Tree maps = {{"town.dat", "town v1"},   {"field.dat", "field v1"},
                       {"cave/walls.dat", "walls"}, {"notes.longext", "long"},
                       {"empty.txt", ""}};
    // Changes name members as the unpacked tree does (upper case below the top directory), so
    // that the comparison holds on a file system that tells letter case apart as well.
    const struct {
        const char* what;
        Tree installed;
        int underFolderName;
        std::vector<Change> changes;
        Tree expected;  // when the comparison with a rebuild cannot show it
    } cases[] = {
        {"a member changed", maps, 1, {{"Maps/TOWN.DAT", "town v2, longer than before"}}, {}},
        {"a member added", maps, 1, {{"Maps/castle.dat", "castle"}}, {}},
        {"a member removed", maps, 1, {{"Maps/FIELD.DAT", nullptr}}, {}},
        {"in a subfolder, changed and new", maps, 1,
         {{"Maps/CAVE/WALLS.DAT", "walls v2"}, {"Maps/CAVE/deep/gem.tga", "gem"}}, {}},
        {"in a new subfolder", maps, 1, {{"Maps/tower/roof.dat", "roof"}}, {}},
        {"the whole subfolder emptied", maps, 1, {{"Maps/CAVE/WALLS.DAT", nullptr}}, {}},
        {"names by the packing rules", maps, 1,
         {{"Maps/Other.LongExt", "long"}, {"Maps/readme", "no type"}, {"Maps/x.y.txt", "xy"}}, {}},
        {"to and from nothing", maps, 1,
         {{"Maps/EMPTY.TXT", "now something"}, {"Maps/TOWN.DAT", ""}}, {}},
        {"loose files at the top level", {{"intro.bik", "intro v1"}, {"logo.tga", "logo"}}, 0,
         {{"INTRO.BIK", "intro v2"}, {"credits.txt", "credits"}, {"LOGO.TGA", nullptr}}, {}},
        {"a removal of what is not there", maps, 1, {{"Maps/NOTHING.DAT", nullptr}}, {}},
        // Found without regard to letter case, as on the players' file system.
        {"letter case differs", maps, 1,
         {{"maps/town.dat", "town v3"}, {"MAPS/Field.Dat", nullptr}, {"Maps/cave/Walls.dat", "w"},
          {"Maps/notes.LONGEXT", "long v2"}},
         {{"Maps\\TOWN.DAT", "town v3"}, {"Maps\\CAVE\\WALLS.DAT", "w"},
          {"Maps\\NOTES.LONGEXT.", "long v2"}, {"Maps\\EMPTY.TXT", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const std::string top = c.underFolderName ? "Maps" : "game_file";
        const std::string archive = Packed(scratch.Path(), top, c.installed, c.underFolderName);
        const Tree expected = !c.expected.empty() ? c.expected
                              : Rebuilt(scratch.Path(), archive, top, c.changes, c.underFolderName);
        ASSERT_FALSE(expected.empty());
        const std::string before = Bytes(archive);

        const RezPatchChanges changes = Staged(scratch.Path() / "staging", c.changes);
        EXPECT_EQ(PatchRezArchive(archive.c_str(), changes, nullptr), RezPatchOutcome::Patched);

        EXPECT_EQ(ArchiveContents(archive), expected);
        // Only the header changed of what was there; everything else went after it.
        const std::string after = Bytes(archive);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.substr(60, before.size() - 60), before.substr(60));
    }
}

// Each moment of a patch that a cut or a full disk can stop: before the header, the file is
// the old archive; after a failed header it is in doubt; and a later patch of an archive that
// was cut still works, from whatever was left after its end.
TEST(RezPatchTest, TheOldArchiveStaysWholeUntilTheHeaderIsWritten) {
    struct Fault {
        RezPatchStep step;
        int hits = 0;
    };
    const struct {
        const char* what;
        RezPatchStep failing;
        bool checkRefuses;
        RezPatchOutcome outcome;
    } cases[] = {
        {"cut once the data is on the disk", RezPatchStep::DataOnDisk, false,
         RezPatchOutcome::FailedBeforeHeader},
        {"a written member refused by the check", RezPatchStep::Header, true,
         RezPatchOutcome::FailedBeforeHeader},
        {"the header write fails", RezPatchStep::Header, false, RezPatchOutcome::HeaderFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const Tree installed = {{"town.dat", "town v1"}, {"field.dat", "field v1"}};
        const std::string archive = Packed(scratch.Path(), "Maps", installed, 1);
        const Tree old = ArchiveContents(archive);
        const std::string before = Bytes(archive);
        const std::vector<Change> changed = {{"Maps/town.dat", "town v2"},
                                             {"Maps/castle.dat", "castle"},
                                             {"Maps/field.dat", nullptr}};
        const RezPatchChanges changes = Staged(scratch.Path() / "staging", changed);
        Fault fault{c.failing};
        SetRezPatchFault(
            [](RezPatchStep step, const char*, void* context) {
                auto& fault = *static_cast<Fault*>(context);
                if (step != fault.step) return false;
                ++fault.hits;
                return true;
            },
            &fault);
        std::vector<std::string> checked;
        const RezWrittenMemberCheck check = [&](const std::string& path, const uint8_t* bytes,
                                                uint32_t size) {
            checked.push_back(path + "=" + std::string(reinterpret_cast<const char*>(bytes), size));
            return !c.checkRefuses;
        };

        EXPECT_EQ(PatchRezArchive(archive.c_str(), changes, check), c.outcome);
        SetRezPatchFault(nullptr, nullptr);

        EXPECT_EQ(fault.hits, c.checkRefuses ? 0 : 1);
        const std::string after = Bytes(archive);
        EXPECT_EQ(after.substr(0, before.size()), before);  // header included: untouched
        EXPECT_GT(after.size(), before.size());
        EXPECT_EQ(ArchiveContents(archive), old);
        if (!c.checkRefuses && c.failing == RezPatchStep::Header) {  // read back from the file
            EXPECT_EQ(checked, (std::vector<std::string>{"Maps\\town.dat=town v2",
                                                         "Maps\\castle.dat=castle"}));
        }

        EXPECT_EQ(PatchRezArchive(archive.c_str(), changes, nullptr), RezPatchOutcome::Patched);
        EXPECT_EQ(ArchiveContents(archive),
                  (Tree{{"Maps\\TOWN.DAT", "town v2"}, {"Maps\\CASTLE.DAT", "castle"}}));
    }
}

// Replaced data stays in the file: past the threshold the caller is told to rebuild, before
// anything is written.
TEST(RezPatchTest, DeadSpaceOverTheThresholdAsksForARebuild) {
    ScratchFolder scratch;
    const std::string big(3 << 20, 'b');
    const std::string archive =
        Packed(scratch.Path(), "Maps", {{"big.dat", big}, {"small.dat", "small"}}, 1);
    const RezPatchChanges changes =
        Staged(scratch.Path() / "staging", {{"Maps/big.dat", "replaced by little"}});
    uint64_t dead = 0;
    uint64_t length = 0;
    ASSERT_TRUE(RezDeadSpace(archive.c_str(), dead, length));
    EXPECT_EQ(dead, 0u);

    EXPECT_EQ(PatchRezArchive(archive.c_str(), changes, nullptr), RezPatchOutcome::Patched);
    ASSERT_TRUE(RezDeadSpace(archive.c_str(), dead, length));
    EXPECT_GT(dead, uint64_t{3 << 20});
    EXPECT_EQ(length, fs::file_size(archive));

    const std::string before = Bytes(archive);
    EXPECT_EQ(PatchRezArchive(archive.c_str(), changes, nullptr), RezPatchOutcome::DeadSpace);
    EXPECT_EQ(Bytes(archive), before);
}

// Positions are 32-bit: a patch that would end past 4 GiB - 1 is refused before it writes. The
// archive is made that long with a hole after its listings, which no listing refers to.
TEST(RezPatchTest, APatchPastFourGibibytesIsRefusedUnwritten) {
    ScratchFolder scratch;
    const std::string archive = Packed(scratch.Path(), "Maps", {{"town.dat", "town v1"}}, 1);
    const uint64_t length = 0xFFFFFFFFull - 100;
    fs::resize_file(archive, length);
    const RezPatchChanges changes =
        Staged(scratch.Path() / "staging", {{"Maps/town.dat", std::string(200, 't').c_str()}});

    EXPECT_EQ(PatchRezArchive(archive.c_str(), changes, nullptr), RezPatchOutcome::TooLarge);
    EXPECT_EQ(fs::file_size(archive), length);
    EXPECT_EQ(ArchiveContents(archive), (Tree{{"Maps\\TOWN.DAT", "town v1"}}));
}

TEST(RezPatchTest, WhatCannotBeOpenedIsNotPatched) {
    ScratchFolder scratch;
    rez_test::WriteTree(scratch.Path(), {{"not.rez", "this is no archive at all, just text"},
                                         {"folder/a.txt", "a"}});
    const RezPatchChanges changes = Staged(scratch.Path() / "staging", {{"Maps/a.dat", "a"}});
    for (const fs::path& path : {scratch.Path() / "missing.rez", scratch.Path() / "not.rez",
                                 scratch.Path() / "folder"}) {
        SCOPED_TRACE(path.string());
        const std::string before = fs::is_regular_file(path) ? Bytes(path) : "";
        EXPECT_EQ(PatchRezArchive(NativePath(path).c_str(), changes, nullptr),
                  RezPatchOutcome::CannotOpen);
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(Bytes(path), before);
        }
    }
    EXPECT_FALSE(fs::exists(scratch.Path() / "missing.rez"));
}

}  // namespace
