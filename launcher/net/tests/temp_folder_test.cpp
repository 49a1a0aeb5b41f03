// This run's temporary folder on the real file system: an unpredictable name, a folder this run
// made itself, and no link at its top ever followed.
#include "launcher/net/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/messages/launcher_log.h"
#include "launcher/protocol/launcher_notify.h"
#include "launcher/protocol/launcher_settings.h"
#include "tests/support/folder_links.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Accepts only names of exactly eight characters, each from 'a' to 'x': "qwerhxab" passes, while
// "qwerhxay" fails at its 'y' and a seven-letter name fails on its size.
bool IsLetterName(const std::string& name) {
    if (name.size() != 8) return false;
    for (const char letter : name)
        if (letter < 'a' || letter > 'x') return false;
    return true;
}

// A random source whose n-th call gives only bytes of value n: names "aaaaaaaa", "bbbbbbbb", ...
unsigned char gNextByte = 0;
// Fills the whole request with the current counter and then advances it, so successive names step
// one byte value at a time; gNextByte must be reset to 0 before each use, and it wraps after 255.
int ScriptedBytes(unsigned char* bytes, size_t count) {
    std::memset(bytes, gNextByte++, count);
    return 1;
}

// A random source whose every call fails, leaving the buffer untouched.
int NoBytes(unsigned char*, size_t) { return 0; }

// Two calls must give two different folders, each a real directory directly under the system
// temporary path; each is removed again.
TEST(TempFolder, IsMadeFreshInTheTemporaryPathWithAnUnpredictableName) {
    char temporary[MAX_PATH];
    // The temporary path ends in a separator, so what follows its length in a made folder is the
    // bare eight-letter name.
    GetTempPathA(sizeof temporary, temporary);
    ASSERT_EQ(MakeTempFolder(), 1);
    const std::string first = gSettings.tempFolder;
    ASSERT_EQ(MakeTempFolder(), 1);
    const std::string second = gSettings.tempFolder;

    for (const std::string& folder : {first, second}) {
        EXPECT_EQ(folder.substr(0, std::strlen(temporary)), temporary);
        EXPECT_TRUE(IsLetterName(folder.substr(std::strlen(temporary)))) << folder;
        EXPECT_TRUE(fs::is_directory(folder));
        fs::remove(folder);
    }
    EXPECT_NE(first, second);
}

// With the script starting at byte 0, the first three names are already taken, by a folder, a file
// and a link, so the fourth, "dddddddd", must be made.
TEST(TempFolder, NamesThatExistAreNeverUsed) {
    ScratchFolder scratch;
    const std::string base = scratch.Path().string() + "\\";
    const fs::path outside = scratch / "elsewhere";
    fs::create_directories(outside);
    WriteFileBytes(outside / "precious.txt", "keep");
    fs::create_directories(scratch / "aaaaaaaa");          // somebody's folder
    WriteFileBytes(scratch / "bbbbbbbb", "a file");        // somebody's file
    // Making the link may fail; then "cccccccc" is free and is the expected result.
    const bool linked = MakeFolderLink(base + "cccccccc", outside.string());  // a planted link

    char folder[MAX_PATH];
    gNextByte = 0;
    ASSERT_EQ(MakeFreshFolder(folder, sizeof folder, base.c_str(), ScriptedBytes), 1);
    EXPECT_EQ(std::string(folder), base + (linked ? "dddddddd" : "cccccccc"));
    EXPECT_TRUE(fs::is_directory(folder) && !IsLink(folder));
    EXPECT_EQ(ReadFileBytes(scratch / "bbbbbbbb"), "a file");
    if (linked) RemoveLink(base + "cccccccc");
}

