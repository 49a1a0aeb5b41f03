#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "src/protocol/worker_params.h"

// The stop of transfers that run side by side for one task. The player who presses Cancel is
// asked once, by whichever transfer sees the raised flag first; the others carry on while the
// question is up rather than ask it again. Yes stops every transfer at its next piece, as does a
// transfer that failed for good (the task ends with that failure, and the others' work would be
// thrown away).
class TransferStop {
public:
    // `flag` may be null (nothing is ever asked then); `caption` must outlive the object.
    TransferStop(CancelFlag* flag, HWND owner, const wchar_t* caption)
        : flag_(flag), owner_(owner), caption_(caption) {}
    TransferStop(const TransferStop&) = delete;
    TransferStop& operator=(const TransferStop&) = delete;

    // Asked by each transfer after every piece: true when it is to stop.
    bool Stops();
    // Ends every transfer at its next piece or attempt, without a question.
    void StopAll() { stopped_.store(true); }
    // Whether the transfers are ending (a Yes, or StopAll).
    bool Stopped() const { return stopped_.load(); }

private:
    CancelFlag* flag_;
    HWND owner_;
    const wchar_t* caption_;
    std::mutex asking_;
    std::atomic<bool> stopped_{false};
};
