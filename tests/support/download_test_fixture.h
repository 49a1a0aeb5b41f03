#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "src/core/log/launcher_log.h"
#include "src/messages/message_catalog.h"
#include "src/protocol/worker_params.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

// A test that downloads as a task does: its own folder as the current directory with
// launcher.log open in it, the shipped catalogue loaded (the cancel question's text), the window
// stand-in that records the posts, and the check's cancel flag down.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool loaded =
            MessageCatalog::Instance().Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
        (void)loaded;
        CheckCancelRequested = 0;
        OpenLauncherLog();
    }
    void TearDown() override { CloseLauncherLog(); }

    // The log so far, one entry per element; closes the log.
    std::vector<std::string> LogLines() {
        CloseLauncherLog();
        const std::string text = ReadFileBytes(folder_ / "launcher.log");
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    // A Windows path in the test's folder.
    std::string Local(const std::string& name) const { return (folder_ / name).string(); }

    ScratchFolder folder_{ScratchFolder::Enter::Yes};
    NotificationRecorder window_;
};

// A task run as the window starts one: on a game folder and a temporary folder of the test's,
// against a download host on loopback (port 80, folder "vt", game "vantorel", no user), with the
// posts it sends to the window recorded until its final one.
class TaskRunTest : public DownloadTest {
protected:
    // Returns what the task's start function returned. Arguments beyond the common ones (the
    // launcher check's soft failure) follow the host.
    template <typename StartFunction, typename... More>
    int StartTask(StartFunction start, const std::string& game, const std::string& temp,
                  const std::string& host, More... more) {
        return start(window_.Window(), game.c_str(), temp.c_str(), "vantorel", host.c_str(), 0,
                     "vt", "", "", more...);
    }

    // Waits for the task's final post, then takes in what trails it (the end of its thread).
    void AwaitFinal(DWORD milliseconds) {
        ASSERT_TRUE(window_.WaitForFinal(milliseconds));
        window_.Pump(200);
    }
};

// Failures show the posts as the window got them.
inline void PrintTo(const NotificationRecorder::Notification& n, std::ostream* out) {
    *out << "{" << n.code << ", " << n.value;
    if (n.code == kNotifyText) *out << ", \"" << n.text << "\"";
    *out << "}";
}

inline size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Bytes that show where they were cut: no run repeats within 251 bytes.
inline std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}