// Every case must return 0, empty the output and create nothing in the entered scratch folder or
// at the drive root, where a relative or drive-relative base would land.
TEST(TempFolder, AnUnusableBaseMakesNoFolderAnywhere) {
    ScratchFolder scratch(ScratchFolder::Enter::Yes);
    const std::string here = scratch.Path().string();
    // The base is MAX_PATH - 7 characters, so with MAX_PATH 260 a base of 253, eight letters and a
    // terminator need 262 bytes, more than the buffer holds.
    const std::string tooLong = here + "\\" + std::string(MAX_PATH - here.size() - 9, 'x') + "\\";
    const struct {
        const char* name;
        std::string base;
        RandomBytesSource random;
    } cases[] = {
        {"empty, as when the system has no temporary path", "", ScriptedBytes},
        {"relative", "temp\\", ScriptedBytes},
        {"a drive without its root", "C:temp\\", ScriptedBytes},
        {"no final separator", here, ScriptedBytes},
        {"no room for the name", tooLong, ScriptedBytes},
        {"a folder that does not exist", here + "\\missing\\", ScriptedBytes},
        {"no random bytes", here + "\\", NoBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Prefilled so that the check below proves a failure clears the output.
        char folder[MAX_PATH] = "stale";
        gNextByte = 0;
        EXPECT_EQ(MakeFreshFolder(folder, sizeof folder, c.base.c_str(), c.random), 0);
        EXPECT_STREQ(folder, "");
        EXPECT_TRUE(fs::is_empty(scratch.Path())) << "nothing made in the current folder";
        EXPECT_FALSE(fs::exists("C:\\aaaaaaaa")) << "nothing made at the drive root";
    }
}

// TMP is set to a 303-character path, so MakeTempFolder must fail, clear the stale folder and log
// its error.
TEST(TempFolder, ATemporaryPathTooLongFailsWithALogLine) {
    ScratchFolder scratch(ScratchFolder::Enter::Yes);
    char saved[MAX_PATH * 2] = {};
    // had is 0 when TMP was unset; the restore below then deletes the variable with nullptr
    // instead of setting it.
    const DWORD had = GetEnvironmentVariableA("TMP", saved, sizeof saved);
    const std::string tooLong = "C:\\" + std::string(300, 't');
    SetEnvironmentVariableA("TMP", tooLong.c_str());
    OpenLauncherLog();
    std::strcpy(gSettings.tempFolder, "stale");

    const int made = MakeTempFolder();
    CloseLauncherLog();
    SetEnvironmentVariableA("TMP", had != 0 ? saved : nullptr);

    EXPECT_EQ(made, 0);
    EXPECT_STREQ(gSettings.tempFolder, "");
    // A find from position 0 that returns 0 means the log begins with this line.
    EXPECT_EQ(ReadFileBytes(scratch / "launcher.log").rfind("\t[ERROR] Make Temp Dir\r\n", 0), 0u);
}

// Removing a tree given a folder link must leave the target and its subfolder intact and report no
// progress.
TEST(TempFolder, ALinkAtTheTopIsRemovedWithoutTouchingWhatItPointsAt) {
    ScratchFolder scratch;
    const fs::path outside = scratch / "elsewhere";
    fs::create_directories(outside / "deeper");
    WriteFileBytes(outside / "precious.txt", "keep");
    WriteFileBytes(outside / "deeper" / "also.txt", "keep");
    const std::string link = (scratch / "abcdefgh").string();
    if (!MakeFolderLink(link, outside.string()))
        GTEST_SKIP() << "this system cannot make a folder link";

    NotificationRecorder window;
    DeleteTempTree(window.Window(), link.c_str());
    // Lets posted notifications arrive before they are counted.
    window.Pump(50);

    EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep");
    EXPECT_EQ(ReadFileBytes(outside / "deeper" / "also.txt"), "keep");
    EXPECT_EQ(window.CountOf(kNotifyProgressAdvance), 0u);
    // Wine cannot remove a host symbolic link from Windows code; Windows removes junctions.
    if (!RunningUnderWine()) {
        EXPECT_FALSE(IsLink(link));
    }
    // Also cleans up where the link survived.
    RemoveLink(link);
}

}  // namespace
