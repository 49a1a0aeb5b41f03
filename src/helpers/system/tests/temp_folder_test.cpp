// This run's temporary folder on the real file system and in the real registry: an unpredictable
// name, a folder this run made itself with a descriptor of its own and holds, no link at its top
// ever followed, and a clean-up of the recorded folders of ended runs only.
#include "src/helpers/system/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/base/handles_win32.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/codes/launcher_notify.h"
#include "src/core/log/launcher_log.h"
#include "src/protocol/launcher_settings.h"
#include "tests/support/folder_links.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/temporary_path.h"
#include "tests/support/test_registry.h"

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
        EXPECT_TRUE(fs::is_directory(folder) && !IsLink(folder)) << folder;
        EXPECT_EQ(test_registry::ReadBytes(names::kRunFoldersKey, folder.c_str()), folder + '\0');
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(DeleteTempFolder(nullptr), 1);
    EXPECT_FALSE(test_registry::Read(names::kRunFoldersKey, second.c_str()).present);
    fs::remove_all(first);
    test_registry::DeleteValue(names::kRunFoldersKey, first.c_str());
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
    UniqueFile held = MakeFreshFolder(folder, sizeof folder, base.c_str(), ScriptedBytes);
    ASSERT_TRUE(held);
    EXPECT_EQ(std::string(folder), base + (linked ? "dddddddd" : "cccccccc"));
    EXPECT_TRUE(fs::is_directory(folder) && !IsLink(folder));
    EXPECT_EQ(ReadFileBytes(scratch / "bbbbbbbb"), "a file");
    EXPECT_TRUE(fs::is_empty(scratch / "aaaaaaaa"));
    EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

    // Held: nobody can delete the folder or move it away while the run lasts, yet the run can
    // put its downloads inside.
    WriteFileBytes(fs::path(folder) / "gvi.dat", "downloaded");
    EXPECT_FALSE(RemoveDirectoryA(folder));
    EXPECT_FALSE(MoveFileA(folder, (scratch / "moved").string().c_str()));
    EXPECT_TRUE(fs::is_directory(folder));
    held.Reset();
    if (linked) RemoveLink(base + "cccccccc");
}

