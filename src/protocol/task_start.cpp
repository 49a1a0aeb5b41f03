/*
 * Starts the launcher's worker threads, each with its own parameter record. StartWorkerTask clears
 * the record and points it at the window, the caller's cancel flag and the shared transfer pace.
 * It then copies the text arguments, plus the second host and path from gSettings, into fixed
 * fields and passes the record to the new thread. The records and flags are process-wide objects,
 * so they outlive the call.
 */
#include <atomic>
#include <cstring>

#include "src/core/base/handles_win32.h"
#include "src/protocol/launcher_settings.h"
#include "src/protocol/worker_params.h"

CancelFlag CheckCancelRequested{0};
CancelFlag InstallCancelRequested{0};
CancelFlag UpdateCancelRequested{0};
TransferPace gTransferPace;

WorkerParams gCheckRecord{};
WorkerParams gInstallRecord{};
WorkerParams gUpdateRecord{};

namespace {

// Cut to the field and always terminated: the tasks format these into fixed buffers of their own.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    if (text == nullptr) return;  // the record is zero already
    // For example, with N of 64, a 100-character host keeps its first 63 characters and the
    // terminator.
    const size_t length = strnlen(text, N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

std::atomic<bool> gThreadStartsRefused{false};

void RaiseCancelFlag(CancelFlag& flag) {
    int32_t down = 0;
    // Changes the flag only from 0 to 1; a flag that is already raised stays as it is.
    flag.compare_exchange_strong(down, 1);
}

}  // namespace

int StartWorkerTask(WorkerParams& record, CancelFlag& cancelFlag, LPTHREAD_START_ROUTINE procedure,
                    HWND window, const char* gameFolder, const char* tempFolder,
                    const char* gameName, const char* host, uint16_t /*port*/, const char* path,
                    const char* user, const char* password, uint32_t softFailure,
                    uint32_t transfers) {
    std::memset(&record, 0, sizeof record);
    record.window = window;
    record.cancelFlag = &cancelFlag;
    CopyField(record.gameName, gameName);
    CopyField(record.gameFolder, gameFolder);
    CopyField(record.tempFolder, tempFolder);
    CopyField(record.host, host);
    CopyField(record.path, path);
    CopyField(record.user, user);
    CopyField(record.password, password);
    record.softFailure = softFailure;
    record.transfers = transfers;
    CopyField(record.secondHost, gSettings.cdn2);
    CopyField(record.secondPath, gSettings.path2);
    record.pace = &gTransferPace;

    // A refused start still leaves the record filled and returns 0, just as a failed CreateThread
    // does.
    if (gThreadStartsRefused) return 0;
    DWORD threadId = 0;
    const UniqueHandle thread(CreateThread(nullptr, 0, procedure, &record, 0, &threadId));
    return thread ? 1 : 0;
}

void RefuseThreadStarts(bool refused) { gThreadStartsRefused = refused; }

void RequestCheckCancel() { RaiseCancelFlag(CheckCancelRequested); }
void RequestInstallCancel() { RaiseCancelFlag(InstallCancelRequested); }
void RequestUpdateCancel() { RaiseCancelFlag(UpdateCancelRequested); }
