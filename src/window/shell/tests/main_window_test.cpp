// The launcher window's flow on the real dialog 101 (window_test_harness.h).
#include "src/window/shell/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "src/core/codes/launcher_notify.h"
#include "src/core/codes/resource_ids.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/shared_version_info.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/message_catalog.h"
#include "src/protocol/launcher_settings.h"
#include "src/protocol/posted_text.h"
#include "src/protocol/worker_params.h"
#include "src/window/shell/launcher_flow.h"
#include "src/window/shell/launcher_tasks.h"
#include "src/window/shell/tests/window_test_harness.h"
#include "src/window/skin/skin.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace window_test;

TEST_F(MainWindowTest, SetUpChecksTheLauncherOnTheFirstHostWithTheFallbackAllowed) {
    EXPECT_EQ(gWindow.launcherState, kStateChecking);
    EXPECT_EQ(gWindow.mainWindow, window_);
    EXPECT_EQ(fs::path(gSettings.moduleFolder), ProgramFolder());
    EXPECT_NE(gSettings.tempFolder[0], '\0');
    EXPECT_EQ(first_.first, "download.vantorel.invalid");  // the shipped configuration was read
    ASSERT_EQ(gStarts, (std::vector<TaskStart>{Started("CheckLauncher", first_, 1)}));
    wchar_t caption[64] = {};
    GetDlgItemTextW(window_, IDC_OK_BUTTON, caption, 64);
    EXPECT_EQ(caption, Text(58));

    // The window has its picture's size whatever font the system put in for the template's
    // (Wine has no "굴림" and makes the dialog 401 x 263), and stays centred on the screen.
    RECT frame = {};
    GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.right - frame.left, gSkin.background.Width());
    EXPECT_EQ(frame.bottom - frame.top, gSkin.background.Height());
    RECT screen = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (screen.left + screen.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (screen.top + screen.bottom)), 2);
}

