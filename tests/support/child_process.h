#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A program of this build started as a real process, for tests of whole-program behaviour.
class ChildProcess {
public:
    // Starts `program` with `arguments` appended to its quoted name as the command line, in the
    // folder `directory`. Check Started() afterwards.
    ChildProcess(const std::string& program, const std::string& arguments,
                 const std::string& directory);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD Id() const { return id_; }

    // The exit code, or -1 when the process has not ended within `milliseconds`.
    long WaitForExit(DWORD milliseconds);

    // A visible top-level window of the process other than `except`, waited for up to
    // `milliseconds`; null if none came.
    HWND WaitForWindow(DWORD milliseconds, HWND except = nullptr) const;

    // The process's visible top-level windows now, topmost first.
    std::vector<HWND> VisibleWindows() const;

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};
