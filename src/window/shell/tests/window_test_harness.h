// The launcher window on the real dialog 101, for the tests of its flow and of its menu: the
// window runs modally on its own thread, as the program runs it, and a test sends it the
// notifications that the tasks would post. The tasks themselves are replaced by recorders of
// their start calls. The window's folder is the test program's build folder, with the
// launcher's shipped lcmsg.gli and launcher.gli.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "src/core/codes/launcher_notify.h"

namespace window_test {

inline constexpr DWORD kPatience = 10000;

struct TaskStart {
    std::string task;
    std::string host;
    std::string path;
    uint32_t softFailure;
    uint32_t transfers = 0;  // the update's
    bool operator==(const TaskStart&) const = default;
};

// Filled on the window thread; read by the test after a SendMessage to the window returned.
extern std::vector<TaskStart> gStarts;
extern int gUpdaterRuns;

inline constexpr char kCheckVersion[] = "CheckVersion";
inline constexpr char kInstallGame[] = "InstallGame";
inline constexpr char kUpdateGame[] = "UpdateGame";

// The recorders in the program's table of tasks, and a count of the updater's runs.
void RecordTaskStarts();

std::filesystem::path ProgramFolder();

// What the window shows: the catalogue's UTF-16 texts, whatever this program's code page.
std::wstring Text(uint32_t index);

bool Shown(HWND control);

// A message box that the window thread shows over the window, or null after a few seconds.
HWND WaitForMessageBox(HWND window);
// Keeps the first visible dialog of the thread that is not the launcher window itself.
BOOL CALLBACK KeepMessageBox(HWND candidate, LPARAM result);

DWORD WINAPI RunDialog(LPVOID);

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A run of the window: opened once set-up has finished, closed as the tasks close it.
    void OpenWindow();
    void CloseWindow();

    void Notify(uint32_t code, uintptr_t value) const {
        SendMessageA(window_, WM_LAUNCHER_NOTIFY, code, static_cast<LPARAM>(value));
    }
    void Command(int controlId) const { SendMessageA(window_, WM_COMMAND, controlId, 0); }
    bool Closed(DWORD milliseconds) const {
        return WaitForSingleObject(thread_, milliseconds) == WAIT_OBJECT_0;
    }
    HWND Control(int id) const { return GetDlgItem(window_, id); }

    TaskStart Started(const char* task, const std::pair<std::string, std::string>& host,
                      uint32_t softFailure = 0, uint32_t transfers = 0) const {
        return {task, host.first, host.second, softFailure, transfers};
    }

    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
    std::pair<std::string, std::string> first_;   // the host and path in force after set-up
    std::pair<std::string, std::string> second_;  // the second host and path
};

}  // namespace window_test
