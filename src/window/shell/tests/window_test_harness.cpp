/*
 * Replaces the program's task table with recorders and runs the real launcher dialog modally on a
 * second thread, so a test can drive it with notifications and commands and then read what was
 * started. Each start call appends a TaskStart to gStarts and reports success. The fixture resets
 * the records, the cancel flags and the latest version info before it opens the window, so the
 * window's set-up sees clean state. A SendMessage to the window returns only after the window
 * thread has handled it, which is what makes the shared globals readable by the test afterwards.
 */
#include "src/window/shell/tests/window_test_harness.h"

#include "src/core/codes/launcher_notify.h"
#include "src/core/codes/resource_ids.h"
#include "src/core/release/shared_version_info.h"
#include "src/messages/message_catalog.h"
#include "src/protocol/launcher_settings.h"
#include "src/protocol/worker_params.h"
#include "src/window/shell/launcher_tasks.h"
#include "src/window/shell/main_window.h"

namespace window_test {

std::vector<TaskStart> gStarts;
int gUpdaterRuns = 0;

namespace {

// One instantiation per task name: the template argument fixes the name recorded, the soft failure
// is always 0, and 1 is returned as a successful start.
template <const char* kName>
int RecordStart(HWND, const char*, const char*, const char*, const char* host, uint16_t,
                const char* path, const char*, const char*) {
    gStarts.push_back({kName, host, path, 0});
    return 1;
}

int RecordUpdateGame(HWND, const char*, const char*, const char*, const char* host, uint16_t,
                     const char* path, const char*, const char*, uint32_t transfers) {
    // The update records its transfer count but no soft failure.
    gStarts.push_back({"UpdateGame", host, path, 0, transfers});
    return 1;
}

int RecordCheckLauncher(HWND, const char*, const char*, const char*, const char* host, uint16_t,
                        const char* path, const char*, const char*, uint32_t softFailure) {
    // The check of the launcher keeps its soft-failure flag so a test can compare it.
    gStarts.push_back({"CheckLauncher", host, path, softFailure});
    return 1;
}

}  // namespace

void RecordTaskStarts() {
    // The fifth entry is a plain counter: the updater's runs are counted in gUpdaterRuns rather
    // than recorded as a start.
    gLauncherTasks = {RecordCheckLauncher, RecordStart<kCheckVersion>, RecordStart<kInstallGame>,
                      RecordUpdateGame, [] { ++gUpdaterRuns; }};
}

std::filesystem::path ProgramFolder() {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    return std::filesystem::path(program).parent_path();
}

DWORD WINAPI RunDialog(LPVOID) {
    // DialogBoxParamA blocks until the dialog ends, so this thread's handle becomes signalled
    // exactly when the window closes; Closed waits on that handle.
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_LAUNCHER), nullptr,
                    MainWindowProc, 0);
    return 0;
}

std::wstring Text(uint32_t index) { return MessageCatalog::Instance().WideText(index); }

bool Shown(HWND control) { return (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0; }

// A named function: a lambda does not convert to the stdcall callback of the 32-bit build.
BOOL CALLBACK KeepMessageBox(HWND candidate, LPARAM result) {
    char name[16] = {};
    GetClassNameA(candidate, name, sizeof name);
    // Returning TRUE moves on to the next window of the thread: only visible dialogs are
    // candidates.
    if (std::string(name) != "#32770" || !IsWindowVisible(candidate)) return TRUE;
    // The launcher dialog is the one with the OK button, so it is skipped and only another dialog
    // is kept.
    if (GetDlgItem(candidate, IDC_OK_BUTTON) != nullptr) return TRUE;  // the launcher
    *reinterpret_cast<HWND*>(result) = candidate;
    return FALSE;
}

HWND WaitForMessageBox(HWND window) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    // 300 rounds of 10 ms give the message box about three seconds to appear.
    for (int i = 0; i < 300; ++i) {
        HWND found = nullptr;
        EnumThreadWindows(thread, KeepMessageBox, reinterpret_cast<LPARAM>(&found));
        if (found != nullptr) return found;
        Sleep(10);
    }
    return nullptr;
}

void MainWindowTest::SetUp() {
    gStarts.clear();
    gUpdaterRuns = 0;
    RecordTaskStarts();
    CheckCancelRequested = 0;
    InstallCancelRequested = 0;
    UpdateCancelRequested = 0;
    LatestVersionInfo().Clear();
    OpenWindow();
}

void MainWindowTest::TearDown() { CloseWindow(); }

void MainWindowTest::OpenWindow() {
    gWindow.instance = GetModuleHandleA(nullptr);
    gWindow.mainWindow = nullptr;
    window_ = nullptr;
    thread_ = CreateThread(nullptr, 0, RunDialog, nullptr, 0, nullptr);
    // Up to 500 polls of 10 ms, about five seconds, for the window to be found by its class and
    // title.
    for (int i = 0; i < 500 && window_ == nullptr; ++i) {
        Sleep(10);
        window_ = FindWindowA("#32770", "Vantorel");
    }
    // ASSERT_NE returns from OpenWindow on failure, so SetUp ends there and the test is failed.
    ASSERT_NE(window_, nullptr);
    Notify(0, 0);  // set-up has finished once the window answers
    // Snapshot of the host and path pairs as the window's set-up left them in gSettings.
    first_ = {gSettings.cdn1, gSettings.path1};
    second_ = {gSettings.cdn2, gSettings.path2};
}

void MainWindowTest::CloseWindow() {
    if (thread_ == nullptr) return;
    // A zero wait only polls: if a task already closed the window, no close notification is sent.
    if (!Closed(0)) {
        Notify(kNotifyCloseLauncher, 0);
        EXPECT_TRUE(Closed(kPatience));
    }
    CloseHandle(thread_);
    thread_ = nullptr;
}

}  // namespace window_test
