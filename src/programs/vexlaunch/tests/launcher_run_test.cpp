// The launcher as players run it: a game folder with the launcher, a download host on loopback,
// and a stand-in game program that records how it was started.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/temporary_path.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kPatience = 30000;
constexpr char kHost[] = "127.0.0.152";

std::string LauncherConfig() {
    return std::string("[LAUNCHER]\r\nVERSION=201\r\nCDN_GAME_NAME=\"vt\"\r\nCDN1=\"") + kHost +
           "\"\r\nPATH1=\"vt\"\r\nLOBBY_SERVER_DOMAIN=\"lobby.test\"\r\n";
}

// The game's version information, the same installed and published: the game is current.
std::string VersionInfo() {
    return "[GAME_VERSION]\r\nCOUNT=1\r\nCURR=1050\r\n"
           "[GAME_INFO]\r\nCOUNT=2\r\nEXECUTABLE=stub_game.exe\r\nFORCESETTING=3\r\n"
           "[FILES]\r\nCOUNT=1\r\n1=.\\bin\\engine.dll.cab|9|256\r\n"
           "[REZ_Sound]\r\nCOUNT=2\r\n0=x\r\n1=.\\game\\Sound\\click.wav.cab|17|8\r\n";
}

TEST(LauncherRunTest, ACurrentGameStartsAfterTheReadyPictureWithItsCommandLine) {
    ScratchFolder game;
    ScratchFolder temporary;
    const std::string launcher = (game / "vexlaunch.exe").string();
    // The host serves an unsigned release, which only a launcher without built-in keys takes.
    ASSERT_TRUE(CopyFileA(BuildPath("vexlaunch-unkeyed.exe").c_str(), launcher.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(BuildPath("stub_game.exe").c_str(),
                          (game / "stub_game.exe").string().c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(BuildPath("lcmsg.gli").c_str(), (game / "lcmsg.gli").string().c_str(),
                          FALSE));
    WriteFileBytes(game / "launcher.gli", LauncherConfig());
    WriteFileBytes(game / "gvi.dat", VersionInfo());
    fs::create_directories(game / "bin");
    fs::create_directories(game / "game");
    WriteFileBytes(game / "bin" / "engine.dll", "dll");
    WriteFileBytes(game / "game" / "Sound.rez", "rez");

    HttpTestServer host(kHost);
    ASSERT_TRUE(host.Ready());
    host.Publish("vt/launcher.gli", LauncherConfig());
    host.Publish("vt/vt_patch/gvi.dat", VersionInfo());

    const TemporaryPath temporaryPath(temporary.Path());
    const auto started = std::chrono::steady_clock::now();
    ChildProcess process(launcher, "ticket", game.Path().string());
    ASSERT_TRUE(process.Started());
    // The run's temporary folder exists while the launcher waits in the ready state.
    bool sawTemporaryFolder = false;
    long exitCode = -1;
    for (DWORD waited = 0; waited < kPatience && exitCode == -1; waited += 50) {
        sawTemporaryFolder |= !fs::is_empty(temporary.Path());
        exitCode = process.WaitForExit(50);
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(sawTemporaryFolder);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_GE(ended - started, std::chrono::milliseconds(2000));  // the ready picture's time

    const fs::path recorded = game / "command_line.txt";
    for (int i = 0; i < 100 && !fs::exists(recorded); ++i) Sleep(100);
    const std::string folder = game.Path().string();
    EXPECT_EQ(ReadFileBytes(recorded), "\"" + folder +
                                           "\\stub_game.exe\" +Service \"Ostrelle_JPN\" "
                                           "+ServerDomain \"lobby.test\" +ServerPort 13000");

    // Both documents came through the temporary folder, which the game start removed.
    const std::vector<std::string> requests = host.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /vt/launcher.gli HTTP/1.0\tVTHTTP"),
              1);
    EXPECT_EQ(std::count(requests.begin(), requests.end(),
                         "GET /vt/vt_patch/gvi.dat HTTP/1.0\tVTHTTP"),
              2);
    EXPECT_TRUE(fs::is_empty(temporary.Path()));
}

}  // namespace
