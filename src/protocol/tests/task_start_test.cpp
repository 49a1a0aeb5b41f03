// The start operation that every task shares, seen from a task: the record it receives, and the
// notifications it posts as the launcher window (here the recorder) gets them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "src/messages/player_question.h"
#include "src/protocol/posted_text.h"
#include "src/protocol/worker_params.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scripted_answers.h"

namespace {

// A stand-in task: copies its record, then posts what a task posts, reusing one text buffer for
// its code-11 posts.
WorkerParams seen;

DWORD WINAPI RecordingTask(LPVOID parameter) {
    const auto* record = static_cast<const WorkerParams*>(parameter);
    seen = *record;
    static char status[64];
    PostLauncherNotify(record->window, kNotifyStage, StageTextValue(6));
    PostLauncherNotify(record->window, kNotifyProgressTotal, 2);
    std::strcpy(status, "gvi.dat");
    PostLauncherText(record->window, status);
    std::strcpy(status, "full.cab");  // overwritten before the window can have handled the first
    PostLauncherText(record->window, status);
    PostLauncherNotify(record->window, kNotifyProgressAdvance, 1);
    PostLauncherNotify(record->window, kNotifyNetworkFailure, NetworkFailureValue(4, kStageDownload));
    return 0;
}

TEST(StartWorkerTask, FillsTheRecordAfresh) {
    const std::string longHost(300, 'h');
    const std::string longName(100, 'g');
    const std::string longFolder(400, 'f');
    NotificationRecorder window;
    WorkerParams record;
    std::memset(&record, 'x', sizeof record);  // what an earlier task left behind
    CancelFlag flag{0};

    ASSERT_EQ(StartWorkerTask(record, flag, RecordingTask, window.Window(), longFolder.c_str(),
                              "C:\\temp\\abcdefgh", longName.c_str(), longHost.c_str(), 0,
                              "vantorel/patch", "", nullptr, 1),
              1);
    ASSERT_TRUE(window.WaitForFinal(5000));

    EXPECT_EQ(seen.window, window.Window());
    EXPECT_EQ(seen.cancelFlag, &flag);
    EXPECT_EQ(std::string(seen.gameName), longName.substr(0, 63));
    EXPECT_EQ(std::string(seen.gameFolder), longFolder.substr(0, 259));
    EXPECT_STREQ(seen.tempFolder, "C:\\temp\\abcdefgh");
    EXPECT_EQ(std::string(seen.host), longHost.substr(0, 255));
    EXPECT_STREQ(seen.path, "vantorel/patch");
    EXPECT_STREQ(seen.user, "");
    EXPECT_STREQ(seen.password, "");
    EXPECT_EQ(seen.softFailure, 1u);
    // The whole record was zeroed first: nothing of the earlier content is left behind a text.
    const auto zeroAfterText = [](const char* field, size_t size) {
        for (size_t i = std::strlen(field); i < size; ++i)
            if (field[i] != '\0') return false;
        return true;
    };
    EXPECT_TRUE(zeroAfterText(seen.tempFolder, sizeof seen.tempFolder));
    EXPECT_TRUE(zeroAfterText(seen.path, sizeof seen.path));
    EXPECT_TRUE(zeroAfterText(seen.password, sizeof seen.password));
}

TEST(StartWorkerTask, TheWindowGetsThePostsInOrderWithTheirTextsAsPosted) {
    NotificationRecorder window;
    WorkerParams record;
    ASSERT_EQ(StartWorkerTask(record, UpdateCancelRequested, RecordingTask, window.Window(),
                              "C:\\game", "C:\\temp", "vt", "host", 0, "path", "", "", 0),
              1);
    ASSERT_TRUE(window.WaitForFinal(5000));
    window.Pump(100);  // nothing follows the final code

    using N = NotificationRecorder::Notification;
    const std::vector<N> expected = {
        {kNotifyStage, 6 * 65536, ""},    {kNotifyProgressTotal, 2, ""},
        {kNotifyText, 0, "gvi.dat"},      {kNotifyText, 0, "full.cab"},
        {kNotifyProgressAdvance, 1, ""},  {kNotifyNetworkFailure, 4 * 65536 + 4, ""},
    };
    // The task rewrote its buffer before the window could handle the first text: each post
    // carries its own copy, so both arrive as they were posted.
    EXPECT_EQ(window.Notifications(), expected);
}

// Several transfers post file names at once, each rewriting one buffer of its own for the next
// name: every name arrives whole, none torn or swapped for a later one.
constexpr int kPosters = 4;
constexpr int kNamesEach = 200;
HWND gNamesWindow = nullptr;

std::string NameOf(int poster, int index) {
    return "transfer" + std::to_string(poster) + "_file" + std::to_string(index) + ".cab";
}

DWORD WINAPI PostNames(LPVOID parameter) {
    const int poster = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
    char name[64];
    for (int i = 0; i < kNamesEach; ++i) {
        std::snprintf(name, sizeof name, "%s", NameOf(poster, i).c_str());
        PostLauncherText(gNamesWindow, name);
        std::memset(name, '#', sizeof name - 1);  // what a longer next name would leave
    }
    return 0;
}

TEST(PostLauncherText, NamesFromSeveralThreadsArriveWhole) {
    NotificationRecorder window;
    gNamesWindow = window.Window();
    HANDLE threads[kPosters];
    for (int p = 0; p < kPosters; ++p)
        threads[p] = CreateThread(nullptr, 0, PostNames, reinterpret_cast<LPVOID>(intptr_t{p}), 0,
                                  nullptr);
    WaitForMultipleObjects(kPosters, threads, TRUE, 30000);
    for (HANDLE thread : threads) CloseHandle(thread);
    window.Pump(200);

    std::vector<int> next(kPosters, 0);  // each poster's names arrive in its own order
    ASSERT_EQ(window.CountOf(kNotifyText), size_t{kPosters * kNamesEach});
    for (const auto& got : window.Notifications()) {
        const int poster = got.text.size() > 8 ? got.text[8] - '0' : -1;
        ASSERT_TRUE(poster >= 0 && poster < kPosters) << got.text;
        EXPECT_EQ(got.text, NameOf(poster, next[poster]++));
    }
}

// A stand-in for a task's stop question: asked from the task's thread while its flag is up; No
// lowers the flag and the task goes on, Yes stops it with (7, 6).
DWORD WINAPI AskingTask(LPVOID parameter) {
    const auto* record = static_cast<const WorkerParams*>(parameter);
    for (int round = 0; round < 3; ++round) {
        if (record->cancelFlag->load() != 1) continue;
        if (AskPlayer(record->window, L"stop?", L"Vantorel", MB_YESNO | MB_ICONQUESTION) == IDYES) {
            PostLauncherNotify(record->window, kNotifyStopped, kStoppedState);
            return 0;
        }
        record->cancelFlag->store(0);
        PostLauncherNotify(record->window, kNotifyProgressAdvance, 1);
        record->cancelFlag->store(1);  // the player presses Cancel again
    }
    PostLauncherNotify(record->window, kNotifyGameCurrent, 0);
    return 0;
}

TEST(PlayerQuestions, ScriptedAnswersReplyFromTheTaskThreadAndRecordTheQuestions) {
    ScriptedAnswers player({IDNO, IDYES});
    NotificationRecorder window;
    WorkerParams record;
    InstallCancelRequested = 1;
    ASSERT_EQ(StartWorkerTask(record, InstallCancelRequested, AskingTask, window.Window(), "", "",
                              "", "", 0, "", "", "", 0),
              1);
    ASSERT_TRUE(window.WaitForFinal(5000));
    InstallCancelRequested = 0;

    EXPECT_EQ(window.Codes(), (std::vector<uint32_t>{2, 7}));
    EXPECT_EQ(window.Notifications().back().value, 6u);
    const auto asked = player.Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, L"stop?");
    EXPECT_EQ(asked[1].caption, L"Vantorel");
    EXPECT_EQ(asked[1].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(asked[1].owner, window.Window());
    EXPECT_EQ(player.Unanswered(), 0u);
}

TEST(CancelRequests, RaiseTheirOwnFlagOnceAndLeaveTheOthers) {
    const struct {
        void (*request)();
        CancelFlag* flag;
    } cases[] = {
        {RequestCheckCancel, &CheckCancelRequested},
        {RequestInstallCancel, &InstallCancelRequested},
        {RequestUpdateCancel, &UpdateCancelRequested},
    };
    for (const auto& c : cases) {
        CheckCancelRequested = 0;
        InstallCancelRequested = 0;
        UpdateCancelRequested = 0;
        c.request();
        EXPECT_EQ(c.flag->load(), 1);
        EXPECT_EQ(CheckCancelRequested + InstallCancelRequested + UpdateCancelRequested, 1);
        // A value other than 0 is left alone: only a lowered flag is raised.
        c.flag->store(2);
        c.request();
        EXPECT_EQ(c.flag->load(), 2);
    }
    CheckCancelRequested = InstallCancelRequested = UpdateCancelRequested = 0;
}

}  // namespace
