// This run's temporary folder on the real file system: an unpredictable name, a folder this run
// made itself, and no link at its top ever followed.
#include "src/helpers/system/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/base/handles_win32.h"
#include "src/core/codes/launcher_notify.h"
#include "src/core/log/launcher_log.h"
#include "src/protocol/launcher_settings.h"
#include "tests/support/folder_links.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/temporary_path.h"

namespace fs = std::filesystem;

namespace {

bool IsLetterName(const std::string& name) {
    if (name.size() != 8) return false;
    for (const char letter : name)
        if (letter < 'a' || letter > 'x') return false;
    return true;
}

// A random source whose n-th call gives only bytes of value n: names "aaaaaaaa", "bbbbbbbb", ...
unsigned char gNextByte = 0;
int ScriptedBytes(unsigned char* bytes, size_t count) {
    std::memset(bytes, gNextByte++, count);
    return 1;
}

int NoBytes(unsigned char*, size_t) { return 0; }

TEST(TempFolder, IsMadeFreshInTheTemporaryPathWithAnUnpredictableName) {
    char temporary[MAX_PATH];
    GetTempPathA(sizeof temporary, temporary);
    ASSERT_EQ(MakeTempFolder(), 1);
    const std::string first = gSettings.tempFolder;
    ASSERT_EQ(MakeTempFolder(), 1);
    const std::string second = gSettings.tempFolder;

    for (const std::string& folder : {first, second}) {
        EXPECT_EQ(folder.substr(0, std::strlen(temporary)), temporary);
        EXPECT_TRUE(IsLetterName(folder.substr(std::strlen(temporary)))) << folder;
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / kRunMarker)) << folder;
    }
    EXPECT_NE(first, second);
    DeleteTempFolder(nullptr);
    fs::remove_all(first);
}

TEST(TempFolder, NamesThatExistAreNeverUsed) {
    ScratchFolder scratch;
    const std::string base = scratch.Path().string() + "\\";
    const fs::path outside = scratch / "elsewhere";
    fs::create_directories(outside);
    WriteFileBytes(outside / "precious.txt", "keep");
    fs::create_directories(scratch / "aaaaaaaa");          // somebody's folder
    WriteFileBytes(scratch / "bbbbbbbb", "a file");        // somebody's file
    const bool linked = MakeFolderLink(base + "cccccccc", outside.string());  // a planted link

    char folder[MAX_PATH];
    gNextByte = 0;
    ASSERT_EQ(MakeFreshFolder(folder, sizeof folder, base.c_str(), ScriptedBytes), 1);
    EXPECT_EQ(std::string(folder), base + (linked ? "dddddddd" : "cccccccc"));
    EXPECT_TRUE(fs::is_directory(folder) && !IsLink(folder));
    EXPECT_EQ(ReadFileBytes(scratch / "bbbbbbbb"), "a file");
    if (linked) RemoveLink(base + "cccccccc");
}

TEST(TempFolder, AnUnusableBaseMakesNoFolderAnywhere) {
    ScratchFolder scratch(ScratchFolder::Enter::Yes);
    const std::string here = scratch.Path().string();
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
        char folder[MAX_PATH] = "stale";
        gNextByte = 0;
        EXPECT_EQ(MakeFreshFolder(folder, sizeof folder, c.base.c_str(), c.random), 0);
        EXPECT_STREQ(folder, "");
        EXPECT_TRUE(fs::is_empty(scratch.Path())) << "nothing made in the current folder";
        EXPECT_FALSE(fs::exists("C:\\aaaaaaaa")) << "nothing made at the drive root";
    }
}

TEST(TempFolder, ATemporaryPathTooLongFailsWithALogLine) {
    ScratchFolder scratch(ScratchFolder::Enter::Yes);
    char saved[MAX_PATH * 2] = {};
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
    EXPECT_EQ(ReadFileBytes(scratch / "launcher.log").rfind("\t[ERROR] Make Temp Dir\r\n", 0), 0u);
}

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
    window.Pump(50);

    EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep");
    EXPECT_EQ(ReadFileBytes(outside / "deeper" / "also.txt"), "keep");
    EXPECT_EQ(window.CountOf(kNotifyProgressAdvance), 0u);
    // Wine cannot remove a host symbolic link from Windows code; Windows removes junctions.
    if (!RunningUnderWine()) {
        EXPECT_FALSE(IsLink(link));
    }
    RemoveLink(link);
}