TEST_F(MainWindowTest, EachStateShowsItsBarButtonsAndTexts) {
    struct Case {
        uint32_t state;
        int bar, okShown, okEnabled, cancelShown, cancelEnabled;
        std::wstring line1, line2;
    };
    const Case cases[] = {
        {1, 0, 1, 1, 1, 1, L"Vantorel" + Text(1), Text(5)},
        {2, 1, 0, 0, 1, 1, Text(6), Text(13)},
        {3, 1, 0, 0, 1, 1, L"", L""},
        {4, 1, 0, 0, 1, 1, Text(14), L""},
        {5, 0, 0, 0, 1, 0, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Notify(kNotifyStopped, c.state);  // code 7 sets any state
        EXPECT_EQ(gWindow.launcherState, c.state);
        EXPECT_EQ(gSkin.progressBar.Visible(), c.bar);
        EXPECT_EQ(Shown(Control(IDC_OK_BUTTON)), c.okShown != 0);
        EXPECT_EQ(IsWindowEnabled(Control(IDC_OK_BUTTON)) != 0, c.okEnabled != 0);
        EXPECT_EQ(Shown(Control(IDC_CANCEL_BUTTON)), c.cancelShown != 0);
        EXPECT_EQ(IsWindowEnabled(Control(IDC_CANCEL_BUTTON)) != 0, c.cancelEnabled != 0);
        EXPECT_TRUE(gSkin.statusLine1.Visible() && gSkin.statusLine2.Visible());
        EXPECT_EQ(gSkin.statusLine1.Text(), c.line1);
        EXPECT_EQ(gSkin.statusLine2.Text(), c.line2);
        EXPECT_TRUE(Shown(Control(IDC_MINIMIZE_BUTTON)) && Shown(Control(IDC_CLOSE_BUTTON)));
    }
    EXPECT_NE(Text(6), L"");  // the catalogue was loaded, so the texts above mean something
}

TEST_F(MainWindowTest, CancelAsksTheRunningTaskAndClosesOnlyOutsideOne) {
    struct Case {
        uint32_t state;
        int controlId;
        CancelFlag* raised;
    };
    const Case cases[] = {
        {2, IDCANCEL, &CheckCancelRequested},
        {3, IDC_CANCEL_BUTTON, &InstallCancelRequested},
        {4, IDC_CLOSE_BUTTON, &UpdateCancelRequested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Notify(kNotifyStopped, c.state);
        Command(c.controlId);
        Command(c.controlId);  // a second press while the task asks changes nothing
        EXPECT_EQ(c.raised->load(), 1);
        EXPECT_FALSE(Closed(0));
    }
    Notify(kNotifyStopped, kStateBusy);
    Command(IDCANCEL);
    EXPECT_TRUE(Closed(kPatience));
}

TEST_F(MainWindowTest, OkInstallsOnlyWhenAsked) {
    Command(IDC_OK_BUTTON);
    EXPECT_EQ(gWindow.launcherState, kStateChecking);
    Notify(kNotifyStopped, kStateAskInstall);
    Command(IDC_OK_BUTTON);
    EXPECT_EQ(gWindow.launcherState, kStateInstalling);
    EXPECT_EQ(gStarts.back(), Started(kInstallGame, first_));
}

TEST_F(MainWindowTest, DecisionsStartTheNextTask) {
    struct Case {
        uint32_t code;
        uint32_t state;
        const char* task;
        uint32_t transfers;  // the shipped configuration names none: the default
    };
    const Case cases[] = {
        {kNotifyLauncherCurrent, kStateChecking, kCheckVersion, 0},
        {kNotifyInstallNeeded, kStateInstalling, kInstallGame, 0},
        {kNotifyUpdateNeeded, kStateUpdating, kUpdateGame, kDefaultParallelDownloads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Notify(c.code, 0);
        EXPECT_EQ(gWindow.launcherState, c.state);
        EXPECT_EQ(gStarts.back(), Started(c.task, first_, 0, c.transfers));
    }
}

TEST_F(MainWindowTest, FallbackTriesTheSecondHostOnceThenTheCheckUsesTheFirstAgain) {
    Notify(kNotifyFirstHostFailed, 0);
    Notify(kNotifyLauncherCurrent, 0);
    ASSERT_NE(first_, second_);
    const std::vector<TaskStart> expected = {Started("CheckLauncher", first_, 1),
                                             Started("CheckLauncher", second_),
                                             Started(kCheckVersion, first_)};
    EXPECT_EQ(gStarts, expected);
}

TEST_F(MainWindowTest, StageTextNeedsAnEmptyLowHalf) {
    Notify(kNotifyStage, StageTextValue(7));
    EXPECT_EQ(gSkin.statusLine1.Text(), Text(7));
    Notify(kNotifyStage, StageTextValue(6) + 1);
    EXPECT_EQ(gSkin.statusLine1.Text(), Text(7));
}

TEST_F(MainWindowTest, ProgressFollowsTotalAndAdvances) {
    Notify(kNotifyProgressAdvance, 10);  // no total yet: a full bar
    EXPECT_GE(gSkin.progressBar.FillWidth(), static_cast<int32_t>(gSkin.progressBar.FillSpan()));
    EXPECT_GT(gSkin.progressBar.FillWidth(), 0);
    Notify(kNotifyProgressTotal, 200);
    EXPECT_EQ(gSkin.progressBar.FillWidth(), 0);
    Notify(kNotifyProgressAdvance, 30);
    Notify(kNotifyProgressAdvance, 20);
    EXPECT_FLOAT_EQ(gWindow.progressFraction, 0.25f);
    EXPECT_FLOAT_EQ(gSkin.progressBar.Fraction(), 0.25f);
}

// A download counted in bytes, over 4 GiB: the bar follows the bytes, and once the samples tell a
// speed, line 2 shows it and the time left beside the file's name. The samples' times are the
// test's own (the timer's clock is not).
TEST_F(MainWindowTest, ADownloadShowsItsBytesSpeedAndTimeLeft) {
    constexpr uint64_t kTotal = 5ull << 30;
    constexpr uint32_t kPiece = 1u << 20;  // 2 MiB a second at two pieces a second
    Notify(kNotifyStopped, kStateUpdating);
    Notify(kNotifyByteTotalHigh, static_cast<uint32_t>(kTotal >> 32));
    Notify(kNotifyProgressTotal, static_cast<uint32_t>(kTotal));
    Notify(kNotifyText, reinterpret_cast<uintptr_t>(CopyPostedText("walls.dat")));
    EXPECT_STREQ(gSkin.statusLine2.Text(), L"walls.dat");  // no speed before the first bytes
    for (int tick = 0; tick <= 12; ++tick) {
        Notify(kNotifyProgressAdvance, kPiece);
        SampleDownloadSpeed(window_, tick * 0.5);
    }
    EXPECT_FLOAT_EQ(gWindow.progressFraction, 13.0f * kPiece / kTotal);
    const std::wstring line = gSkin.statusLine2.Text();
    EXPECT_EQ(line.rfind(L"walls.dat  2.0 MB/", 0), 0u) << std::string(line.begin(), line.end());
    EXPECT_NE(line.find(Text(catalogue::kHoursMinutesLeft)[0]), std::wstring::npos);

    Notify(kNotifyProgressTotal, 3);  // extraction: files, no bytes
    Notify(kNotifyText, reinterpret_cast<uintptr_t>(CopyPostedText("")));
    SampleDownloadSpeed(window_, 7.0);
    EXPECT_STREQ(gSkin.statusLine2.Text(), L"");
}

TEST_F(MainWindowTest, TaskTextIsShownOnLineTwoWhileInstallingOrUpdating) {
    Notify(kNotifyText, reinterpret_cast<uintptr_t>(CopyPostedText("vantorel.rez")));
    EXPECT_EQ(gSkin.statusLine2.Text(), Text(13));  // checking: not shown
    for (const uint32_t state : {kStateInstalling, kStateUpdating}) {
        SCOPED_TRACE(state);
        Notify(kNotifyStopped, state);
        ASSERT_STREQ(gSkin.statusLine2.Text(), L"");
        // Posted as a task posts it, and the task rewrites its buffer before the window can
        // have handled the post.
        char buffer[64] = "vantorel.rez";
        PostLauncherText(window_, buffer);
        std::snprintf(buffer, sizeof buffer, "overwritten by the poster");
        for (int i = 0; i < 500 && gSkin.statusLine2.Text()[0] == '\0'; ++i) {
            Sleep(10);
            Notify(0, 0);  // the window's reads and writes so far are seen after this returns
        }
        EXPECT_STREQ(gSkin.statusLine2.Text(), L"vantorel.rez");
    }
}

TEST_F(MainWindowTest, ReadyStateKeepsTheCentreAndEscClosesWithoutTheGame) {
    ASSERT_FALSE(fs::exists(fs::path(gSettings.moduleFolder) / "gvi.dat"));
    RECT before = {};
    GetWindowRect(window_, &before);
    const int32_t oldWidth = gSkin.background.Width();
    const int32_t oldHeight = gSkin.background.Height();
    Notify(kNotifyStopped, kStateReady);  // code 7 with 8 enters it like code 5

    EXPECT_EQ(gWindow.launcherState, kStateReady);
    HBITMAP ready = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_READY_BACKGROUND));
    BITMAP size = {};
    GetObjectA(ready, sizeof size, &size);
    DeleteObject(ready);
    ASSERT_EQ(gSkin.background.Width(), size.bmWidth);
    ASSERT_EQ(gSkin.background.Height(), size.bmHeight);
    RECT after = {};
    GetWindowRect(window_, &after);
    EXPECT_EQ(after.left, before.left + (oldWidth - size.bmWidth) / 2);
    EXPECT_EQ(after.top, before.top + (oldHeight - size.bmHeight) / 2);
    EXPECT_EQ(after.right - after.left, size.bmWidth);
    EXPECT_EQ(after.bottom - after.top, size.bmHeight);
    EXPECT_FALSE(gSkin.statusLine1.Visible() || gSkin.statusLine2.Visible());
    EXPECT_FALSE(gSkin.progressBar.Visible());
    for (const int id : {IDC_OK_BUTTON, IDC_CANCEL_BUTTON, IDC_MINIMIZE_BUTTON, IDC_CLOSE_BUTTON})
        EXPECT_FALSE(Shown(Control(id))) << id;

    // The game start would stop at its missing version information with a message box, which
    // would keep the dialog open: closing at once shows it never ran.
    PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(Closed(1000));
}

TEST_F(MainWindowTest, AClickInTheReadyStateStartsTheGameAtOnce) {
    const fs::path recorded = fs::path(gSettings.moduleFolder) / "command_line.txt";
    fs::remove(recorded);
    const std::string document = "[GAME_INFO]\r\nCOUNT=1\r\nEXECUTABLE=stub_game.exe\r\n";
    ASSERT_TRUE(LatestVersionInfo().LoadBytes(document.data(), document.size()));
    Notify(kNotifyGameCurrent, 0);
    // The click is handled before SendMessage returns; the ready timer would need two seconds.
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_TRUE(Closed(1000));
    for (int i = 0; i < 100 && !fs::exists(recorded); ++i) Sleep(100);
    const std::string commandLine = ReadFileBytes(recorded);
    EXPECT_EQ(commandLine.rfind("\"" + std::string(gSettings.moduleFolder) +
                                    "\\stub_game.exe\" +Service \"Ostrelle_JPN\" ",
                                0),
              0u)
        << commandLine;
    fs::remove(recorded);
}

TEST_F(MainWindowTest, WithoutGameInformationAKeyShowsTheMissingGameTextAndCloses) {
    ASSERT_FALSE(fs::exists(fs::path(gSettings.moduleFolder) / "gvi.dat"));
    Notify(kNotifyGameCurrent, 0);
    PostMessageA(window_, WM_KEYDOWN, VK_SPACE, 0);
    const HWND box = WaitForMessageBox(window_);
    ASSERT_NE(box, nullptr);
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    EXPECT_EQ(text, Text(20));
    EXPECT_FALSE(Closed(0));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Closed(kPatience));
}

