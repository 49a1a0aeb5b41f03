#include "src/core/progress/transfer_rate.h"

#include <algorithm>
#include <cmath>

namespace {

// The share a piece of `seconds` takes in an average of time constant `timeConstant`: exact for
// any interval, so that a long gap between samples counts as much as many short ones would.
double ShareOf(double seconds, double timeConstant) { return -std::expm1(-seconds / timeConstant); }

}  // namespace

void TransferRate::Restart() { *this = TransferRate(); }

void TransferRate::StartAverage(double seconds, uint64_t received) {
    averageStart_ = seconds;
    averageBytes_ = received;
    lastSeconds_ = seconds;
    lastReceived_ = received;
    lastArrival_ = seconds;
    average_ = 0.0;
    weight_ = 0.0;
    ForgetShown();
}

void TransferRate::Sample(double seconds, uint64_t received) {
    if (!std::isfinite(seconds)) return;
    if (!started_ || seconds < lastSeconds_ || received < lastReceived_) {
        started_ = true;
        StartAverage(seconds, received);
        return;
    }
    const double elapsed = seconds - lastSeconds_;
    // Bytes reported at the same instant wait for time to move: they belong to the next piece.
    if (elapsed <= 0.0) return;
    const uint64_t moved = received - lastReceived_;
    if (moved > 0 && seconds - lastArrival_ >= kStallSeconds) {
        // The rate from before the stall, decayed towards zero, says nothing about the new one.
        StartAverage(seconds, received);
        return;
    }
    const double share = ShareOf(elapsed, kRateTimeConstant);
    average_ += share * (static_cast<double>(moved) / elapsed - average_);
    weight_ += share * (1.0 - weight_);
    lastSeconds_ = seconds;
    lastReceived_ = received;
    if (moved > 0) lastArrival_ = seconds;
}

bool TransferRate::Known() const {
    return started_ && weight_ > 0.0 && lastReceived_ > averageBytes_ &&
           lastSeconds_ - averageStart_ >= kWarmUpSeconds;
}

bool TransferRate::Stalled() const { return lastSeconds_ - lastArrival_ >= kStallSeconds; }

double TransferRate::BytesPerSecond() const {
    return Known() && !Stalled() ? average_ / weight_ : 0.0;
}

double TransferRate::RawSecondsLeft(uint64_t remaining) const {
    if (!Known() || Stalled()) return -1.0;
    if (remaining == 0) return 0.0;
    const double rate = BytesPerSecond();
    if (!(rate > 0.0)) return -1.0;
    const double seconds = static_cast<double>(remaining) / rate;
    return seconds <= kLongestSecondsLeft ? seconds : -1.0;
}

double TransferRate::SecondsLeft(uint64_t remaining) {
    const double estimate = RawSecondsLeft(remaining);
    if (estimate < 0.0) {
        ForgetShown();
        return -1.0;
    }
    if (!shownKnown_ || estimate == 0.0) {
        shownKnown_ = true;
        shown_ = estimate;
        shownAt_ = lastSeconds_;
        worse_ = false;
        return shown_;
    }
    const double elapsed = lastSeconds_ - shownAt_;
    shownAt_ = lastSeconds_;
    const double counted = std::max(0.0, shown_ - elapsed);
    if (estimate > counted * (1.0 + kRiseFraction) + kRiseSeconds) {
        if (!worse_) worseSince_ = lastSeconds_;
        worse_ = true;
    } else {
        worse_ = false;
    }
    const bool rise = worse_ && lastSeconds_ - worseSince_ >= kRiseAfterSeconds;
    if (estimate <= counted || rise) {
        shown_ = counted + ShareOf(elapsed, kShownTimeConstant) * (estimate - counted);
    } else {
        // A little worse than the count down: wait for the estimate to come down to the shown
        // value rather than count down faster than the transfer goes or move up and down.
        shown_ = std::min(estimate, shown_);
    }
    return shown_;
}
