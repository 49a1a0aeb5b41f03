#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "src/core/pace/token_bucket.h"

// What the player asks of the run's downloads: a most speed that every transfer of the run
// shares, and a pause. The window sets it; each transfer asks it before every read. A paused
// transfer lets its connection go and waits; on resume it asks for the rest of its file.
//
// Time is a steady clock in milliseconds handed in by the caller (a synthetic one in the tests).
// Thread-safe: the window thread sets, any number of transfers ask at once.
class TransferPace {
public:
    // The least a grant brings while a limit holds, unless the read wants less: several
    // transfers sharing a low limit would otherwise each read a few bytes at a time.
    static constexpr uint64_t kLeastGrant = 4096;

    // The most speed in bytes a second from `now` on; 0 lifts the limit. The bucket starts full
    // again at the new rate.
    void SetLimit(uint64_t bytesPerSecond, uint64_t now);
    uint64_t Limit() const { return limit_.load(); }

    void Pause() { paused_.store(true); }
    void Resume() { paused_.store(false); }
    bool Paused() const { return paused_.load(); }

    // How many of `wanted` bytes a read may ask for at `now`: all of them without a limit, else
    // what the shared bucket grants. 0 while paused (`*waitMilliseconds` 0: wait for Resume) or
    // while the bucket is short (`*waitMilliseconds` until it will not be).
    uint64_t Allowance(uint64_t wanted, uint64_t now, uint64_t* waitMilliseconds);
    // A read that brought fewer bytes than its allowance gives the rest back.
    void GiveBack(uint64_t bytes);

private:
    std::mutex lock_;
    TokenBucket bucket_;
    std::atomic<uint64_t> limit_{0};
    std::atomic<bool> paused_{false};
};
