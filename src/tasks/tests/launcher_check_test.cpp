// The launcher's check of itself as the window sees it: the posts of CheckLauncher against a real
// download host, with the window's part (the second host after 96) played by the test.
#include "src/tasks/launcher_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "src/helpers/download/http_downloader.h"
#include "src/helpers/system/temp_folder.h"
#include "src/protocol/launcher_settings.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"
#include "tests/support/temporary_path.h"

namespace {

using N = NotificationRecorder::Notification;
constexpr uint32_t kConnecting = 7 << 16;
constexpr uint32_t kDownloading = 9 << 16;
constexpr uint32_t kCheckingVersion = 6 << 16;

std::string Config(int version, const std::string& host = "127.0.0.1", size_t padding = 0) {
    std::string text = "[LAUNCHER]\r\nVERSION=" + std::to_string(version) + "\r\nCDN1=" + host +
                       "\r\nPATH1=vt\r\n";
    // Comment lines make a file large enough to be read in many pieces.
    for (size_t at = 0; at < padding; at += 64) text += "; " + std::string(60, 'x') + "\r\n";
    return text;
}

// The posts with the progress advances summed into one entry (their split depends on the pace).
std::vector<N> Folded(const std::vector<N>& posts) {
    std::vector<N> folded;
    for (const N& n : posts) {
        if (n.code == kNotifyProgressAdvance && !folded.empty() &&
            folded.back().code == kNotifyProgressAdvance)
            folded.back().value += n.value;
        else
            folded.push_back(n);
    }
    return folded;
}

class CheckLauncherTest : public TaskRunTest {
protected:
    void SetUp() override {
        TaskRunTest::SetUp();
        CreateDirectoryA(game_.c_str(), nullptr);
    }

    void Start(const std::string& host, uint32_t softFailure) {
        ASSERT_EQ(StartTask(StartCheckLauncher, game_, temp_, host, softFailure), 1);
    }

    void WriteInstalledConfig(const std::string& text) {
        WriteFileBytes(game_ + "\\launcher.gli", text);
    }

    std::string game_ = Local("game");
    std::string temp_ = Local("temp\\qrstuvwx");
};

TEST_F(CheckLauncherTest, ACurrentLauncherAdoptsThePublishedConfiguration) {
    HttpTestServer server("127.0.0.40");
    ASSERT_TRUE(server.Ready());
    const std::string published = Config(201, "cdn.example");
    server.Publish("vt/launcher.gli", published);
    WriteInstalledConfig(Config(201));

    Start(server.Host(), 1);
    ASSERT_TRUE(window_.WaitForFinal(30000));
    window_.Pump(200);

    EXPECT_EQ(window_.Notifications(), (std::vector<N>{{kNotifyStage, kConnecting, ""},
                                                       {kNotifyStage, kDownloading, ""},
                                                       {kNotifyText, 0, "launcher.gli"},
                                                       {kNotifyStage, kCheckingVersion, ""},
                                                       {kNotifyText, 0, ""},
                                                       {kNotifyLauncherCurrent, 0, ""}}));
    EXPECT_EQ(ReadFileBytes(game_ + "\\launcher.gli"), published);
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>{"GET /vt/launcher.gli HTTP/1.0\tVTHTTP"});
    // A launcher without built-in keys checks no release and says so.
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"CheckLauncher >> Begin Thread",
                                        "Release >> Unkeyed launcher, releases not checked",
                                        "[HTTP] Connect 127.0.0.40", "CheckLauncher >> End Thread"}));
}

