// The settings generation: what a reset records and deletes, against the real registry.
#include "src/window/shell/game_settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "src/core/release/shared_version_info.h"
#include "src/protocol/launcher_settings.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_registry.h"

namespace {

namespace fs = std::filesystem;

// Its last part equals the cdnGameName that SetUp stores, and Recorded reads the ForceSetting
// value that WriteGameSettings leaves under this key.
constexpr char kGameKey[] = "Software\\Ostrelle\\vt-settings-test";

// Returns "(no key)" when the key is absent and "(none)" when only the value is. Otherwise it
// returns the text up to its first terminator, because c_str() stops there.
std::string Recorded() {
    if (!test_registry::KeyExists(kGameKey)) return "(no key)";
    const test_registry::Value value = test_registry::Read(kGameKey, "ForceSetting");
    return value.present ? std::string(value.bytes.c_str()) : "(none)";
}

void Record(const char* text) { test_registry::SetText(kGameKey, "ForceSetting", text); }

// A null forceSetting leaves out FORCESETTING, and GAME_INFO's COUNT then drops from 2 to 1 to
// match the number of keys listed.
std::string GameInfoDocument(const char* forceSetting) {
    std::string text = "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n";
    if (forceSetting == nullptr) return text + "[GAME_INFO]\nCOUNT=1\nEXECUTABLE=Vantorel.exe\n";
    return text + "[GAME_INFO]\nCOUNT=2\nEXECUTABLE=Vantorel.exe\nFORCESETTING=" + forceSetting +
           "\n";
}

class GameSettingsTest : public ::testing::Test {
protected:
    // Points both folders at fresh scratch folders, removes the key and any loaded version
    // information, and re-creates the two files a reset deletes. ResetsOncePerNewerGeneration
    // calls it again for each case so that no case sees another's state.
    void SetUp() override {
        std::snprintf(gSettings.moduleFolder, sizeof gSettings.moduleFolder, "%s",
                      game_.Path().string().c_str());
        std::snprintf(gSettings.tempFolder, sizeof gSettings.tempFolder, "%s",
                      temp_.Path().string().c_str());
        std::snprintf(gSettings.cdnGameName, sizeof gSettings.cdnGameName, "vt-settings-test");
        test_registry::DeleteKey(kGameKey);
        LatestVersionInfo().Clear();
        fs::create_directories(game_ / "Profiles");
        WriteFileBytes(game_ / "Profiles" / "Player.txt", "player");
        WriteFileBytes(game_ / "Display.cfg", "display");
    }
    void TearDown() override {
        test_registry::DeleteKey(kGameKey);
        LatestVersionInfo().Clear();
    }

    bool FilesStayed() {
        return fs::exists(game_ / "Profiles" / "Player.txt") && fs::exists(game_ / "Display.cfg");
    }
    bool FilesDeleted() {
        return !fs::exists(game_ / "Profiles" / "Player.txt") && !fs::exists(game_ / "Display.cfg");
    }

    ScratchFolder game_;
    ScratchFolder temp_;
};

TEST_F(GameSettingsTest, ResetsOncePerNewerGeneration) {
    // The longest text the game's registry value holds: 259 characters and the terminator.
    const std::string longest = std::string(258, '0') + "5";
    // recordedAfter is the registry text expected after the call. The "12abc" and "-3" case shows
    // that the published text is stored verbatim rather than as a reformatted number.
    struct Case {
        const char* name;
        const char* recorded;      // nullptr: nothing recorded yet
        const char* forceSetting;  // nullptr: GAME_INFO without FORCESETTING
        const char* recordedAfter;
        bool reset;
    } cases[] = {
        {"first run, no generation published", nullptr, nullptr, "0", true},
        {"same generation", "5", "5", "5", false},
        {"newer generation", "5", "6", "6", true},
        {"older generation", "7", "6", "7", false},
        {"compared as 64-bit numbers", "9999999999", "10000000000", "10000000000", true},
        {"published text recorded unchanged", "-3", "12abc", "12abc", true},
        {"the longest recorded text is read", longest.c_str(), "5", longest.c_str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.recorded != nullptr) Record(c.recorded);
        const std::string document = GameInfoDocument(c.forceSetting);
        // LoadBytes returns 1 once the document is parsed. The loaded information is what
        // WriteGameSettings uses instead of gvi.dat.
        ASSERT_EQ(LatestVersionInfo().LoadBytes(document.data(), document.size()), 1);

        WriteGameSettings();

        EXPECT_EQ(Recorded(), c.recordedAfter);
        // Both helpers are checked because a reset that deleted only one of the two files would
        // fail both expectations.
        EXPECT_EQ(FilesDeleted(), c.reset);
        EXPECT_EQ(FilesStayed(), !c.reset);
    }
}

// Nothing is loaded, so WriteGameSettings reads gvi.dat from the temporary folder. FORCESETTING 2
// against an empty key resets the files and records "2".
TEST_F(GameSettingsTest, LoadsTheDownloadedDocumentWhenNoTaskDid) {
    WriteFileBytes(temp_ / "gvi.dat", GameInfoDocument("2"));
    WriteGameSettings();
    EXPECT_EQ(Recorded(), "2");
    EXPECT_TRUE(FilesDeleted());
}

// The game (or a program of the player) holds Display.cfg open without delete sharing: the reset
// is not recorded, so the next run, when the file is free, resets it.
TEST_F(GameSettingsTest, AFileThatCannotBeDeletedLeavesTheResetForTheNextRun) {
    Record("5");
    const std::string document = GameInfoDocument("6");
    ASSERT_EQ(LatestVersionInfo().LoadBytes(document.data(), document.size()), 1);
    // The file is opened with only FILE_SHARE_READ and without FILE_SHARE_DELETE, so deleting it
    // fails while this handle is open.
    HANDLE held = CreateFileA((game_ / "Display.cfg").string().c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    WriteGameSettings();
    EXPECT_EQ(Recorded(), "5");
    EXPECT_TRUE(fs::exists(game_ / "Display.cfg"));

    CloseHandle(held);
    // Once the handle is closed, the same call deletes both files and only then records the newer
    // "6".
    WriteGameSettings();
    EXPECT_EQ(Recorded(), "6");
    EXPECT_TRUE(FilesDeleted());
}

TEST_F(GameSettingsTest, ChangesNothingWithoutGameInfo) {
    // The first call finds no gvi.dat, and the second finds GAME_VERSION without GAME_INFO.
    // Neither creates the key or touches the files.
    WriteGameSettings();  // no document in the temporary folder
    const std::string document = "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n";
    ASSERT_EQ(LatestVersionInfo().LoadBytes(document.data(), document.size()), 1);
    WriteGameSettings();
    EXPECT_EQ(Recorded(), "(no key)");
    EXPECT_TRUE(FilesStayed());
}

}  // namespace