// What a start finds in the temporary path, and whether it removes it: only the launcher's own run
// folders (its name shape and its marker) whose runs have ended; never what another program made,
// never a run that still runs, never anything through a link.
enum class Found {
    EndedRun,          // a marked run folder of a run that has ended, with downloads in it
    Unmarked,          // a folder with the run folders' name shape but no marker
    MarkedOtherShape,  // a marker in a folder that has another name
    HeldMarker,        // a run folder whose run still runs: its marker is held open
    MarkerIsAFolder,   // something called like the marker that is not a file
    FileInUse,         // an ended run's folder with a file that cannot be deleted yet
    LinkToMarked,      // a link named like a run folder, pointing at a marked folder elsewhere
    PlainFile,         // a file named like a run folder
};

struct FoundCase {
    const char* name;
    Found found;
    bool removed;
};

class EarlierRuns {
public:
    explicit EarlierRuns(const fs::path& base) : base_(base) {}

    // Lays out one case; returns false when this system cannot make it.
    bool Make(const FoundCase& c) {
        const fs::path folder = base_ / c.name;
        switch (c.found) {
            case Found::PlainFile:
                WriteFileBytes(folder, "a file");
                return true;
            case Found::LinkToMarked: {
                const fs::path target = base_ / "elsewhere";
                MakeRun(target);
                return MakeFolderLink(folder.string(), target.string());
            }
            case Found::MarkerIsAFolder:
                fs::create_directories(folder / kRunMarker);
                WriteFileBytes(folder / "keep.txt", "keep");
                return true;
            case Found::Unmarked:
                fs::create_directories(folder);
                WriteFileBytes(folder / "keep.txt", "keep");
                return true;
            default:
                MakeRun(folder);
                if (c.found == Found::HeldMarker) Hold(folder / kRunMarker);
                if (c.found == Found::FileInUse) Hold(folder / "cab_temp.cab");
                return true;
        }
    }