// Cases of the error message boxes: each ends the run once the player has read it.
struct ErrorBoxCase {
    uint32_t code;
    uint32_t value;
    uint32_t textIndex;
};

class ErrorBoxTest : public MainWindowTest,
                     public ::testing::WithParamInterface<ErrorBoxCase> {};

TEST_P(ErrorBoxTest, TellsThePlayerThenCloses) {
    PostMessageA(window_, WM_LAUNCHER_NOTIFY, GetParam().code, GetParam().value);
    const HWND box = WaitForMessageBox(window_);
    ASSERT_NE(box, nullptr);
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    EXPECT_EQ(text, Text(GetParam().textIndex));
    EXPECT_FALSE(Closed(0));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Closed(kPatience));
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorBoxTest,
                         ::testing::Values(ErrorBoxCase{kNotifyExtractFailed, 0, 28},
                                           ErrorBoxCase{kNotifyStopped, kStateFatalError, 25}));

// Cases of a task whose thread cannot be started: the decision that starts it ends the run with
// the fatal-error box instead of waiting for posts that never come.
struct StartFailureCase {
    uint32_t code;     // the decision that starts the task
    const char* task;  // the task's name in the log line
    bool realTasks;    // the program's own start functions on a system that starts no thread
};

void PrintTo(const StartFailureCase& start, std::ostream* out) {
    *out << start.task << (start.realTasks ? " (real start, no thread)" : "");
}

