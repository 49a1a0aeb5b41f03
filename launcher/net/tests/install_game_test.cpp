// The full installation as the window sees it: the posts of one run against a real download
// host, with real cabinets (make_test_cabinets.py), the player's answers from a script and the
// free-space figure from the test.
#include "launcher/net/install_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/net/disk_space.h"
#include "launcher/net/tests/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"

namespace fs = std::filesystem;

namespace {

using N = NotificationRecorder::Notification;
constexpr char kRemote[] = "vt/vantorel_full/full.cab";
constexpr char kTarget[] = "/vt/vantorel_full/full.cab";
constexpr uint64_t kMiB = 1048576;

std::string Cabinet(const std::string& name) {
    return ReadFileBytes(BuildPath("test_cabinets/" + name));
}

// The free-space figure the task sees.
uint64_t freeBytes = 0;
bool measurable = true;
int TestFreeSpace(const char* /*root*/, uint64_t* bytesFree) {
    *bytesFree = freeBytes;
    return measurable ? 1 : 0;
}

class InstallGameTest : public TaskRunTest {
protected:
    void SetUp() override {
        TaskRunTest::SetUp();
        InstallCancelRequested = 0;
        freeBytes = 100000 * kMiB;
        measurable = true;
        previousMeter_ = SetFreeSpaceMeter(&TestFreeSpace);
        MakeLauncherFolder();
    }
    void TearDown() override {
        SetFreeSpaceMeter(previousMeter_);
        TaskRunTest::TearDown();
    }