    // Ends every hold, as the end of a process does.
    void Release() { held_.clear(); }

private:
    // A run folder as a cut run leaves it: the marker and its downloads.
    static void MakeRun(const fs::path& folder) {
        fs::create_directories(folder / "game" / "game_file");
        WriteFileBytes(folder / kRunMarker, "");
        WriteFileBytes(folder / "cab_temp.cab", "half a package");
        WriteFileBytes(folder / "game" / "game_file" / "click.wav", "unpacked");
        WriteFileBytes(folder / "keep.txt", "keep");
    }
    // Held open the way a running launcher holds its marker: readable, never deletable.
    void Hold(const fs::path& file) {
        held_.emplace_back(CreateFileA(file.string().c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(held_.back()) << file;
    }

    fs::path base_;
    std::vector<UniqueFile> held_;
};

TEST(EarlierTempFolders, OnlyTheLaunchersOwnFoldersOfEndedRunsAreRemoved) {
    ScratchFolder logFolder(ScratchFolder::Enter::Yes);
    ScratchFolder temporary;
    const FoundCase cases[] = {
        {"abcdefgh", Found::EndedRun, true},
        {"qrstuvwx", Found::EndedRun, true},
        {"bcdefghi", Found::Unmarked, false},
        {"vex-run1", Found::MarkedOtherShape, false},
        {"abcdefgy", Found::MarkedOtherShape, false},   // a letter past x
        {"abcdefghi", Found::MarkedOtherShape, false},  // nine letters
        {"HIJKLMNO", Found::MarkedOtherShape, false},  // capitals
        {"cdefghij", Found::HeldMarker, false},
        {"defghijk", Found::MarkerIsAFolder, false},
        {"efghijkl", Found::FileInUse, false},
        {"fghijklm", Found::LinkToMarked, false},
        {"ghijklmn", Found::PlainFile, false},
    };
    EarlierRuns runs(temporary.Path());
    std::vector<const FoundCase*> made;
    for (const FoundCase& c : cases)
        if (runs.Make(c)) made.push_back(&c);

    OpenLauncherLog();
    const int removed = RemoveEarlierTempFolders((temporary.Path().string() + "\\").c_str());
    CloseLauncherLog();

    std::string expectedLog;
    for (const FoundCase* c : made) {
        SCOPED_TRACE(c->name);
        const fs::path folder = temporary / c->name;
        EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !c->removed);
        if (c->removed) expectedLog += "Delete Earlier Temp Dir " + folder.string() + "\r\n";
        if (c->removed || c->found == Found::PlainFile) continue;
        if (c->found == Found::FileInUse) {
            // An ended run that could not be emptied keeps its marker: the next start tries again.
            EXPECT_TRUE(fs::exists(folder / kRunMarker));
            EXPECT_TRUE(fs::exists(folder / "cab_temp.cab"));
            continue;
        }
        // What stays is whole.
        EXPECT_EQ(ReadFileBytes(folder / "keep.txt"), "keep");
        if (c->found == Found::HeldMarker) {
            EXPECT_TRUE(fs::exists(folder / kRunMarker));
            EXPECT_EQ(ReadFileBytes(folder / "cab_temp.cab"), "half a package");
        }
    }
    const fs::path elsewhere = temporary / "elsewhere";
    EXPECT_EQ(ReadFileBytes(elsewhere / "cab_temp.cab"), "half a package");
    EXPECT_TRUE(fs::exists(elsewhere / kRunMarker));
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(ReadFileBytes(logFolder / "launcher.log"), expectedLog);

    // Once their runs have ended, the held ones go at the next start.
    runs.Release();
    EXPECT_EQ(RemoveEarlierTempFolders((temporary.Path().string() + "\\").c_str()), 2);
    EXPECT_FALSE(fs::exists(temporary / "cdefghij"));
    EXPECT_FALSE(fs::exists(temporary / "efghijkl"));
    if (IsLink((temporary / "fghijklm").string())) RemoveLink((temporary / "fghijklm").string());
}

TEST(EarlierTempFolders, AnUnusableBaseRemovesNothing) {
    ScratchFolder scratch(ScratchFolder::Enter::Yes);
    fs::create_directories(scratch / "abcdefgh");
    WriteFileBytes(scratch / "abcdefgh" / kRunMarker, "");
    for (const char* base : {"", ".\\", "abcdefgh", "C:"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(RemoveEarlierTempFolders(base), 0);
    }
    EXPECT_TRUE(fs::exists(scratch / "abcdefgh" / kRunMarker));
}

// The run's own folder: marked and held for the whole run, so no other start can take it, and
// still removed by the run itself when it closes.
TEST(TempFolder, TheRunHoldsItsMarkUntilItDeletesItsFolder) {
    ScratchFolder temporary;
    const TemporaryPath temporaryPath(temporary.Path());
    ASSERT_EQ(MakeTempFolder(), 1);
    const fs::path folder = gSettings.tempFolder;
    EXPECT_EQ(folder.parent_path(), temporary.Path());
    WriteFileBytes(folder / "launcher.gli", "downloaded");

    EXPECT_FALSE(DeleteFileA((folder / kRunMarker).string().c_str()));
    EXPECT_EQ(RemoveEarlierTempFolders(), 0);
    DeleteTempTree(nullptr, folder.string().c_str());  // as the update's recovery does
    EXPECT_TRUE(fs::exists(folder / kRunMarker)) << "the run goes on in its marked folder";

    NotificationRecorder window;
    EXPECT_EQ(DeleteTempFolder(window.Window()), 1);
    EXPECT_TRUE(fs::is_empty(temporary.Path()));
}

// A file of the run that cannot be deleted at close keeps the run's folder marked: the next
// start removes it once the file is free.
TEST(TempFolder, AFolderThatCannotBeEmptiedAtCloseStaysMarkedForTheNextStart) {
    ScratchFolder temporary;
    const TemporaryPath temporaryPath(temporary.Path());
    ASSERT_EQ(MakeTempFolder(), 1);
    const fs::path folder = gSettings.tempFolder;
    WriteFileBytes(folder / "gvi.dat", "in use");
    UniqueFile held(CreateFileA((folder / "gvi.dat").string().c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    DeleteTempFolder(nullptr);
    EXPECT_TRUE(fs::exists(folder / kRunMarker));
    held.Reset();
    EXPECT_EQ(RemoveEarlierTempFolders(), 1);
    EXPECT_TRUE(fs::is_empty(temporary.Path()));
}

}  // namespace