// The program's table, as the real launcher binds it, before any test puts its own in.
const LauncherTasks kRealTasks = gLauncherTasks;

int RefuseStart(HWND, const char*, const char*, const char*, const char*, uint16_t, const char*,
                const char*, const char*) {
    return 0;
}

int RefuseUpdateStart(HWND, const char*, const char*, const char*, const char*, uint16_t,
                      const char*, const char*, const char*, uint32_t) {
    return 0;
}

int RefuseCheckLauncherStart(HWND, const char*, const char*, const char*, const char*, uint16_t,
                             const char*, const char*, const char*, uint32_t) {
    return 0;
}

class StartFailureTest : public MainWindowTest,
                         public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, TellsThePlayerThenCloses) {
    if (GetParam().realTasks) {
        gLauncherTasks = kRealTasks;
        gLauncherTasks.runLauncherUpdater = [] { ++gUpdaterRuns; };
        RefuseThreadStarts(true);
    } else {
        gLauncherTasks = {RefuseCheckLauncherStart, RefuseStart, RefuseStart, RefuseUpdateStart,
                          [] { ++gUpdaterRuns; }};
    }
    PostMessageA(window_, WM_LAUNCHER_NOTIFY, GetParam().code, 0);
    const HWND box = WaitForMessageBox(window_);
    RefuseThreadStarts(false);
    ASSERT_NE(box, nullptr);
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    EXPECT_EQ(text, Text(25));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Closed(kPatience));

    CloseLauncherLog();
    const std::string log = ReadFileBytes(ProgramFolder() / "launcher.log");
    EXPECT_NE(log.find("\t[ERROR] " + std::string(GetParam().task) + " >> Create Thread\r\n"),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, StartFailureTest,
    ::testing::Values(StartFailureCase{kNotifyFirstHostFailed, "CheckLauncher", false},
                      StartFailureCase{kNotifyLauncherCurrent, "CheckVersion", false},
                      StartFailureCase{kNotifyInstallNeeded, "InstallGame", false},
                      StartFailureCase{kNotifyUpdateNeeded, "UpdateGame", false},
                      StartFailureCase{kNotifyFirstHostFailed, "CheckLauncher", true},
                      StartFailureCase{kNotifyLauncherCurrent, "CheckVersion", true},
                      StartFailureCase{kNotifyInstallNeeded, "InstallGame", true},
                      StartFailureCase{kNotifyUpdateNeeded, "UpdateGame", true}),
    [](const auto& info) {
        return std::string(info.param.task) + (info.param.realTasks ? "WithNoThreadToSpare" : "");
    });

