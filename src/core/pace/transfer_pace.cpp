/*
 * All transfers share one token bucket under lock_. limit_ and paused_ are atomics, so the paused
 * and unlimited paths skip the lock.
 */
#include "src/core/pace/transfer_pace.h"

void TransferPace::SetLimit(uint64_t bytesPerSecond, uint64_t now) {
    const std::lock_guard hold(lock_);
    bucket_.Reset(bytesPerSecond, now);
    // limit_ mirrors the bucket's rate for the lock-free checks in Allowance and GiveBack.
    limit_.store(bytesPerSecond);
}

uint64_t TransferPace::Allowance(uint64_t wanted, uint64_t now, uint64_t* waitMilliseconds) {
    *waitMilliseconds = 0;
    // Returning with a wait of 0 tells the caller to wait for Resume rather than for a time.
    if (paused_.load()) return 0;
    // Without a limit nobody waits on the lock.
    if (limit_.load() == 0) return wanted;
    const std::lock_guard hold(lock_);
    return bucket_.Take(wanted, kLeastGrant, now, waitMilliseconds);
}

void TransferPace::GiveBack(uint64_t bytes) {
    if (limit_.load() == 0) return;
    const std::lock_guard hold(lock_);
    bucket_.GiveBack(bytes);
}
