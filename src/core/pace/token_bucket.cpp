/*
 * Limits a byte rate. Reset sets the rate and a capacity of a quarter second's bytes (at least
 * kLeastCapacity), then fills the bucket. Take refills by elapsed time, then grants bytes or
 * reports a wait, and GiveBack returns unused bytes up to capacity.
 */
#include "src/core/pace/token_bucket.h"

#include <algorithm>

void TokenBucket::Reset(uint64_t rate, uint64_t now) {
    rate_ = rate;
    capacity_ = rate == 0 ? 0 : std::max(rate / kBurstDivisor, kLeastCapacity);
    milliBytes_ = capacity_ * 1000;
    filledAt_ = now;
}

void TokenBucket::Fill(uint64_t now) {
    // A clock that went back adds nothing, and a long wait no more than a full bucket.
    if (now <= filledAt_) return;
    const uint64_t full = capacity_ * 1000;
    const uint64_t elapsed = now - filledAt_;
    filledAt_ = now;
    // Past full/rate_+1 milliseconds the bucket is full whatever it held, and skipping
    // elapsed*rate_ avoids that product overflowing after a long idle spell.
    if (elapsed >= full / rate_ + 1) {
        milliBytes_ = full;
        return;
    }
    milliBytes_ = std::min(full, milliBytes_ + elapsed * rate_);
}

uint64_t TokenBucket::Take(uint64_t wanted, uint64_t least, uint64_t now,
                           uint64_t* waitMilliseconds) {
    *waitMilliseconds = 0;
    // A rate of 0 is no limit; a wanted of 0 returns 0 without refilling.
    if (rate_ == 0 || wanted == 0) return wanted;
    Fill(now);
    const uint64_t needed = std::min({least == 0 ? 1 : least, wanted, capacity_});
    const uint64_t held = milliBytes_ / 1000;
    if (held < needed) {
        // For example, at 1 MiB/s with the bucket empty, 4096 needed lacks 4096000 milli-bytes, a
        // wait of 4 ms rounded up.
        const uint64_t missing = needed * 1000 - milliBytes_;
        *waitMilliseconds = std::max<uint64_t>(1, (missing + rate_ - 1) / rate_);
        return 0;
    }
    const uint64_t taken = std::min(held, wanted);
    milliBytes_ -= taken * 1000;
    return taken;
}

void TokenBucket::GiveBack(uint64_t bytes) {
    if (rate_ == 0) return;
    milliBytes_ = std::min(capacity_ * 1000, milliBytes_ + bytes * 1000);
}