// Without a temporary folder nothing can be downloaded: the set-up tells the player and ends the
// run before any task starts.
TEST(MainWindowSetUp, AnUnusableTemporaryPathEndsTheRunWithTheFatalErrorBox) {
    gStarts.clear();
    RecordTaskStarts();
    gWindow.instance = GetModuleHandleA(nullptr);
    char saved[MAX_PATH * 2] = {};
    const DWORD had = GetEnvironmentVariableA("TMP", saved, sizeof saved);
    SetEnvironmentVariableA("TMP", ("C:\\" + std::string(300, 't')).c_str());

    DWORD threadId = 0;
    const HANDLE thread = CreateThread(nullptr, 0, RunDialog, nullptr, 0, &threadId);
    HWND box = nullptr;
    for (int i = 0; i < 500 && box == nullptr; ++i) {
        Sleep(10);
        EnumThreadWindows(threadId, KeepMessageBox, reinterpret_cast<LPARAM>(&box));
    }
    SetEnvironmentVariableA("TMP", had != 0 ? saved : nullptr);
    ASSERT_NE(box, nullptr);
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    EXPECT_EQ(text, Text(25));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForSingleObject(thread, kPatience), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(gStarts.empty());
}

TEST_F(MainWindowTest, LauncherDownloadedHandsOverToTheUpdater) {
    Notify(kNotifyLauncherDownloaded, 0);
    EXPECT_TRUE(Closed(kPatience));
    EXPECT_EQ(gUpdaterRuns, 1);
}

}  // namespace
