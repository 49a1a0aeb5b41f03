#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Listens to the debugger output of every process in the session, the way a debug viewer does
// (the shared "DBWIN_BUFFER" protocol), so tests can see what a program sent there.
class DebugOutputListener {
public:
    struct Message {
        DWORD processId;
        std::string text;
    };

    DebugOutputListener();
    ~DebugOutputListener();
    DebugOutputListener(const DebugOutputListener&) = delete;
    DebugOutputListener& operator=(const DebugOutputListener&) = delete;

    bool Listening() const { return view_ != nullptr; }
    std::vector<Message> Messages();

private:
    void Run();

    HANDLE bufferReady_ = nullptr;
    HANDLE dataReady_ = nullptr;
    HANDLE mapping_ = nullptr;
    const char* view_ = nullptr;
    HANDLE stop_ = nullptr;
    std::mutex lock_;
    std::vector<Message> messages_;
    std::thread thread_;
};
