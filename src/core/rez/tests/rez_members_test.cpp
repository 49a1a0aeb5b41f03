/*
 * Tests WalkRezMembers, which visits each archive member with its path, its reported size and a
 * resource to load it from. Walked gathers those visits into a Tree of path to bytes.
 * WithBackslashes renames an unpacked folder tree to the walk's "\"-separated names, so the two
 * maps compare directly. The first test packs folders, unpacks them again and expects the walk to
 * match the files. The second expects false from a missing archive, from a member named "..", and
 * from a visitor that stops early.
 */
#include "src/core/rez/rez_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "src/core/rez/rez_resource.h"
#include "src/core/rez/tests/rez_test_helpers.h"
#include "tests/support/scratch_folder.h"

namespace {

using rez_test::NativePath;
using rez_test::Tree;

// What the walk gives: "\"-separated path -> the member's bytes, with the size it reported
// checked against them.
Tree Walked(const std::string& archive, bool* ok) {
    Tree seen;
    *ok = WalkRezMembers(archive.c_str(), [&](const std::string& path, uint32_t size,
                                              RezResource& resource) {
        // Empty members are never loaded, so the expectation below demands data only for members
        // with a non-zero size.
        const uint8_t* data = size == 0 ? nullptr : resource.LoadData();
        EXPECT_TRUE(size == 0 || data != nullptr) << path;
        // With a null pointer the length is 0, so the string constructor never reads through it.
        seen[path] = std::string(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
        // Released right after copying, so at most one member's bytes are held at a time.
        resource.UnloadData();
        return true;
    });
    return seen;
}

// The unpacked tree with "/" turned into "\", as the walk names members.
Tree WithBackslashes(const Tree& tree) {
    Tree result;
    for (const auto& [path, bytes] : tree) {
        std::string name = path;
        // e.g. "maps/deep/b.dat" becomes "maps\deep\b.dat".
        std::replace(name.begin(), name.end(), '/', '\\');
        result[name] = bytes;
    }
    return result;
}

struct PackCase {
    const char* what;
    Tree files;
    // Passed to the pack command as packUnderFolderName; non-zero also writes the files below a
    // folder named "top".
    int underFolderName;
};

// The walk must name every member exactly as unpacking the archive writes it: the release
// checks look members up by those names.
TEST(RezMembersTest, NamesEveryMemberAsUnpackingWritesIt) {
    const PackCase cases[] = {
        {"one top directory", {{"maps/a.txt", "alpha"}, {"maps/deep/b.dat", "be"}, {"maps/e.bin", ""}},
         1},
        {"loose files at the top", {{"x.txt", "ex"}, {"y.wav", std::string(70000, 'y')}}, 0},
        {"several folders", {{"p/q/r/s.txt", "deep"}, {"p/t.txt", "t"}}, 1},
    };
    for (const PackCase& c : cases) {
        ScratchFolder scratch;
        const auto source = scratch.Path() / "source";
        rez_test::WriteTree(source / (c.underFolderName ? "top" : ""), c.files);
        const auto folder = c.underFolderName ? source / "top" : source;
        const auto archive = scratch.Path() / "packed.rez";
        // A negative result fails the case; its messages are not checked.
        ASSERT_GE(rez_test::RunRez("C", archive, &folder, 1, c.underFolderName).result, 0) << c.what;
        const auto unpacked = scratch.Path() / "unpacked";
        ASSERT_GE(rez_test::RunRez("X", archive, &unpacked, 1).result, 0) << c.what;

        bool ok = false;
        const Tree walked = Walked(NativePath(archive), &ok);
        EXPECT_TRUE(ok) << c.what;
        // Whole maps are compared, so a missing, extra or differently named member fails the case.
        EXPECT_EQ(walked, WithBackslashes(rez_test::ReadTree(unpacked))) << c.what;
    }
}

TEST(RezMembersTest, RefusesWhatCannotBeWalked) {
    ScratchFolder scratch;
    const std::string missing = NativePath(scratch.Path() / "missing.rez");
    const std::string climbing = NativePath(scratch.Path() / "climbing.rez");
    // Written straight through the archive model, so the name ".." is kept exactly as given.
    rez_test::WriteArchive(climbing, {{"", "..", "TXT", "up"}});
    const std::string fine = NativePath(scratch.Path() / "fine.rez");
    rez_test::WriteArchive(fine, {{"", "a", "TXT", "1"}, {"", "b", "TXT", "2"}});

    bool ok = true;
    EXPECT_TRUE(Walked(missing, &ok).empty());
    EXPECT_FALSE(ok);
    // Only the result is checked, not what was visited before the refusal.
    Walked(climbing, &ok);
    EXPECT_FALSE(ok);

    int visits = 0;
    EXPECT_FALSE(WalkRezMembers(fine.c_str(), [&](const std::string&, uint32_t, RezResource&) {
        ++visits;
        return false;  // the visitor stops the walk
    }));
    // One visit shows the walk stopped at the first false, and it reports false even though the
    // archive itself is fine.
    EXPECT_EQ(visits, 1);
}

}  // namespace
