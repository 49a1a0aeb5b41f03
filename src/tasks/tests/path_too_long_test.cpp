// A folder so long that the paths composed below it do not fit MAX_PATH: each step that names a
// file there fails with its log line instead of using the path cut, which would name another
// file (a shorter name, or the folder's parent).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/core/release/shared_version_info.h"
#include "src/protocol/launcher_settings.h"
#include "src/tasks/install_game.h"
#include "src/tasks/launcher_check.h"
#include "src/tasks/version_check.h"
#include "tests/support/download_test_fixture.h"

namespace {

using N = NotificationRecorder::Notification;
constexpr uint32_t kConnecting = 7 << 16;
// No server listens there: a step that went as far as connecting would fail differently.
constexpr char kNoHost[] = "127.0.0.59";

enum class LongFolder { Game, Temp };

struct TaskCase {
    const char* name;
    int (*start)(HWND, const char*, const char*, const char*, const char*, uint16_t, const char*,
                 const char*, const char*);
    LongFolder folder;
    std::vector<N> posts;
    std::vector<std::string> log;
};

int StartCheckLauncherFirstHost(HWND window, const char* game, const char* temp,
                                const char* name, const char* host, uint16_t port,
                                const char* path, const char* user, const char* password) {
    // The soft first-host failure (96) is for a host that fails, not for a path of its own.
    return StartCheckLauncher(window, game, temp, name, host, port, path, user, password, 1);
}

const uint32_t kNoLocalFile = NetworkFailureValue(3, kStageDownload);

class PathTooLongTest : public DownloadTest {
protected:
    // 255 characters: it fits the record's 260-byte field, but with "\gvi.dat" behind it the
    // path is 263 characters, past MAX_PATH.
    std::string LongFolder() const {
        std::string folder = Local("long");
        folder += '\\';
        folder.append(255 - folder.size(), 'f');
        return folder;
    }
};

TEST_F(PathTooLongTest, EveryTaskStepFailsCleanly) {
    const std::vector<TaskCase> cases = {
        {"version check, installed gvi.dat", &StartCheckVersion, LongFolder::Game,
         {{kNotifyNetworkFailure, kNoLocalFile, ""}},
         {"CheckVersion >> Begin Thread", "\t[ERROR] CheckVersion >> Path Too Long", "\t>> %s\\%s"}},
        {"version check, downloaded gvi.dat", &StartCheckVersion, LongFolder::Temp,
         {{kNotifyNetworkFailure, kNoLocalFile, ""}},
         {"CheckVersion >> Begin Thread", "\t[ERROR] CheckVersion >> Path Too Long", "\t>> %s\\%s"}},
        // This program is unkeyed: the first launcher check of the process says so, once.
        {"launcher check, downloaded launcher.gli", &StartCheckLauncherFirstHost, LongFolder::Temp,
         {{kNotifyStage, kConnecting, ""}, {kNotifyNetworkFailure, kNoLocalFile, ""}},
         {"CheckLauncher >> Begin Thread", "Release >> Unkeyed launcher, releases not checked",
          "\t[ERROR] CheckLauncher >> Path Too Long", "\t>> %s\\%s"}},
        {"launcher check, installed launcher.gli", &StartCheckLauncherFirstHost, LongFolder::Game,
         {{kNotifyStage, kConnecting, ""}, {kNotifyNetworkFailure, kNoLocalFile, ""}},
         {"CheckLauncher >> Begin Thread", "\t[ERROR] CheckLauncher >> Path Too Long",
          "\t>> %s\\%s"}},
        // The package is received in the game folder, where a cut run leaves it for the next.
        {"installation, downloaded package", &StartInstallGame, LongFolder::Game,
         {{kNotifyNetworkFailure, kNoLocalFile, ""}},
         {"InstallGame >> Begin Thread", "\t[ERROR] InstallGame >> Path Too Long",
          "\t>> %s\\%s"}},
    };
    const std::string game = Local("game");
    const std::string temp = Local("temp");
    const std::string tooLong = LongFolder();
    for (const TaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(Local("launcher.log").c_str());
        OpenLauncherLog();
        window_.Clear();
        const bool longGame = c.folder == LongFolder::Game;
        ASSERT_EQ(c.start(window_.Window(), longGame ? tooLong.c_str() : game.c_str(),
                          longGame ? temp.c_str() : tooLong.c_str(), "vantorel", kNoHost, 0, "vt",
                          "", ""),
                  1);
        ASSERT_TRUE(window_.WaitForFinal(30000));
        window_.Pump(100);
        EXPECT_EQ(window_.Notifications(), c.posts);
        EXPECT_EQ(LogLines(), c.log);
    }
}

// The launcher's configuration lies beside it: with a launcher folder that long it is not read.
TEST_F(PathTooLongTest, TheConfigurationIsNotReadFromACutPath) {
    const LauncherSettings saved = gSettings;
    std::snprintf(gSettings.moduleFolder, sizeof gSettings.moduleFolder, "%s",
                  LongFolder().c_str());
    std::snprintf(gSettings.cdn1, sizeof gSettings.cdn1, "%s", "kept");

    EXPECT_EQ(LoadLauncherConfig(), 0);
    EXPECT_STREQ(gSettings.cdn1, "kept");
    gSettings = saved;

    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "\t[ERROR] LoadLauncherConfig >> Path Too Long", "\t>> %s\\%s"}));
}

}  // namespace
