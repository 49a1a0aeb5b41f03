// A keyed launcher built with a lowest acceptable sequence (this program carries the test key and
// the floor 10) against the player's record of the highest one accepted, as the registry holds
// it: a record that is missing or not as the launcher writes it counts for nothing, and the floor
// holds; a record that cannot be written refuses the release before anything of it is used.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/helpers/trust/publisher_keys.h"
#include "src/tasks/launcher_check.h"
#include "src/tasks/version_check.h"
#include "tests/support/http_test_server.h"
#include "tests/support/release_host.h"
#include "tests/support/release_test_fixture.h"

namespace {

using namespace release_test;
using N = NotificationRecorder::Notification;

const N kRefused{kNotifyVersionInfoFaulty, kReleaseRefused, ""};
constexpr uint64_t kFloor = 10;

constexpr char kDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[FILES]\nCOUNT=1\nf=.\\data\\readme.txt.cab|4\n";
constexpr char kReadme[] = "readme v4";

class SequenceFloorTest : public ReleaseTest {
protected:
    void SetUp() override {
        ReleaseTest::SetUp();
        ASSERT_EQ(BuiltInSequenceFloor(), kFloor) << "this program must carry the floor";
    }

    // The installed game of a current player, and the same release on the host with `sequence`.
    void PublishGame(const HttpTestServer& server, uint64_t sequence) {
        ReleaseContent release;
        release.sequence = sequence;
        release.expires = kFarAhead;
        release.downloads = {{"gvi.dat", kDocument}};
        release.installed = {{"data\\readme.txt", kReadme}};
        server.Publish("vt/vantorel_patch/game.manifest", Sign(release));
        server.Publish("vt/vantorel_patch/gvi.dat", kDocument);
        fs::remove_all(game_);
        fs::create_directories(game_ + "\\data");
        WriteFileBytes(game_ + "\\gvi.dat", kDocument);
        WriteFileBytes(game_ + "\\data\\readme.txt", kReadme);
        WriteFileBytes(game_ + "\\game.manifest", Sign(release));
    }

