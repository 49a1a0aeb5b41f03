#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "src/core/codes/launcher_notify.h"
#include "src/core/pace/transfer_pace.h"

static_assert(WM_LAUNCHER_NOTIFY == WM_USER + 128);

// A task's cancel flag: raised from 0 to 1 by the window thread when the player presses Cancel,
// read and set back to 0 by the task when the player declines to stop.
using CancelFlag = std::atomic<int32_t>;
static_assert(sizeof(CancelFlag) == 4 && CancelFlag::is_always_lock_free);

extern CancelFlag CheckCancelRequested;    // CheckLauncher, then CheckVersion
extern CancelFlag InstallCancelRequested;  // InstallGame
extern CancelFlag UpdateCancelRequested;   // UpdateGame

// The player's speed limit and pause, set by the window, shared by every transfer of every task.
extern TransferPace gTransferPace;

// Whether the player has asked the task to stop: the flag is up. A task run without a flag (a
// null one) is never stopped. The one reading of a flag that the tasks and their helpers share.
inline bool StopRequested(const CancelFlag* flag) {
    return flag != nullptr && flag->load() != 0;
}

// What a task receives: written whole by its start operation before the thread starts and only
// read afterwards. Texts are zero-terminated ANSI strings cut to their field.
struct WorkerParams {
    HWND window;             // receives the notifications and owns the task's message boxes
    CancelFlag* cancelFlag;  // the task's own flag
    char gameName[64];       // the game's name on the download host
    char gameFolder[260];    // the launcher's own folder, where the game lies
    char tempFolder[260];    // this run's temporary folder
    char host[256];          // the download host
    char path[256];          // the download path on that host
    char user[64];           // HTTP credentials for the host: always empty
    char password[64];
    uint32_t softFailure;    // CheckLauncher: 1 when a failed first host may be answered with 96
    uint32_t transfers;      // UpdateGame: files downloaded at a time
    char secondHost[256];    // the download host a file comes from when the first fails it
    char secondPath[256];    // (CDN2/PATH2), and the download path there
    TransferPace* pace;      // the speed limit and pause the task's transfers keep to
};

// The three records; one task at a time uses each.
extern WorkerParams gCheckRecord;    // CheckLauncher, then CheckVersion
extern WorkerParams gInstallRecord;  // InstallGame
extern WorkerParams gUpdateRecord;   // UpdateGame

// The part that every start operation shares: zeroes `record`, stores the window and the cancel
// flag, copies the seven texts cut to their fields (a null text is stored empty), `softFailure`
// and `transfers`, the second host of the launcher settings (CDN2, PATH2) and the process's pace,
// then runs `procedure` on a new thread with the record as its argument. The
// thread's handle is closed at once; nobody joins a task. The port is not stored: downloads
// always use port 80. Returns 1 when the thread was started, else 0.
int StartWorkerTask(WorkerParams& record, CancelFlag& cancelFlag, LPTHREAD_START_ROUTINE procedure,
                    HWND window, const char* gameFolder, const char* tempFolder,
                    const char* gameName, const char* host, uint16_t port, const char* path,
                    const char* user, const char* password, uint32_t softFailure,
                    uint32_t transfers = 1);

// Test seam for a system that can start no further thread (out of memory, of handles): while
// refused, every task start fills its record and then fails as CreateThread would. Off by default.
void RefuseThreadStarts(bool refused);

// The window's side of Cancel: raises the flag only when it is down, so pressing Cancel again
// while the task is asking changes nothing.
void RequestCheckCancel();
void RequestInstallCancel();
void RequestUpdateCancel();

// Posting from a task. The code goes in the first parameter, the 32-bit value in the second.
inline void PostLauncherNotify(HWND window, uint32_t code, uint32_t value) {
    PostMessageA(window, WM_LAUNCHER_NOTIFY, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

// A piece of work counted in bytes, whose advances (2) are bytes. A post's value is 32 bits (and
// so is the product's LPARAM), and a game may be larger than 4 GiB: the total goes in two posts,
// which arrive in order.
inline void PostByteTotal(HWND window, uint64_t total) {
    PostLauncherNotify(window, kNotifyByteTotalHigh, static_cast<uint32_t>(total >> 32));
    PostLauncherNotify(window, kNotifyProgressTotal, static_cast<uint32_t>(total));
}
