#include "src/core/progress/progress_meter.h"

#include <limits>

void ProgressMeter::TotalHigh(uint32_t high) {
    pendingHigh_ = high;
    pendingBytes_ = true;
}

void ProgressMeter::Total(uint32_t low) {
    total_ = (uint64_t{pendingHigh_} << 32) | low;
    countsBytes_ = pendingBytes_;
    pendingHigh_ = 0;
    pendingBytes_ = false;
    done_ = 0;
    received_ = 0;
    rate_.Restart();
}

void ProgressMeter::Advance(uint32_t value) {
    done_ += value;
    if (countsBytes_) received_ += value;
}

void ProgressMeter::Received(uint32_t bytes) { received_ += bytes; }

void ProgressMeter::Tick(double seconds) {
    if (received_ > 0) rate_.Sample(seconds, received_);
}

double ProgressMeter::Fraction() const {
    if (total_ == 0) return std::numeric_limits<double>::infinity();
    return static_cast<double>(done_) / static_cast<double>(total_);
}

double ProgressMeter::BytesPerSecond() const { return rate_.Known() ? rate_.BytesPerSecond() : -1; }

double ProgressMeter::SecondsLeft() {
    if (!rate_.Known() || done_ >= total_ || (!countsBytes_ && done_ == 0)) return -1;
    return rate_.SecondsLeft(RemainingBytes());
}

// What is left to receive: counted directly when the bar counts bytes; else the files left at
// the bytes per file so far (a guess that improves as files arrive; unknown before the first).
uint64_t ProgressMeter::RemainingBytes() const {
    if (countsBytes_) return total_ - done_;
    if (done_ == 0) return 0;
    const double perFile = static_cast<double>(received_) / static_cast<double>(done_);
    return static_cast<uint64_t>(perFile * static_cast<double>(total_ - done_));
}
