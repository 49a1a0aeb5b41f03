/*
 * Starts a program as a real process and owns its process handle. The constructor keeps only the
 * handle and the id. WaitForExit and WaitForWindow poll the handle, and VisibleWindows matches
 * top-level windows against the id. The destructor ends a process that is still running before
 * closing the handle.
 */
#include "tests/support/child_process.h"

ChildProcess::ChildProcess(const std::string& program, const std::string& arguments,
                           const std::string& directory) {
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // On failure process_ stays null; Started() reports this, and each other method then waits on
    // nothing.
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       directory.c_str(), &startup, &info)) {
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        id_ = info.dwProcessId;
    }
}

ChildProcess::~ChildProcess() {
    if (process_ == nullptr) return;
    // A test that failed half-way must not leave a launcher holding the single-instance mutex.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        // The killed process reports exit code 99; waiting up to five seconds lets it end before
        // its handle is closed.
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

long ChildProcess::WaitForExit(DWORD milliseconds) {
    // -1 covers both a failed start and a timeout, so callers cannot tell these apart.
    if (process_ == nullptr || WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
}

HWND ChildProcess::WaitForWindow(DWORD milliseconds, HWND except) const {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    do {
        for (const HWND shown : VisibleWindows())
            if (shown != except) return shown;
        // Checks every 50 ms; once the process has ended it can open no more windows, so the wait
        // stops early with null.
        if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) return nullptr;
    } while (GetTickCount64() < deadline);
    return nullptr;
}

namespace {

struct VisibleSearch {
    DWORD processId;
    std::vector<HWND> found;
};

// A named callback: EnumWindows wants the platform's calling convention, which a lambda lacks
// in the 32-bit build.
BOOL CALLBACK CollectVisible(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<VisibleSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
    return TRUE;
}

}  // namespace

std::vector<HWND> ChildProcess::VisibleWindows() const {
    VisibleSearch search{id_, {}};
    // Every top-level window in the session is visited, and only those owned by id_ and visible
    // are kept.
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