// The published configuration replaces the player's by a copy beside it that is moved over it,
// so a cut at any moment leaves one of the two whole. A side copy that a cut run left behind is
// written again and moved; a copy that cannot be made (another program holds launcher.gli)
// leaves the player's file as it was, and says so in the log.
TEST_F(CheckLauncherTest, TheConfigurationIsReplacedWholeOrNotAtAll) {
    struct Case {
        const char* address;
        const char* what;
        bool held;  // launcher.gli open elsewhere, without sharing its deletion or writing
        bool replaced;
    };
    const Case cases[] = {
        {"127.0.0.49", "a side copy left by a cut run", false, true},
        {"127.0.0.58", "held by another program", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        const std::string published = Config(201, "cdn.example");
        server.Publish("vt/launcher.gli", published);
        const std::string installed = Config(201);
        WriteInstalledConfig(installed);
        WriteFileBytes(game_ + "\\launcher.gli.vexnew", "[LAUNCHER]\r\nVERS");
        window_.Clear();
        CloseLauncherLog();  // a fresh log for each case
        OpenLauncherLog();
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.held) {
            held = CreateFileA((game_ + "\\launcher.gli").c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }

        Start(server.Host(), 1);
        ASSERT_TRUE(window_.WaitForFinal(30000));
        window_.Pump(200);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

        // The run goes on with whichever configuration is in place.
        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyLauncherCurrent, 0, ""}));
        EXPECT_EQ(ReadFileBytes(game_ + "\\launcher.gli"), c.replaced ? published : installed);
        EXPECT_EQ(GetFileAttributesA((game_ + "\\launcher.gli.vexnew").c_str()),
                  INVALID_FILE_ATTRIBUTES);
        const std::vector<std::string> log = LogLines();
        EXPECT_EQ(CountOf(log, "\t[ERROR] CheckLauncher >> Copy launcher.gli"), c.replaced ? 0u : 1u);
    }
}

// Any other version, older or newer, and a game folder without launcher.gli (version 0): the
// package is fetched into the game folder, with progress this time, and the updater's turn comes.
TEST_F(CheckLauncherTest, AnotherVersionFetchesThePackage) {
    struct Case {
        const char* address;
        int installed;  // 0: no launcher.gli in the game folder
        int published;
    };
    const Case cases[] = {
        {"127.0.0.41", 201, 202},
        {"127.0.0.42", 201, 200},
        {"127.0.0.43", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        const std::string package = Pattern(300000);
        server.Publish("vt/launcher.gli", Config(c.published));
        server.Publish("vt/launcher.cab", package);
        DeleteFileA((game_ + "\\launcher.gli").c_str());
        DeleteFileA((game_ + "\\launcher.cab").c_str());
        const std::string installed = c.installed != 0 ? Config(c.installed) : "";
        if (c.installed != 0) WriteInstalledConfig(installed);
        window_.Clear();
        OpenLauncherLog();

        Start(server.Host(), 1);
        ASSERT_TRUE(window_.WaitForFinal(30000));
        window_.Pump(200);

        EXPECT_EQ(Folded(window_.Notifications()),
                  (std::vector<N>{{kNotifyStage, kConnecting, ""},
                                  {kNotifyStage, kDownloading, ""},
                                  {kNotifyText, 0, "launcher.gli"},
                                  {kNotifyStage, kDownloading, ""},
                                  {kNotifyProgressTotal, 300000, ""},
                                  {kNotifyText, 0, "launcher.cab"},
                                  {kNotifyProgressAdvance, 300000, ""},
                                  {kNotifyLauncherDownloaded, 0, ""}}));
        EXPECT_EQ(ReadFileBytes(game_ + "\\launcher.cab"), package);
        EXPECT_EQ(ReadFileBytes(game_ + "\\launcher.gli"), installed);  // left as it was
        EXPECT_EQ(server.Requests().size(), 3u);  // the configuration, the length, the package
        const std::vector<std::string> log = LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "CheckLauncher >> Update Launcher");
    }
}

// The first host fails: 96, and the window tries the second one without the fallback.
TEST_F(CheckLauncherTest, AFailingFirstHostHandsOverToTheSecond) {
    HttpTestServer second("127.0.0.45");
    ASSERT_TRUE(second.Ready());
    second.Publish("vt/launcher.gli", Config(7));
    WriteInstalledConfig(Config(7));

    Start("127.0.0.44", 1);  // nobody listens there
    ASSERT_TRUE(window_.WaitForFinal(30000));
    EXPECT_EQ(window_.Notifications(), (std::vector<N>{{kNotifyStage, kConnecting, ""},
                                                       {kNotifyStage, kDownloading, ""},
                                                       {kNotifyFirstHostFailed, 0, ""}}));
    window_.Clear();
    Start(second.Host(), 0);
    ASSERT_TRUE(window_.WaitForFinal(30000));
    window_.Pump(200);
    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyLauncherCurrent, 0, ""}));
    // Once per run, however many hosts it takes.
    EXPECT_EQ(CountOf(LogLines(), "Release >> Unkeyed launcher, releases not checked"), 1u);
}