    // A launcher folder with an earlier installation: four files, one of them read-only.
    void MakeLauncherFolder() {
        SetFileAttributesA((game_ + "\\old.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(game_);
        fs::create_directories(fs::path(game_) / "game");
        WriteFileBytes(fs::path(game_) / "launcher.gli", "[LAUNCHER]\r\n");
        WriteFileBytes(fs::path(game_) / "gvi.dat", "old");
        WriteFileBytes(fs::path(game_) / "old.dll", "old");
        WriteFileBytes(fs::path(game_) / "game" / "old.rez", "old");
        SetFileAttributesA((game_ + "\\old.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    }

    void Run(const std::string& host) {
        window_.Clear();
        ASSERT_NE(StartTask(StartInstallGame, game_, temp_, host), 0);
        AwaitFinal(60000);
    }

    // The posts from the first status text on: what follows the clearing of the folder.
    std::vector<N> AfterClearing() const {
        const std::vector<N>& posts = window_.Notifications();
        for (size_t i = 0; i < posts.size(); ++i)
            if (posts[i].code == kNotifyStage) return {posts.begin() + i, posts.end()};
        return posts;
    }
    size_t ClearingPosts() const {
        const std::vector<N>& posts = window_.Notifications();
        size_t count = 0;
        while (count < posts.size() && posts[count] == N{kNotifyProgressAdvance, 1, ""}) ++count;
        return count;
    }
    size_t FullCabRequests(const HttpTestServer& server) const {
        size_t count = 0;
        for (const std::string& request : server.Requests())
            if (request.rfind(std::string("GET ") + kTarget + " ", 0) == 0) ++count;
        return count;
    }
    bool PackageDownloaded() const { return fs::exists(fs::path(temp_) / "cab_temp.cab"); }

    std::string game_ = Local("game");
    std::string temp_ = Local("temp\\abcdefgh");
    FreeSpaceMeter previousMeter_ = nullptr;
};

TEST_F(InstallGameTest, AGoodPackageReplacesTheOldInstallation) {
    HttpTestServer server("127.0.0.120");
    ASSERT_TRUE(server.Ready());
    const std::string package = Cabinet("game_mszip.cab");
    server.Publish(kRemote, package);
    ScriptedAnswers player;
    Run(server.Host());

    const auto size = static_cast<uint32_t>(package.size());
    EXPECT_EQ(ClearingPosts(), 4u) << "one advance per deleted file";
    EXPECT_EQ(AfterClearing(), (std::vector<N>{{kNotifyStage, 7 << 16, ""},
                                               {kNotifyStage, 8 << 16, ""},
                                               {kNotifyProgressTotal, size, ""},
                                               {kNotifyStage, 9 << 16, ""},
                                               {kNotifyText, 0, "full.cab"},
                                               {kNotifyProgressAdvance, size, ""},
                                               {kNotifyStage, 10 << 16, ""},
                                               {kNotifyProgressTotal, 4, ""},
                                               {kNotifyText, 0, "gvi.dat"},
                                               {kNotifyProgressAdvance, 1, ""},
                                               {kNotifyText, 0, "Vantorel.exe"},
                                               {kNotifyProgressAdvance, 1, ""},
                                               {kNotifyText, 0, "base.rez"},
                                               {kNotifyProgressAdvance, 1, ""},
                                               {kNotifyText, 0, "theme.wav"},
                                               {kNotifyProgressAdvance, 1, ""},
                                               {kNotifyGameInstalled, 0, ""}}));
    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    EXPECT_TRUE(player.Asked().empty());

    const fs::path game(game_);
    EXPECT_FALSE(fs::exists(game / "old.dll"));
    EXPECT_FALSE(fs::exists(game / "game" / "old.rez"));
    EXPECT_FALSE(fs::exists(game / "launcher.gli")) << "the package brings what the game needs";
    EXPECT_EQ(fs::file_size(game / "gvi.dat"), 300u);
    EXPECT_EQ(fs::file_size(game / "Vantorel.exe"), 5000u);
    EXPECT_EQ(fs::file_size(game / "game" / "base.rez"), 70000u);
    EXPECT_EQ(fs::file_size(game / "game" / "Sound" / "theme.wav"), 9000u);
    EXPECT_EQ(ReadFileBytes(fs::path(temp_) / "cab_temp.cab"), package) << "the package stays";
    // One request for the length, one for the download.
    EXPECT_EQ(FullCabRequests(server), 2u);
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(CountOf(log, "InstallGame >> Begin Thread"), 1u);
    EXPECT_EQ(CountOf(log, "InstallGame >> Download Complete"), 1u);
    EXPECT_EQ(CountOf(log, "InstallGame >> End Thread"), 1u);
}

// Whatever the server answers for full.cab, the run ends with one network failure that names
// the step, and nothing is asked.
TEST_F(InstallGameTest, AMissingPackageIsANetworkFailure) {
    struct Case {
        const char* behaviour;
        std::vector<N> afterConnecting;
        size_t requests;
    };
    const uint32_t bodyLength = 49;  // the server's 404 page
    const Case cases[] = {
        // No length: the request step fails with status 0; nothing is downloaded.
        {"nolength", {{kNotifyNetworkFailure, 3, ""}}, 1},
        // A 404 page has a length, so the download is tried, eleven times.
        {"404",
         {{kNotifyProgressTotal, bodyLength, ""},
          {kNotifyStage, 9 << 16, ""},
          {kNotifyNetworkFailure, (8 << 16) + 4, ""}},
         12},
    };
    int address = 121;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        MakeLauncherFolder();
        HttpTestServer server("127.0.0." + std::to_string(address++),
                              {{kTarget, c.behaviour}});
        ASSERT_TRUE(server.Ready());
        server.Publish(kRemote, Cabinet("game_mszip.cab"));
        ScriptedAnswers player;
        Run(server.Host());

        std::vector<N> expected = {{kNotifyStage, 7 << 16, ""}, {kNotifyStage, 8 << 16, ""}};
        expected.insert(expected.end(), c.afterConnecting.begin(), c.afterConnecting.end());
        std::vector<N> posts = AfterClearing();
        // The failed attempts' file names are not part of the decision.
        std::erase_if(posts, [](const N& post) { return post.code == kNotifyText; });
        EXPECT_EQ(posts, expected);
        EXPECT_EQ(FullCabRequests(server), c.requests);
        EXPECT_TRUE(player.Asked().empty());
        EXPECT_FALSE(fs::exists(fs::path(game_) / "gvi.dat")) << "the folder was cleared first";
    }
}

// Three times the package in whole megabytes must be free; a shorter disk asks the player, whose
// No stops the run before anything is downloaded (the folder is cleared by then). When the
// figure cannot be had, the installation goes on without asking.
TEST_F(InstallGameTest, AShortDiskAsksBeforeTheDownload) {
    struct Case {
        const char* label;
        uint64_t packageLength;
        uint64_t free;
        bool measured;
        bool asked;
    };
    const Case cases[] = {
        {"700 MB, 2,099 MB free", 700 * kMiB, 2099 * kMiB, true, true},
        {"700 MB, 2,100 MB free", 700 * kMiB, 2100 * kMiB, true, false},
        {"700 MB, almost 2,100 MB free", 700 * kMiB, 2100 * kMiB - 1, true, true},
        {"1,048,575 bytes, nothing free", kMiB - 1, 0, true, false},
        {"700 MB, free space unknown", 700 * kMiB, 0, false, false},
    };
    // The announced length is real, the bytes behind it are not: each transfer is cut short.
    HttpTestServer server("127.0.0.123", {{kTarget, "cut:1000"}});
    ASSERT_TRUE(server.Ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakeLauncherFolder();
        server.PublishSparse(kRemote, c.packageLength);
        freeBytes = c.free;
        measurable = c.measured;
        fs::remove_all(temp_);
        const size_t requestsBefore = FullCabRequests(server);
        ScriptedAnswers player({IDNO});
        Run(server.Host());

        const auto asked = player.Asked();
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
        const N final = window_.Notifications().back();
        EXPECT_FALSE(fs::exists(fs::path(game_) / "gvi.dat")) << "cleared before the question";
        if (c.asked) {
            EXPECT_EQ(final, (N{kNotifyStopped, 6, ""}));
            EXPECT_EQ(FullCabRequests(server) - requestsBefore, 1u) << "nothing downloaded";
            EXPECT_EQ(window_.CountOf(kNotifyStage), 2u);
            EXPECT_FALSE(PackageDownloaded());
            const MessageCatalog& catalog = MessageCatalog::Instance();
            const std::string text = std::string(catalog.Text(30)) + "\r\n\r\n" +
                                     catalog.Text(31) + " 2100MB " + catalog.Text(32) +
                                     "\r\n\r\n" + catalog.Text(33);
            EXPECT_EQ(asked[0].text, text.substr(0, 259));
            EXPECT_EQ(asked[0].caption, "vantorel");
            EXPECT_EQ(asked[0].style, UINT{MB_YESNO | MB_ICONERROR});
            EXPECT_EQ(asked[0].owner, window_.Window());
        } else {
            EXPECT_EQ(final, (N{kNotifyNetworkFailure, (6 << 16) + 4, ""})) << "the cut download";
            EXPECT_GT(FullCabRequests(server) - requestsBefore, 1u);
        }
        const std::vector<std::string> log = LogLines();
        EXPECT_EQ(CountOf(log, "\t[ERROR] InstallGame >> Free Space Unknown"),
                  c.measured ? 0u : 1u);
        OpenLauncherLog();
    }
}

// The package is wrong although it arrived whole: the run ends as an extraction failure, and
// nothing of a hostile package lands outside the game folder.
TEST_F(InstallGameTest, APackageThatCannotBeExtractedFails) {
    const std::string many = Cabinet("many_mszip.cab");
    struct Case {
        const char* label;
        std::string package;
    };
    const Case cases[] = {
        {"truncated", many.substr(0, many.size() / 2)},
        {"not a cabinet", "<html>maintenance</html>"},
        {"entry named ..\\evil.txt", Cabinet("hostile_climb.cab")},
    };
    HttpTestServer server("127.0.0.124");
    ASSERT_TRUE(server.Ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakeLauncherFolder();
        server.Publish(kRemote, c.package);
        Run(server.Host());
        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyExtractFailed, 0, ""}));
        EXPECT_EQ(window_.CountOf(kNotifyGameInstalled), 0u);
        EXPECT_FALSE(fs::exists(fs::path(game_).parent_path() / "evil.txt"));
        EXPECT_FALSE(fs::exists(fs::path(game_) / "evil.txt"));
    }
}

TEST_F(InstallGameTest, CancelDuringExtractionStopsWithWhatIsThere) {
    HttpTestServer server("127.0.0.125");
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Cabinet("many_small_mszip.cab"));
    ScriptedAnswers player({IDYES});
    window_.Clear();
    ASSERT_NE(StartInstallGame(window_.Window(), game_.c_str(), temp_.c_str(), "vantorel",
                               server.Host().c_str(), 0, "vt", "", ""),
              0);
    // The player presses Cancel once the decompression stage shows.
    const auto decompressing = [this] {
        const std::vector<N>& posts = window_.Notifications();
        return std::find(posts.begin(), posts.end(), N{kNotifyStage, 10 << 16, ""}) != posts.end();
    };
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (!decompressing()) {
        ASSERT_LT(GetTickCount64(), deadline);
        ASSERT_TRUE(window_.Notifications().empty() ||
                    !IsFinalNotifyCode(window_.Notifications().back().code));
        window_.Pump(1);
    }
    RequestInstallCancel();
    ASSERT_TRUE(window_.WaitForFinal(30000));
    window_.Pump(200);

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyStopped, 6, ""}));
    EXPECT_EQ(InstallCancelRequested.load(), 1) << "the stop stands";
    const auto asked = player.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Message");
    // The extraction stopped at its next file; what it wrote stays.
    size_t extracted = 0;
    std::error_code noFolderYet;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(game_) / "data", noFolderYet))
        if (entry.is_regular_file()) ++extracted;
    EXPECT_LT(extracted, 400u);
    InstallCancelRequested = 0;
}

// A launcher started from a folder that is not a launcher folder must not delete the player's
// files: the package is installed over them.
TEST_F(InstallGameTest, AFolderWithoutLauncherConfigurationIsNotCleared) {
    SetFileAttributesA((game_ + "\\old.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(game_);
    fs::create_directories(fs::path(game_) / "letters");
    WriteFileBytes(fs::path(game_) / "letters" / "mother.txt", "dear");
    WriteFileBytes(fs::path(game_) / "gvi.dat", "mine");
    HttpTestServer server("127.0.0.126");
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Cabinet("game_mszip.cab"));
    Run(server.Host());

    EXPECT_EQ(ClearingPosts(), 0u);
    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    EXPECT_EQ(ReadFileBytes(fs::path(game_) / "letters" / "mother.txt"), "dear");
    EXPECT_EQ(fs::file_size(fs::path(game_) / "gvi.dat"), 300u) << "the package's copy";
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(CountOf(log, "\t[ERROR] InstallGame >> Not A Launcher Folder, Not Cleared"), 1u);
    EXPECT_EQ(CountOf(log, "\t>> " + game_), 1u);
}

}  // namespace
