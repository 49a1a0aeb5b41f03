#pragma once

#include <cstdint>

// The least a transfer must bring to go on: fewer than `bytes` within a window of `milliseconds`
// ends the attempt (the attempts that follow take over). A host that sends a byte now and then
// would otherwise hold the launcher for ever, since each byte restarts the system's receive
// timeout. Windows follow one another; the first starts with the transfer. Time the transfer was
// held on the launcher's side (a question to the player) starts a new window: it is not the
// host's slowness.
class RateFloor {
public:
    RateFloor(uint32_t bytes, uint64_t milliseconds, uint64_t now)
        : bytes_(bytes), milliseconds_(milliseconds), windowStart_(now) {}

    // `count` bytes arrived at `now`. False when a window has passed with fewer than the floor.
    bool Arrived(uint64_t count, uint64_t now);
    // Starts a new window at `now`.
    void Restart(uint64_t now);

private:
    uint32_t bytes_;
    uint64_t milliseconds_;
    uint64_t windowStart_;
    uint64_t inWindow_ = 0;
};