    void RunVersionCheck(const std::string& host) {
        CloseLauncherLog();
        OpenLauncherLog();
        window_.Clear();
        ASSERT_EQ(StartTask(StartCheckVersion, game_, temp_, host), 1);
        AwaitFinal(60000);
    }
};

// How the record stands before the run.
enum class Record { Missing, Text, Dword };

TEST_F(SequenceFloorTest, AMissingOrDamagedRecordLeavesTheFloorInForce) {
    struct Case {
        const char* what;
        Record record;
        std::string stored;  // the text, or the DWORD's number
        uint64_t release;
        bool accepted;
        const char* after;  // the record afterwards, as read back ("" for as before)
        const char* note;   // the log's word on the record, or none
    };
    const std::string forty(40, '9');
    const Case cases[] = {
        // Below the floor: refused whatever the record says or lacks.
        {"missing, below the floor", Record::Missing, "", 9, false, "", "not recorded"},
        {"not a number, below the floor", Record::Text, "abc", 9, false, "", "unusable"},
        {"forty digits, below the floor", Record::Text, forty, 9, false, "", "unusable"},
        {"a DWORD, below the floor", Record::Dword, "50", 9, false, "", "unusable"},
        {"a lower record, below the floor", Record::Text, "3", 9, false, "", nullptr},
        {"a lower record, at the floor", Record::Text, "3", 10, true, "10", nullptr},
        // At or above the floor: accepted and recorded as the launcher writes it.
        {"missing, at the floor", Record::Missing, "", 10, true, "10", "not recorded"},
        {"missing, above the floor", Record::Missing, "", 12, true, "12", "not recorded"},
        {"not a number, above the floor", Record::Text, "abc", 12, true, "12", "unusable"},
        {"forty digits, above the floor", Record::Text, forty, 12, true, "12", "unusable"},
        {"a DWORD, above the floor", Record::Dword, "50", 12, true, "12", "unusable"},
        {"a leading zero, above the floor", Record::Text, "011", 11, true, "11", "unusable"},
        // A record as the launcher writes it still counts above the floor.
        {"the same as recorded", Record::Text, "12", 12, true, "12", nullptr},
        {"above the record", Record::Text, "11", 12, true, "12", nullptr},
        // Below the record, above the floor: a cache's older root, not installed; the
        // installed release is played.
        {"below the record", Record::Text, "13", 12, true, "13", nullptr},
    };
    ReleaseHost server("127.0.0.60");
    ASSERT_TRUE(server.Ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PublishGame(server, c.release);
        test_registry::DeleteKey(kKey);
        if (c.record == Record::Text) test_registry::SetText(kKey, "GameSequence", c.stored);
        if (c.record == Record::Dword) {
            const DWORD number = static_cast<DWORD>(std::stoul(c.stored));
            test_registry::SetRaw(kKey, "GameSequence", REG_DWORD,
                                  std::string(reinterpret_cast<const char*>(&number), 4));
        }
        const test_registry::Value before = test_registry::Read(kKey, "GameSequence");
        const auto folder = Snapshot(game_);

        RunVersionCheck(server.Host());

        const std::vector<std::string> log = LogLines();
        EXPECT_EQ(Snapshot(game_), folder);
        const N final = c.accepted ? N{kNotifyGameCurrent, 0, ""} : kRefused;
        EXPECT_EQ(window_.Notifications().back(), final);
        EXPECT_EQ(LogRefuses(log, "game.manifest"), !c.accepted);
        const test_registry::Value after = test_registry::Read(kKey, "GameSequence");
        if (c.after[0] == '\0') {
            EXPECT_EQ(after.type, before.type);
            EXPECT_EQ(after.bytes, before.bytes);
        } else {
            EXPECT_EQ(after.type, static_cast<DWORD>(REG_SZ));
            EXPECT_EQ(after.bytes, std::string(c.after) + '\0');
        }
        if (c.note != nullptr) {
            const std::string line = std::string("Release >> GameSequence ") + c.note +
                                     ": the built-in lowest sequence 10 holds";
            EXPECT_EQ(CountOf(log, line), 1u) << line;
        }
    }
}

// The launcher's own release: a record that cannot be written (a key below which Windows
// creates none) ends the run before launcher.gli is used or launcher.cab fetched.
TEST_F(SequenceFloorTest, ARecordThatCannotBeWrittenRefusesTheRelease) {
    ReleaseHost server("127.0.0.61");
    ASSERT_TRUE(server.Ready());
    const std::string config = LauncherConfig(202);
    const std::string package = Pattern(300000);
    ReleaseContent release = LauncherRelease(12, 202, config, package);
    release.expires = kFarAhead;
    server.Publish("vt/launcher.manifest", Sign(release));
    server.Publish("vt/launcher.gli", config);
    server.Publish("vt/launcher.cab", package);
    WriteFileBytes(game_ + "\\launcher.gli", LauncherConfig(201));
    const auto folder = Snapshot(game_);
    ASSERT_TRUE(test_registry::CreateVolatileKey(kKey));
    std::snprintf(gSettings.cdnGameName, sizeof gSettings.cdnGameName, "%s\\locked", kGame);

    CloseLauncherLog();
    OpenLauncherLog();
    window_.Clear();
    ASSERT_EQ(StartTask(StartCheckLauncher, game_, temp_, server.Host(), 1u), 1);
    AwaitFinal(60000);

    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(window_.Notifications().back(), kRefused);
    EXPECT_EQ(window_.CountOf(kNotifyFirstHostFailed), 0u) << "a refusal is final";
    EXPECT_EQ(Snapshot(game_), folder);
    EXPECT_EQ(CountOf(log, "\t[ERROR] Release >> Record LauncherSequence 12"), 1u);
    EXPECT_TRUE(LogRefuses(log, "launcher.manifest"));
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.find("launcher.cab"), std::string::npos) << request;
    EXPECT_FALSE(test_registry::KeyExists("Software\\Ostrelle\\vt-release-test\\locked"));
}

}  // namespace
