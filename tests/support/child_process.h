#pragma once

#include <windows.h>

#include <string>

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

    // The process's visible top-level window, waited for up to `milliseconds`; null if none came.
    HWND WaitForWindow(DWORD milliseconds) const;

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// Turns a path from the host's environment ("/work/build/x.exe") into one Windows code can open.
std::string WindowsPathOf(const std::string& hostPath);

// Path of a program of this build, from an environment variable that the build sets for the test.
std::string ProgramFromEnvironment(const char* variable);

// Path of a file that the build puts beside its programs (the shipped lcmsg.gli and launcher.gli
// are copied there, as they lie beside the launcher in a game folder).
std::string BesideThisProgram(const std::string& name);
