#pragma once

#include <cstdint>

#include "src/core/progress/transfer_rate.h"

// What the window's bar and speed display know of the task's progress, from its posts: the
// piece of work in progress (its total, in files or in bytes, and what is done of it) and the
// bytes received since it began, sampled at the window's timer for the speed and the time left.
// Window thread only.
class ProgressMeter {
public:
    // 14: the high half of a byte total; the next total completes it.
    void TotalHigh(uint32_t high);
    // 1: a new piece of work; it counts bytes when a high half came just before.
    void Total(uint32_t low);
    // 2: done, in the piece's unit.
    void Advance(uint32_t value);
    // 15: bytes received that the bar does not count.
    void Received(uint32_t bytes);
    // The window's timer: the bytes received so far at `seconds` (a steady clock).
    void Tick(double seconds);
    // Forgets the speed and the time left measured so far, keeping the bar's counts: after the
    // player's pause the download's speed is a new one, and averaging it with the time when
    // nothing moved would show a stall that the player asked for. The next Tick starts afresh.
    void RestartRate() { rate_.Restart(); }

    // done / total; a total of 0 gives infinity (a full bar, as the bar clamps it).
    double Fraction() const;
    bool CountsBytes() const { return countsBytes_; }
    // Whether bytes arrive in this piece of work and it is not done: only then is there a speed
    // and a time left to show.
    bool Downloading() const { return received_ > 0 && done_ < total_; }
    // The smoothed speed and the time left for what remains; both negative while not known.
    double BytesPerSecond() const;
    double SecondsLeft();

private:
    uint64_t RemainingBytes() const;

    uint32_t pendingHigh_ = 0;
    bool pendingBytes_ = false;
    bool countsBytes_ = false;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    uint64_t received_ = 0;
    TransferRate rate_;
};
