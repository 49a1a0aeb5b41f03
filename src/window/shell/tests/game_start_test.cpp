// A keyed launcher starts the game program only when it is the one the installed release lists:
// game.manifest of the game folder, signed by a built-in key, read anew at the start, with the
// program's size and SHA-256.
#include "src/window/shell/game_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "src/core/log/launcher_log.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/protocol/launcher_settings.h"
#include "tests/support/release_test_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace release_test;

// These bytes are what the signed manifest lists by size and SHA-256. The cases alter one byte or
// drop the first one to break the match.
const std::string kProgram = "MZ the game, version 3";

// Signed writes the manifest as signed, Missing writes none, OtherKey signs with other.pem, and
// Changed alters one byte of the signed text.
enum class Manifest { Signed, Missing, OtherKey, Changed };

class KeyedGameStartTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        // Without the test keys built in, the refusals below could not come from the manifest
        // checks.
        ASSERT_TRUE(LauncherIsKeyed()) << "this program must carry the test publisher keys";
        std::snprintf(gSettings.moduleFolder, sizeof gSettings.moduleFolder, "%s",
                      Local("game").c_str());
        // Holds bin\Game.exe, the second installed entry.
        fs::create_directories(Local("game\\bin"));
    }
};

TEST_F(KeyedGameStartTest, OnlyTheSignedProgramMayStart) {
    struct Case {
        const char* what;
        Manifest manifest;
        std::string bytes;    // of the program on disk
        const char* program;  // path below the game folder
        bool starts;
        // The refusal log line must begin with this name right after "Refused ".
        const char* refused;  // what the log names, or nullptr
    };
    const Case cases[] = {
        {"as signed", Manifest::Signed, kProgram, "Vantorel.exe", true, nullptr},
        {"in a subfolder, / in its name", Manifest::Signed, kProgram, "bin/Game.exe", true,
         nullptr},
        {"one byte changed", Manifest::Signed, OneByteChanged(kProgram, 5), "Vantorel.exe", false,
         "Vantorel.exe"},
        {"truncated", Manifest::Signed, kProgram.substr(1), "Vantorel.exe", false,
         "Vantorel.exe"},
        {"not listed", Manifest::Signed, kProgram, "Other.exe", false, "Other.exe"},
        {"no installed manifest", Manifest::Missing, kProgram, "Vantorel.exe", false,
         "game.manifest"},
        {"manifest signed by another key", Manifest::OtherKey, kProgram, "Vantorel.exe", false,
         "game.manifest"},
        {"manifest changed after signing", Manifest::Changed, kProgram, "Vantorel.exe", false,
         "game.manifest"},
    };
    ReleaseContent release;
    // The manifest lists the subfolder entry with a backslash, while the second case reaches it
    // through "bin/Game.exe".
    release.installed = {{"Vantorel.exe", kProgram}, {"bin\\Game.exe", kProgram}};
    // Signed once and reused for each case, so only the case decides what lands on disk.
    const std::string manifest = Sign(release);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = Local("game");
        // Removed first so that the Missing case finds no manifest left by an earlier case.
        DeleteFileA((game + "\\game.manifest").c_str());
        if (c.manifest == Manifest::Signed) WriteFileBytes(game + "\\game.manifest", manifest);
        if (c.manifest == Manifest::OtherKey)
            WriteFileBytes(game + "\\game.manifest", Sign(release, "other.pem"));
        if (c.manifest == Manifest::Changed)
            WriteFileBytes(game + "\\game.manifest",
                           OneByteChanged(manifest, manifest.find("version ") + 8));
        std::string path = game + "\\" + c.program;
        // make_preferred turns "/" into "\", so the file lands in the bin folder.
        WriteFileBytes(fs::path(path).make_preferred(), c.bytes);
        CloseLauncherLog();
        // Reopening the log limits LogLines to this case's own lines.
        OpenLauncherLog();

        EXPECT_EQ(InstalledProgramMatches(path.c_str()), c.starts);

        const std::vector<std::string> log = LogLines();
        if (c.refused == nullptr) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        // Only the prefix is compared, and the reason that follows ": " is left free.
        const std::string start = std::string("\t[ERROR] Release >> Refused ") + c.refused + ": ";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.compare(0, start.size(), start) == 0;
        })) << start;
    }
}

// A program outside the game folder is never the installed one.
TEST_F(KeyedGameStartTest, AProgramOutsideTheGameFolderIsRefused) {
    ReleaseContent release;
    release.installed = {{"Vantorel.exe", kProgram}};
    WriteFileBytes(Local("game\\game.manifest"), Sign(release));
    WriteFileBytes(Local("Vantorel.exe"), kProgram);
    EXPECT_FALSE(InstalledProgramMatches(Local("Vantorel.exe").c_str()));
    // "gamex" begins with the game folder's path as text but is a different folder, so it must be
    // refused like the file one level up.
    EXPECT_FALSE(InstalledProgramMatches((Local("game") + "x\\Vantorel.exe").c_str()));
}

}  // namespace