// Without the fallback every network failure is an error report, with its stage.
TEST_F(CheckLauncherTest, TheSecondHostFailingIsAnError) {
    struct Case {
        const char* host;
        uint32_t value;  // of the error report; the first run posts 96 instead
    };
    const Case cases[] = {
        {"127.0.0.46", NetworkFailureValue(kDownloadNotFound, kStageDownload)},
        {"ERROR", NetworkFailureValue(kDownloadNotFound, kStageDownload)},
        {"", NetworkFailureValue(kConnectBadArguments, kStageConnect)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        for (uint32_t softFailure : {1u, 0u}) {
            window_.Clear();
            Start(c.host, softFailure);
            ASSERT_TRUE(window_.WaitForFinal(30000));
            window_.Pump(100);
            const N expected = softFailure ? N{kNotifyFirstHostFailed, 0, ""}
                                           : N{kNotifyNetworkFailure, c.value, ""};
            EXPECT_EQ(window_.Notifications().back(), expected);
            EXPECT_EQ(window_.CountOf(kNotifyNetworkFailure) +
                          window_.CountOf(kNotifyFirstHostFailed),
                      1u);
        }
    }
}

// The player presses Cancel while launcher.gli trickles in: Yes stops the run (7 with 6, even
// with the fallback on); No lets the download finish.
TEST_F(CheckLauncherTest, CancelDuringTheConfigurationDownload) {
    struct Case {
        const char* address;
        int answer;
        N final;
    };
    const Case cases[] = {
        {"127.0.0.47", IDYES, {kNotifyStopped, kStoppedState, ""}},
        {"127.0.0.48", IDNO, {kNotifyLauncherCurrent, 0, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        HttpTestServer server(c.address, {{"/vt/launcher.gli", "slow:4000:20"}});
        ASSERT_TRUE(server.Ready());
        const std::string published = Config(9, "127.0.0.1", 120000);
        server.Publish("vt/launcher.gli", published);
        WriteInstalledConfig(Config(9));
        CheckCancelRequested = 0;
        window_.Clear();
        ScriptedAnswers player({c.answer});

        Start(server.Host(), 1);
        ASSERT_TRUE(window_.WaitForCode(kNotifyText, 30000));
        RequestCheckCancel();
        ASSERT_TRUE(window_.WaitForFinal(30000));
        window_.Pump(100);

        EXPECT_EQ(window_.Notifications().back(), c.final);
        EXPECT_EQ(window_.CountOf(kNotifyFirstHostFailed), 0u);
        EXPECT_EQ(player.Asked().size(), 1u);
        EXPECT_EQ(server.Requests().size(), 1u);
        if (c.answer == IDNO) {
            EXPECT_EQ(CheckCancelRequested.load(), 0);
            EXPECT_EQ(ReadFileBytes(game_ + "\\launcher.gli"), published);
        }
    }
}

TEST_F(CheckLauncherTest, DeleteTempFolderRemovesTheDownloads) {
    CreateDirectoryA(Local("temp").c_str(), nullptr);
    const TemporaryPath temporaryPath(Local("temp"));
    ASSERT_EQ(MakeTempFolder(), 1);
    const std::string folder = gSettings.tempFolder;
    WriteFileBytes(folder + "\\gvi.dat", "x");
    WriteFileBytes(folder + "\\launcher.gli", "y");

    EXPECT_EQ(DeleteTempFolder(window_.Window()), 1);
    window_.Pump(100);
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 2u);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Delete Temp Dir"});
}

}  // namespace
