/*
 * Sums bytes per window; a window ending under the floor fails, and one that meets it restarts at
 * `now`.
 */
#include "src/helpers/download/rate_floor.h"

bool RateFloor::Arrived(uint64_t count, uint64_t now) {
    inWindow_ += count;
    if (now - windowStart_ < milliseconds_) return true;
    if (inWindow_ < bytes_) return false;
    Restart(now);
    return true;
}

void RateFloor::Restart(uint64_t now) {
    windowStart_ = now;
    inWindow_ = 0;
}
