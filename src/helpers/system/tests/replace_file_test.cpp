// Replacing a file through its side name: the target is the old file or the new one, never a mix,
// and nothing is left beside it.
#include "src/helpers/system/replace_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The side file is the target's full path with ".vexnew" appended; every test checks that none is
// left behind.
std::string Side(const fs::path& target) { return target.string() + ".vexnew"; }

TEST(ReplaceFile, CopiesOverTheTargetAndLeavesNoSideFile) {
    struct Case {
        const char* what;
        bool targetExists;
        bool targetReadOnly;
        bool sourceReadOnly;
        bool staleSideFile;  // a cut run left its half-written copy behind
    };
    // Each case runs in a fresh scratch folder; a stale side file holds a truncated copy, and the
    // result must still be the whole new text.
    const Case cases[] = {
        {"new target", false, false, false, false},
        {"existing target", true, false, false, false},
        {"read-only target", true, true, false, false},
        {"read-only source", true, false, true, false},
        {"side file of a cut run", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const fs::path source = scratch / "source.gli";
        const fs::path target = scratch / "launcher.gli";
        WriteFileBytes(source, "[LAUNCHER]\r\nVERSION=202\r\n");
        if (c.targetExists) WriteFileBytes(target, "[LAUNCHER]\r\nVERSION=201\r\nCDN1=old\r\n");
        if (c.staleSideFile) WriteFileBytes(Side(target), "[LAUN");
        // Read-only attributes are set after every write, so the copy must replace a read-only
        // target and read a read-only source.
        if (c.targetReadOnly) SetFileAttributesA(target.string().c_str(), FILE_ATTRIBUTE_READONLY);
        if (c.sourceReadOnly) SetFileAttributesA(source.string().c_str(), FILE_ATTRIBUTE_READONLY);

        EXPECT_TRUE(CopyFileOver(source.string().c_str(), target.string().c_str()));
        EXPECT_EQ(ReadFileBytes(target), "[LAUNCHER]\r\nVERSION=202\r\n");
        EXPECT_FALSE(fs::exists(Side(target)));
        // Attributes go back to normal before the pass leaves its scratch folder.
        SetFileAttributesA(source.string().c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesA(target.string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(ReplaceFile, AFailedCopyLeavesTheTargetAsItWas) {
    ScratchFolder scratch;
    const fs::path target = scratch / "gvi.dat";
    WriteFileBytes(target, "[GAME_VERSION]\r\nCURR=1\r\n");
    // A missing source fails before anything changes: the target keeps its bytes and no side file
    // is left.
    EXPECT_FALSE(CopyFileOver((scratch / "missing.dat").string().c_str(), target.string().c_str()));
    EXPECT_EQ(ReadFileBytes(target), "[GAME_VERSION]\r\nCURR=1\r\n");
    EXPECT_FALSE(fs::exists(Side(target)));
}

TEST(ReplaceFile, MovesAWrittenFileOverItsTarget) {
    ScratchFolder scratch;
    const fs::path target = scratch / "lcmsg.gli";
    WriteFileBytes(target, "old");
    // The test writes the side file itself; the move replaces the target and leaves no side name
    // behind.
    WriteFileBytes(Side(target), "new catalogue");
    EXPECT_TRUE(MoveWrittenFileOver(Side(target).c_str(), target.string().c_str()));
    EXPECT_EQ(ReadFileBytes(target), "new catalogue");
    EXPECT_FALSE(fs::exists(Side(target)));
}

TEST(ReplaceFile, SideNamesThatWouldPassThePathLimitAreRefused) {
    char side[MAX_PATH];
    // With MAX_PATH at 260, this leaves 1 byte for the terminator, 3 for "C:\\" and 7 for
    // ".vexnew", so 249 'a's give a 259-character side name that exactly fills the buffer.
    const std::string fits = "C:\\" + std::string(MAX_PATH - 1 - 3 - 7, 'a');
    EXPECT_TRUE(SideFileName(fits.c_str(), side, sizeof side));
    EXPECT_EQ(std::string(side), fits + ".vexnew");
    const std::string tooLong = fits + "a";
    // One more letter would need 261 bytes, so the call fails and leaves the buffer as an empty
    // string.
    EXPECT_FALSE(SideFileName(tooLong.c_str(), side, sizeof side));
    EXPECT_STREQ(side, "");
}

}  // namespace
