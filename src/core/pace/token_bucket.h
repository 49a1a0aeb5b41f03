#pragma once

#include <cstdint>

// A most rate over time: `rate` bytes a second come into the bucket, which holds at most a
// quarter of a second of them (kBurstSeconds), so a transfer that waited cannot then take more
// than that at once. What is taken leaves the bucket; a request it cannot meet is told how long
// to wait. Time is any steady clock in milliseconds, handed in by the caller, so the bucket can
// be driven by a synthetic one. Not locked: its owner (TransferPace) is.
class TokenBucket {
public:
    static constexpr uint64_t kBurstDivisor = 4;        // a quarter of a second's bytes
    static constexpr uint64_t kLeastCapacity = 16384;  // however low the rate

    // A full bucket at `now` for `rate` bytes a second (0: no limit, every request met).
    void Reset(uint64_t rate, uint64_t now);
    uint64_t Rate() const { return rate_; }
    uint64_t Capacity() const { return capacity_; }

    // Takes up to `wanted` bytes at `now` and returns how many: all of `wanted` or what the
    // bucket holds, once it holds at least `least` (held to `wanted` and to the capacity, so a
    // large request is never starved by small ones). 0 when it does not: `*waitMilliseconds` is
    // then how long until it will (at least 1).
    uint64_t Take(uint64_t wanted, uint64_t least, uint64_t now, uint64_t* waitMilliseconds);
    // Puts back bytes taken but not used (a read that brought fewer than it asked for).
    void GiveBack(uint64_t bytes);

private:
    void Fill(uint64_t now);

    uint64_t rate_ = 0;
    uint64_t capacity_ = 0;
    // Held in thousandths of a byte, so that a refill every millisecond loses nothing to rounding.
    uint64_t milliBytes_ = 0;
    uint64_t filledAt_ = 0;
};
