// The full installation as the window sees it: the posts of one run against a real download
// host, with real cabinets (make_test_cabinets.py), the player's answers from a script and the
// free-space figure from the test.
#include "src/tasks/install_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "src/helpers/system/disk_space.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"

namespace fs = std::filesystem;

namespace {

using N = NotificationRecorder::Notification;
constexpr char kRemote[] = "vt/vantorel_full/full.cab";
constexpr char kTarget[] = "/vt/vantorel_full/full.cab";
constexpr uint64_t kMiB = 1048576;

// The earlier installation's record: a plain file and two archives (big.rez only in some cases).
constexpr char kOldDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1\n[FILES]\nCOUNT=1\n1=.\\old.dll.cab|1|1\n"
    "[REZ_old]\nCOUNT=1\n0=x\n[REZ_big]\nCOUNT=1\n0=x\n";
// What the clearing of that installation frees: gvi.dat, old.dll and old.rez.
constexpr uint64_t kOldGameBytes = sizeof kOldDocument - 1 + 3 + 3;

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

    // A launcher folder with an earlier installation: the launcher and its catalogue and
    // configuration beside the game's record and two game files, one of them read-only.
    void MakeLauncherFolder() {
        SetFileAttributesA((game_ + "\\old.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(game_);
        fs::create_directories(fs::path(game_) / "game");
        WriteFileBytes(fs::path(game_) / "vexlaunch.exe", "launcher");
        WriteFileBytes(fs::path(game_) / "lcmsg.gli", "catalogue");
        WriteFileBytes(fs::path(game_) / "launcher.gli", "[LAUNCHER]\r\n");
        WriteFileBytes(fs::path(game_) / "gvi.dat", kOldDocument);
        WriteFileBytes(fs::path(game_) / "old.dll", "old");
        WriteFileBytes(fs::path(game_) / "game" / "old.rez", "old");
        SetFileAttributesA((game_ + "\\old.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    }

    void Run(const std::string& host) {
        window_.Clear();
        ASSERT_NE(StartTask(StartInstallGame, game_, temp_, host), 0);
        AwaitFinal(60000);
    }

    // The advances of 1 posted between the end of the download and the decompression stage:
    // one per file the clearing deleted.
    size_t ClearingPosts() const {
        const std::vector<N>& posts = window_.Notifications();
        const auto decompressing =
            std::find(posts.begin(), posts.end(), N{kNotifyStage, 10 << 16, ""});
        size_t count = 0;
        for (auto at = decompressing; at != posts.begin() && *(at - 1) == N{2, 1, ""}; --at)
            ++count;
        return count;
    }
    // What the earlier installation left: nothing of it goes before the package is here.
    void ExpectTheOldInstallation() const {
        const fs::path game(game_);
        EXPECT_EQ(ReadFileBytes(game / "vexlaunch.exe"), "launcher");
        EXPECT_EQ(ReadFileBytes(game / "lcmsg.gli"), "catalogue");
        EXPECT_EQ(ReadFileBytes(game / "launcher.gli"), "[LAUNCHER]\r\n");
        EXPECT_EQ(ReadFileBytes(game / "gvi.dat"), kOldDocument);
        EXPECT_EQ(ReadFileBytes(game / "old.dll"), "old");
        EXPECT_EQ(ReadFileBytes(game / "game" / "old.rez"), "old");
    }
    fs::path Package() const { return fs::path(game_) / "full.cab.part"; }
    fs::path PackageRecord() const { return fs::path(game_) / "full.cab.part.info"; }
    size_t FullCabRequests(const HttpTestServer& server) const {
        size_t count = 0;
        for (const std::string& request : server.Requests())
            if (request.rfind(std::string("GET ") + kTarget + " ", 0) == 0) ++count;
        return count;
    }
    bool PackageDownloaded() const { return fs::exists(Package()); }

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
    // The folder is cleared once the package is here: one advance per deleted file of the old
    // game's record (gvi.dat, old.dll, old.rez; the launcher's files stay).
    EXPECT_EQ(window_.Notifications(), (std::vector<N>{{kNotifyStage, 7 << 16, ""},
                                                       {kNotifyStage, 8 << 16, ""},
                                                       {kNotifyByteTotalHigh, 0, ""},
                                                       {kNotifyProgressTotal, size, ""},
                                                       {kNotifyStage, 9 << 16, ""},
                                                       {kNotifyText, 0, "full.cab"},
                                                       {kNotifyProgressAdvance, size, ""},
                                                       {kNotifyProgressAdvance, 1, ""},
                                                       {kNotifyProgressAdvance, 1, ""},
                                                       {kNotifyProgressAdvance, 1, ""},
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
    EXPECT_EQ(ClearingPosts(), 3u);
    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    EXPECT_TRUE(player.Asked().empty());

    const fs::path game(game_);
    EXPECT_FALSE(fs::exists(game / "old.dll"));
    EXPECT_FALSE(fs::exists(game / "game" / "old.rez"));
    EXPECT_EQ(ReadFileBytes(game / "launcher.gli"), "[LAUNCHER]\r\n") << "the launcher's own";
    EXPECT_EQ(ReadFileBytes(game / "lcmsg.gli"), "catalogue");
    EXPECT_EQ(ReadFileBytes(game / "vexlaunch.exe"), "launcher");
    EXPECT_EQ(fs::file_size(game / "gvi.dat"), 300u);
    EXPECT_EQ(fs::file_size(game / "Vantorel.exe"), 5000u);
    EXPECT_EQ(fs::file_size(game / "game" / "base.rez"), 70000u);
    EXPECT_EQ(fs::file_size(game / "game" / "Sound" / "theme.wav"), 9000u);
    EXPECT_FALSE(fs::exists(Package())) << "an installed package is removed";
    EXPECT_FALSE(fs::exists(PackageRecord()));
    EXPECT_FALSE(fs::exists(fs::path(temp_) / "cab_temp.cab"));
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
         {{kNotifyByteTotalHigh, 0, ""},
          {kNotifyProgressTotal, bodyLength, ""},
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
        std::vector<N> posts = window_.Notifications();
        // The failed attempts' file names are not part of the decision.
        std::erase_if(posts, [](const N& post) { return post.code == kNotifyText; });
        EXPECT_EQ(posts, expected);
        EXPECT_EQ(FullCabRequests(server), c.requests);
        EXPECT_TRUE(player.Asked().empty());
        ExpectTheOldInstallation();
    }
}

// Three times the package in whole megabytes must be free, counting what the clearing will free
// (the old game is still on the drive when this is decided); a shorter disk asks the player,
// whose No stops the run before anything is downloaded or removed. When the figure cannot be
// had, the installation goes on without asking.
TEST_F(InstallGameTest, AShortDiskAsksBeforeTheDownload) {
    struct Case {
        const char* label;
        uint64_t packageLength;
        uint64_t free;
        bool measured;
        bool asked;
        uint64_t oldGame = 0;  // a large file of the earlier installation
        uint64_t players = 0;  // a large file of the player's, which the clearing keeps
    };
    const Case cases[] = {
        {"700 MB, 2,099 MB free", 700 * kMiB, 2099 * kMiB, true, true},
        {"700 MB, 2,100 MB free", 700 * kMiB, 2100 * kMiB, true, false},
        // The old game's three files count as freed: one byte short all the same.
        {"700 MB, almost 2,100 MB free", 700 * kMiB, 2100 * kMiB - kOldGameBytes - 1, true, true},
        {"700 MB, 2,100 MB free with the old game", 700 * kMiB, 2100 * kMiB - kOldGameBytes, true,
         false},
        {"700 MB, 2,099 MB free, 1 MB of old game", 700 * kMiB, 2099 * kMiB, true, false, kMiB},
        {"700 MB, 2,098 MB free, 1 MB of old game", 700 * kMiB, 2098 * kMiB, true, true, kMiB},
        {"700 MB, 2,099 MB free, 1 MB of the player's", 700 * kMiB, 2099 * kMiB, true, true, 0,
         kMiB},
        {"1,048,575 bytes, nothing free", kMiB - 1, 0, true, false},
        {"700 MB, free space unknown", 700 * kMiB, 0, false, false},
    };
    // The announced length is real, the bytes behind it are not: each transfer is cut short.
    HttpTestServer server("127.0.0.123", {{kTarget, "cut:1000"}});
    ASSERT_TRUE(server.Ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakeLauncherFolder();
        if (c.oldGame > 0) {
            WriteFileBytes(fs::path(game_) / "game" / "big.rez", "");
            fs::resize_file(fs::path(game_) / "game" / "big.rez", c.oldGame);
        }
        if (c.players > 0) {
            WriteFileBytes(fs::path(game_) / "game" / "big.rep", "");
            fs::resize_file(fs::path(game_) / "game" / "big.rep", c.players);
        }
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
        ExpectTheOldInstallation();
        if (c.asked) {
            EXPECT_EQ(final, (N{kNotifyStopped, 6, ""}));
            EXPECT_EQ(FullCabRequests(server) - requestsBefore, 1u) << "nothing downloaded";
            EXPECT_EQ(window_.CountOf(kNotifyStage), 2u);
            EXPECT_FALSE(PackageDownloaded());
            const MessageCatalog& catalog = MessageCatalog::Instance();
            const std::wstring text = std::wstring(catalog.WideText(30)) + L"\r\n\r\n" +
                                      catalog.WideText(31) + L" 2100MB " + catalog.WideText(32) +
                                      L"\r\n\r\n" + catalog.WideText(33);
            EXPECT_EQ(asked[0].text, text.substr(0, 259));
            EXPECT_EQ(asked[0].caption, L"vantorel");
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
        bool counted;  // the package reads as a cabinet: the folder is cleared and kept so
    };
    const Case cases[] = {
        // Its file table comes first: it reads as a cabinet, and fails part-way.
        {"truncated", many.substr(0, many.size() / 2), true},
        {"not a cabinet", "<html>maintenance</html>", false},
        {"entry named ..\\evil.txt", Cabinet("hostile_climb.cab"), true},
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
        // A package that is no cabinet would never fill a cleared folder: the folder stays as
        // it was. Either way the package goes, so that the next run fetches it anew instead of
        // failing on the same bytes at every start.
        if (!c.counted) ExpectTheOldInstallation();
        EXPECT_FALSE(fs::exists(Package()));
        EXPECT_FALSE(fs::exists(PackageRecord()));
        EXPECT_FALSE(fs::exists(fs::path(game_) / "gvi.dat.vexnew"));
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
    EXPECT_EQ(asked[0].caption, L"Message");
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

// A run that ends before the package is here (the player's No at the disk question, a network
// that fails, the player's stop during the download) leaves the game folder as it was: the
// launcher, its configuration and catalogue and the old game. Before, the folder was cleared
// first, and a launcher without launcher.gli could never start again.
TEST_F(InstallGameTest, NothingOfTheGameFolderGoesBeforeThePackageIsHere) {
    struct Case {
        const char* label;
        const char* behaviour;
        uint64_t free;
        std::vector<int> answers;
        bool cancel;  // the player presses Cancel once the download runs
        N final;
    };
    const Case cases[] = {
        {"No at the disk question", "", 0, {IDNO}, false, {kNotifyStopped, 6, ""}},
        {"the network fails", "cut:5000", 100000 * kMiB, {}, false,
         {kNotifyNetworkFailure, (6 << 16) + 4, ""}},
        {"stopped during the download", "slow:2048:20", 100000 * kMiB, {IDYES}, true,
         {kNotifyStopped, 6, ""}},
    };
    int address = 127;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakeLauncherFolder();
        InstallCancelRequested = 0;
        freeBytes = c.free;
        std::vector<HttpTestServer::Rule> rules;
        if (c.behaviour[0] != '\0') rules.push_back({kTarget, c.behaviour});
        HttpTestServer server("127.0.0." + std::to_string(address++), rules);
        ASSERT_TRUE(server.Ready());
        // Large enough (in whole megabytes) for the question, and for a slow transfer.
        const std::string package = Cabinet("many_mszip.cab") + std::string(3 * kMiB, 'x');
        server.Publish(kRemote, package);
        ScriptedAnswers player(c.answers);
        window_.Clear();
        ASSERT_NE(StartTask(StartInstallGame, game_, temp_, server.Host()), 0);
        if (c.cancel) {
            ASSERT_TRUE(window_.WaitForCode(kNotifyText, 30000));
            RequestInstallCancel();
        }
        AwaitFinal(60000);

        EXPECT_EQ(window_.Notifications().back(), c.final);
        EXPECT_EQ(window_.CountOf(kNotifyStage), 2u + (c.answers.empty() || c.cancel ? 1 : 0));
        ExpectTheOldInstallation();
        InstallCancelRequested = 0;
    }
}

// The clearing deletes what the installed gvi.dat lists, the settings files the launcher resets
// and the side files of cut replacements; it leaves the launcher's own files (names compared
// without regard to case), the package and everything the launcher does not know, and logs
// what it kept.
TEST_F(InstallGameTest, TheClearingDeletesOnlyTheGamesFiles) {
    const fs::path game(game_);
    const std::pair<const char*, bool> files[] = {
        {"VexLaunch.EXE", true},
        {"launcher.gli", true},
        {"LCMSG.gli", true},
        {"launcher.log", true},
        {"razura.vte", true},
        {"old.dll", false},
        {"OLD.DLL.vexnew", false},  // a cut replacement's side file
        {"vexlaunch.exe.vexnew", false},
        {"game\\launcher.gli", false},  // listed: the game's, whatever its name
        {"game\\RazuRa.vte", true},
        {"full.cab", true},
        {"Profiles\\Player.txt", false},
        {"Display.cfg", false},
        {"Profiles\\mine.txt", true},
        {"Screenshots\\shot0001.bmp", true},
        {"Replays\\old.dll", true},
    };
    SetFileAttributesA((game_ + "\\old.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(game);
    for (const auto& [name, kept] : files) {
        fs::create_directories((game / name).parent_path());
        WriteFileBytes(game / name, std::string("mine:") + name);
    }
    WriteFileBytes(game / "gvi.dat",
                   "[GAME_VERSION]\nCOUNT=1\nCURR=1\n[FILES]\nCOUNT=2\n1=.\\old.dll.cab\n"
                   "2=.\\game\\launcher.gli.cab\n");
    HttpTestServer server("127.0.0.130");
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Cabinet("game_mszip.cab"));
    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    EXPECT_EQ(ClearingPosts(), 7u) << "gvi.dat and six of the files";
    for (const auto& [name, kept] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::exists(game / name), kept);
        if (kept) {
            EXPECT_EQ(ReadFileBytes(game / name), std::string("mine:") + name);
        }
    }
    EXPECT_EQ(fs::file_size(game / "gvi.dat"), 300u);
    EXPECT_FALSE(fs::exists(Package())) << "kept through the clearing, removed once installed";
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(CountOf(log, "InstallGame >> Game Files From gvi.dat"), 1u);
    for (const char* kept : {"game\\RazuRa.vte", "full.cab", "Profiles\\mine.txt",
                             "Screenshots\\", "Replays\\"})
        EXPECT_EQ(CountOf(log, std::string("InstallGame >> Kept ") + kept), 1u) << kept;
    EXPECT_EQ(CountOf(log, "InstallGame >> Cleared 7 Files"), 1u);
}

// Without a gvi.dat that loads (and, unkeyed, without a manifest to trust), the game's files are
// the package's: what it brings is cleared, nothing else.
TEST_F(InstallGameTest, WithoutARecordThePackageNamesTheGamesFiles) {
    const fs::path game(game_);
    WriteFileBytes(game / "gvi.dat", "not a document");
    WriteFileBytes(game / "Vantorel.exe", "old program");
    WriteFileBytes(game / "my_notes.txt", "mine");
    HttpTestServer server("127.0.0.132");
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Cabinet("game_mszip.cab"));
    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    EXPECT_EQ(ClearingPosts(), 2u) << "gvi.dat and Vantorel.exe";
    EXPECT_EQ(fs::file_size(game / "Vantorel.exe"), 5000u);
    EXPECT_EQ(ReadFileBytes(game / "old.dll"), "old") << "named by nothing the launcher knows";
    EXPECT_EQ(ReadFileBytes(game / "game" / "old.rez"), "old");
    EXPECT_EQ(ReadFileBytes(game / "my_notes.txt"), "mine");
    EXPECT_EQ(CountOf(LogLines(), "InstallGame >> Game Files From package"), 1u);
}

// The package survives a cut run in the game folder: each attempt, and the next run, continues
// from the bytes already there with a range request, and the bar counts them once.
TEST_F(InstallGameTest, ACutDownloadContinuesWhereItEnded) {
    constexpr size_t kPiece = 4000;
    // The length request and the eleven attempts of the first run are cut after kPiece bytes.
    HttpTestServer server("127.0.0.131", {{kTarget, "cutfirst:12:" + std::to_string(kPiece)}});
    ASSERT_TRUE(server.Ready());
    const std::string package = Cabinet("gvi_first_mszip.cab");
    ASSERT_GT(package.size(), 12 * kPiece);
    server.Publish(kRemote, package);
    Run(server.Host());
    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyNetworkFailure, (6 << 16) + 4, ""}));
    ExpectTheOldInstallation();
    EXPECT_EQ(fs::file_size(Package()), 11 * kPiece) << "each attempt added its piece";
    std::vector<std::string> log = LogLines();
    for (size_t attempt = 1; attempt < 11; ++attempt)
        EXPECT_EQ(CountOf(log, "[HTTP] Resume vt/vantorel_full/full.cab from " +
                                   std::to_string(attempt * kPiece)),
                  1u);

    // The next run asks for the rest and installs.
    DeleteFileA(Local("launcher.log").c_str());
    OpenLauncherLog();
    const size_t before = server.Requests().size();
    Run(server.Host());
    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 2);
    const std::string held = std::to_string(11 * kPiece);
    const std::string resumed = std::string("GET ") + kTarget +
                                " HTTP/1.0\tVTHTTP\tRange: bytes=" + held + "-\tIf-Range: \"";
    EXPECT_EQ(requests.back().rfind(resumed, 0), 0u) << requests.back();
    log = LogLines();
    EXPECT_EQ(CountOf(log, "[HTTP] Resume vt/vantorel_full/full.cab from " + held), 1u);
    // The download's advances: the held bytes first, then the rest; together the package.
    std::vector<uint32_t> advances;
    const std::vector<N>& posts = window_.Notifications();
    auto at = std::find(posts.begin(), posts.end(), N{kNotifyText, 0, "full.cab"});
    for (++at; at != posts.end() && at->code == kNotifyProgressAdvance; ++at)
        advances.push_back(at->value);
    ASSERT_FALSE(advances.empty());
    EXPECT_EQ(advances[0], 11 * kPiece);
    EXPECT_EQ(std::accumulate(advances.begin(), advances.end(), uint64_t{0}),
              package.size() + 3) << "with the clearing's three advances of 1";
    EXPECT_EQ(ReadFileBytes(fs::path(game_) / "data" / "file23.dat").size(), 40000u + 997 * 23);
    EXPECT_EQ(fs::file_size(fs::path(game_) / "gvi.dat"), 300u);
    EXPECT_FALSE(fs::exists(Package()));
    EXPECT_FALSE(fs::exists(PackageRecord()));
}

}  // namespace
