/*
 * Collects the session's debug output strings through the shared buffer and two named events. A
 * background thread signals that the buffer is free, waits for data, copies out the sender's
 * process id and text, then signals free again. Messages are stored under a lock so that
 * Messages() can copy them from the test's thread while the thread runs.
 */
#include "tests/support/debug_output_listener.h"

#include <cstring>

namespace {
constexpr DWORD kBufferSize = 4096;  // a process id, then the zero-terminated text
}

DebugOutputListener::DebugOutputListener() {
    bufferReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    dataReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                  "DBWIN_BUFFER");
    // Manual-reset, so once set it stays set and the thread's wait cannot miss it.
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (bufferReady_ && dataReady_ && mapping_ && stop_)
        view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    // The thread starts only when every object was created and the view mapped, which is what
    // Listening() reports.
    if (view_ != nullptr) thread_ = std::thread([this] { Run(); });
}

DebugOutputListener::~DebugOutputListener() {
    if (thread_.joinable()) {
        SetEvent(stop_);
        thread_.join();
    }
    if (view_ != nullptr) UnmapViewOfFile(view_);
    for (HANDLE handle : {bufferReady_, dataReady_, mapping_, stop_})
        if (handle != nullptr) CloseHandle(handle);
}

void DebugOutputListener::Run() {
    const HANDLE waits[] = {dataReady_, stop_};
    SetEvent(bufferReady_);
    // Index 0 is the data event; the stop event, or a failed wait, ends the loop.
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        Message message;
        std::memcpy(&message.processId, view_, sizeof(DWORD));
        // strnlen keeps the copy inside the buffer when a sender leaves no terminating zero.
        message.text.assign(view_ + sizeof(DWORD), strnlen(view_ + sizeof(DWORD),
                                                           kBufferSize - sizeof(DWORD)));
        {
            std::lock_guard guard(lock_);
            messages_.push_back(std::move(message));
        }
        SetEvent(bufferReady_);
    }
}

std::vector<DebugOutputListener::Message> DebugOutputListener::Messages() {
    std::lock_guard guard(lock_);
    return messages_;
}