// The run folder's descriptor as the launcher hands it to the system: converted, it says exactly
// owner Administrators, full control inherited down the tree for SYSTEM and Administrators alone,
// nothing inherited from above, and a High label that keeps lower programs from writing.
TEST(TempFolder, TheRunFoldersDescriptorGrantsAdministratorsAndSystemAlone) {
    PSECURITY_DESCRIPTOR converted = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        RunFolderSddl(), SDDL_REVISION_1, &converted, nullptr));
    const UniqueWin32<PSECURITY_DESCRIPTOR, &LocalFree> descriptor(converted);

    PSID owner = nullptr;
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(converted, &owner, &defaulted));
    EXPECT_TRUE(owner != nullptr && IsWellKnownSid(owner, WinBuiltinAdministratorsSid));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(converted, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the temporary path";

    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(converted, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr) << "a null list would grant everyone everything";
    const WELL_KNOWN_SID_TYPE granted[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
    ASSERT_EQ(dacl->AceCount, 2u);
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        SCOPED_TRACE(index);
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, index, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_EQ(ace->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
        EXPECT_TRUE(IsWellKnownSid(&ace->SidStart, granted[index]));
    }

    PACL sacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorSacl(converted, &present, &sacl, &defaulted));
    ASSERT_TRUE(present && sacl != nullptr);
    ASSERT_EQ(sacl->AceCount, 1u);
    SYSTEM_MANDATORY_LABEL_ACE* label = nullptr;
    ASSERT_TRUE(GetAce(sacl, 0, reinterpret_cast<void**>(&label)));
    EXPECT_EQ(label->Header.AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
    EXPECT_EQ(label->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(label->Mask, static_cast<ACCESS_MASK>(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));
    EXPECT_TRUE(IsWellKnownSid(&label->SidStart, WinHighLabelSid));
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
        EXPECT_FALSE(MakeFreshFolder(folder, sizeof folder, c.base.c_str(), c.random));
        EXPECT_STREQ(folder, "");
        EXPECT_TRUE(fs::is_empty(scratch.Path())) << "nothing made in the current folder";
        EXPECT_FALSE(fs::exists("C:\\aaaaaaaa")) << "nothing made at the drive root";
    }
}

// A run folder that cannot be made is the end of the run: a log line, and no folder to work in.
TEST(TempFolder, AFolderThatCannotBeMadeFailsWithALogLine) {
    ScratchFolder scratch(ScratchFolder::Enter::Yes);
    WriteFileBytes(scratch / "a file", "not a folder");
    const struct {
        const char* name;
        std::string temporary;
    } cases[] = {
        {"a temporary path too long", "C:\\" + std::string(300, 't')},
        {"a temporary path that is a file", (scratch / "a file").string()},
        {"a temporary path that does not exist", (scratch / "missing").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryPath temporaryPath(c.temporary);
        OpenLauncherLog();
        std::strcpy(gSettings.tempFolder, "stale");

        const int made = MakeTempFolder();
        CloseLauncherLog();

        EXPECT_EQ(made, 0);
        EXPECT_STREQ(gSettings.tempFolder, "");
        EXPECT_EQ(ReadFileBytes(scratch / "launcher.log").rfind("\t[ERROR] Make Temp Dir\r\n", 0),
                  0u);
        DeleteFileA((scratch / "launcher.log").string().c_str());
    }
    EXPECT_EQ(ReadFileBytes(scratch / "a file"), "not a folder");
}

// A folder that cannot be recorded would never be cleaned up after a cut run: it goes at once,
// and the run goes on without one, as for a folder that cannot be made.
TEST(TempFolder, AFolderThatCannotBeRecordedIsNotUsed) {
    ScratchFolder scratch(ScratchFolder::Enter::Yes);
    const TemporaryPath temporaryPath((scratch / "temp").string());
    fs::create_directories(scratch / "temp");
    OpenLauncherLog();
    // No registry key name may be that long.
    const std::string unwritable = "Software\\Ostrelle\\" + std::string(300, 'k');

    const int made = MakeTempFolder(unwritable.c_str());
    CloseLauncherLog();

    EXPECT_EQ(made, 0);
    EXPECT_STREQ(gSettings.tempFolder, "");
    EXPECT_TRUE(fs::is_empty(scratch / "temp"));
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

// What a start finds at a record of the launcher's, and whether it removes it: only the recorded
// run folders of runs that have ended; never a folder that is not recorded, never a run that
// still runs, never anything through a link or at a path the launcher never makes.
enum class Found {
    EndedRun,     // a recorded run folder of a run that has ended, with downloads in it
    Unrecorded,   // a run-shaped folder with a marker of old, but no record
    HeldRun,      // a recorded run folder whose run still runs: it holds its folder
    FileInUse,    // an ended run's folder with a file that cannot be deleted yet
    Gone,         // a record whose folder no longer exists
    Link,         // a link at a recorded name, pointing at a folder elsewhere
    PlainFile,    // a file at a recorded name
    NotARunPath,  // a record of a path the launcher never makes: another name, or not absolute
};

struct FoundCase {
    const char* name;
    Found found;
    bool removed;      // the folder (or what is there) goes
    bool recordStays;  // the record is kept for the next start
};

constexpr char kTestRecords[] = "Software\\Ostrelle\\VexRunFoldersTest";

class EarlierRuns {
public:
    explicit EarlierRuns(const fs::path& base) : base_(base) {
        test_registry::DeleteKey(kTestRecords);
    }
    ~EarlierRuns() { test_registry::DeleteKey(kTestRecords); }

    // Lays out one case and returns the path recorded for it; empty when this system cannot
    // make it.
    std::string Make(const FoundCase& c) {
        const fs::path folder = base_ / c.name;
        std::string recorded = folder.string();
        switch (c.found) {
            case Found::Unrecorded:
                MakeRun(folder);
                WriteFileBytes(folder / "vexlaunch.run", "");
                return recorded;
            case Found::Gone:
                break;
            case Found::Link:
                fs::create_directories(base_ / "elsewhere");
                WriteFileBytes(base_ / "elsewhere" / "keep.txt", "keep");
                if (!MakeFolderLink(recorded, (base_ / "elsewhere").string())) return std::string();
                break;
            case Found::PlainFile:
                WriteFileBytes(folder, "a file");
                break;
            case Found::NotARunPath:
                MakeRun(folder);
                if (c.name[0] == '.') recorded = std::string(c.name + 2);  // a relative record
                break;
            case Found::HeldRun: {
                char made[MAX_PATH];
                gNextByte = 7;  // "hhhhhhhh", as a running launcher made it
                held_.push_back(MakeFreshFolder(made, sizeof made,
                                                (base_.string() + "\\").c_str(), ScriptedBytes));
                EXPECT_TRUE(held_.back());
                recorded = made;
                WriteFileBytes(fs::path(made) / "keep.txt", "keep");
                break;
            }
            default:
                MakeRun(folder);
                if (c.found == Found::FileInUse) HoldFile(folder / "cab_temp.cab");
                break;
        }
        test_registry::SetText(kTestRecords, recorded.c_str(), recorded);
        return recorded;
    }

    // Ends every hold, as the end of a process does.
    void Release() { held_.clear(); }

private:
    // A run folder as a cut run leaves it: its downloads.
    static void MakeRun(const fs::path& folder) {
        fs::create_directories(folder / "game" / "game_file");
        WriteFileBytes(folder / "cab_temp.cab", "half a package");
        WriteFileBytes(folder / "game" / "game_file" / "click.wav", "unpacked");
        WriteFileBytes(folder / "keep.txt", "keep");
    }
    // Held open the way the cabinet extraction holds a cabinet: readable, never deletable.
    void HoldFile(const fs::path& file) {
        held_.emplace_back(CreateFileA(file.string().c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(held_.back()) << file;
    }

    fs::path base_;
    std::vector<UniqueFile> held_;
};

TEST(EarlierTempFolders, OnlyRecordedFoldersOfEndedRunsAreRemoved) {
    ScratchFolder logFolder(ScratchFolder::Enter::Yes);
    ScratchFolder temporary;
    const FoundCase cases[] = {
        {"abcdefgh", Found::EndedRun, true, false},
        {"qrstuvwx", Found::EndedRun, true, false},
        {"bcdefghi", Found::Unrecorded, false, false},
        {"hhhhhhhh", Found::HeldRun, false, true},
        {"efghijkl", Found::FileInUse, false, true},
        {"cdefghij", Found::Gone, false, false},
        {"fghijklm", Found::Link, false, false},
        {"ghijklmn", Found::PlainFile, false, false},
        {"vex-run1", Found::NotARunPath, false, false},
        {"abcdefgy", Found::NotARunPath, false, false},   // a letter past x
        {"abcdefghi", Found::NotARunPath, false, false},  // nine letters
        {"HIJKLMNO", Found::NotARunPath, false, false},   // capitals
        {".\\ijklmnop", Found::NotARunPath, false, false},  // relative
    };
    EarlierRuns runs(temporary.Path());
    struct Made {
        const FoundCase* c;
        std::string recorded;
    };
    std::vector<Made> made;
    for (const FoundCase& c : cases) {
        std::string recorded = runs.Make(c);
        if (!recorded.empty()) made.push_back({&c, recorded});
    }

    OpenLauncherLog();
    const int removed = RemoveEarlierTempFolders(kTestRecords);
    CloseLauncherLog();

    std::string expectedLog;
    for (const Made& m : made) {
        SCOPED_TRACE(m.c->name);
        const fs::path folder = temporary / m.c->name;
        EXPECT_EQ(test_registry::Read(kTestRecords, m.recorded.c_str()).present,
                  m.c->recordStays);
        if (m.c->found == Found::Gone) continue;
        EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !m.c->removed);
        if (m.c->removed) expectedLog += "Delete Earlier Temp Dir " + folder.string() + "\r\n";
        if (m.c->removed || m.c->found == Found::PlainFile) continue;
        if (m.c->found == Found::FileInUse) {
            // An ended run that could not be emptied stays recorded: the next start tries again.
            EXPECT_TRUE(fs::exists(folder / "cab_temp.cab"));
            continue;
        }
        // What stays is whole.
        EXPECT_EQ(ReadFileBytes(folder / "keep.txt"), "keep");
    }
    EXPECT_EQ(ReadFileBytes(temporary / "elsewhere" / "keep.txt"), "keep");
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(ReadFileBytes(logFolder / "launcher.log"), expectedLog);

    // Once their runs have ended, the held ones go at the next start, with their records.
    runs.Release();
    EXPECT_EQ(RemoveEarlierTempFolders(kTestRecords), 2);
    EXPECT_FALSE(fs::exists(temporary / "hhhhhhhh"));
    EXPECT_FALSE(fs::exists(temporary / "efghijkl"));
    const std::string freed = (temporary / "efghijkl").string();
    EXPECT_FALSE(test_registry::Read(kTestRecords, freed.c_str()).present);
    EXPECT_TRUE(fs::exists(temporary / "bcdefghi" / "vexlaunch.run"));
    const std::string link = (temporary / "fghijklm").string();
    if (IsLink(link)) RemoveLink(link);
}

// The run's own folder: recorded and held for the whole run, so no other start can take it, and
// still removed by the run itself when it closes.
TEST(TempFolder, TheRunHoldsItsFolderUntilItDeletesIt) {
    ScratchFolder temporary;
    const TemporaryPath temporaryPath(temporary.Path());
    ASSERT_EQ(MakeTempFolder(), 1);
    const fs::path folder = gSettings.tempFolder;
    EXPECT_EQ(folder.parent_path(), temporary.Path());
    WriteFileBytes(folder / "launcher.gli", "downloaded");

    RemoveEarlierTempFolders();
    EXPECT_FALSE(RemoveDirectoryA(folder.string().c_str()));
    EXPECT_FALSE(MoveFileA(folder.string().c_str(), (temporary / "moved").string().c_str()));
    DeleteTempTree(nullptr, folder.string().c_str());  // as the update's recovery does
    EXPECT_TRUE(fs::is_directory(folder)) << "the run goes on in its own folder";
    EXPECT_FALSE(fs::exists(folder / "launcher.gli"));
    EXPECT_TRUE(test_registry::Read(names::kRunFoldersKey, gSettings.tempFolder).present);

    NotificationRecorder window;
    EXPECT_EQ(DeleteTempFolder(window.Window()), 1);
    EXPECT_TRUE(fs::is_empty(temporary.Path()));
    EXPECT_FALSE(test_registry::Read(names::kRunFoldersKey, gSettings.tempFolder).present);
}

// A file of the run that cannot be deleted at close keeps the run's folder recorded: the next
// start removes it once the file is free.
TEST(TempFolder, AFolderThatCannotBeEmptiedAtCloseStaysRecordedForTheNextStart) {
    ScratchFolder temporary;
    const TemporaryPath temporaryPath(temporary.Path());
    ASSERT_EQ(MakeTempFolder(), 1);
    const fs::path folder = gSettings.tempFolder;
    WriteFileBytes(folder / "gvi.dat", "in use");
    UniqueFile held(CreateFileA((folder / "gvi.dat").string().c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    EXPECT_EQ(DeleteTempFolder(nullptr), 0);
    EXPECT_TRUE(fs::exists(folder / "gvi.dat"));
    EXPECT_TRUE(test_registry::Read(names::kRunFoldersKey, folder.string().c_str()).present);
    held.Reset();
    EXPECT_GE(RemoveEarlierTempFolders(), 1);
    EXPECT_TRUE(fs::is_empty(temporary.Path()));
    EXPECT_FALSE(test_registry::Read(names::kRunFoldersKey, folder.string().c_str()).present);
}

}  // namespace
