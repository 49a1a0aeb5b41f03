#pragma once

#include <cstdint>

// Speed and time left of a download from samples of (seconds, bytes received so far), for the
// status line beside the file name.
//
// The rate is an exponentially weighted moving average of the rate between samples, with a time
// constant of kRateTimeConstant seconds: each piece of the transfer weighs by how long it took,
// not by how often it was reported, so uneven sample intervals and bursty arrivals (big pieces,
// then nothing) average out to the true rate. The average starts empty and is divided by the
// weight gathered so far, so the first seconds are not dragged towards zero; it is not shown
// before kWarmUpSeconds have passed and some bytes have moved, because the first pieces of a
// connection say little about its speed.
//
// A stall shows only if the owner keeps sampling while nothing arrives (a timer tick with the
// unchanged count): the average then decays towards zero and the time left grows. Once nothing
// has arrived for kStallSeconds the rate is 0 (still Known: "nothing moves" is what the player
// should see) and the time left unknown, since a stall says nothing about when it will end. When
// bytes flow again after such a stall the average starts afresh, so the shown rate is the new
// one after a warm-up rather than a slow climb out of the stall.
//
// The time left is smoothed on its own: it counts down by the time that passed and follows a
// lower estimate gently; it rises only when the estimate has been clearly worse (by
// kRiseFraction and kRiseSeconds) for kRiseAfterSeconds, so that the player sees a steady count
// down rather than one that jumps with each burst.
class TransferRate {
public:
    static constexpr double kRateTimeConstant = 4.0;
    static constexpr double kWarmUpSeconds = 2.0;
    static constexpr double kStallSeconds = 15.0;
    static constexpr double kShownTimeConstant = 2.0;
    static constexpr double kRiseFraction = 0.15;
    static constexpr double kRiseSeconds = 3.0;
    static constexpr double kRiseAfterSeconds = 4.0;
    // Beyond this the estimate is no use to anyone: shown as unknown.
    static constexpr double kLongestSecondsLeft = 100.0 * 3600.0;

    // A new download phase: forgets everything.
    void Restart();
    // `seconds` is read from any steady clock and never goes back, `received` never goes back
    // either. A sample that breaks this is taken as a new starting point rather than as a
    // negative rate.
    void Sample(double seconds, uint64_t received);
    // A sensible estimate exists: the warm-up has passed and bytes have moved.
    bool Known() const;
    // The smoothed rate; 0 while not Known and once stalled.
    double BytesPerSecond() const;
    // Seconds left for `remaining` bytes at the time of the last sample; negative while unknown
    // (not Known, stalled, or beyond kLongestSecondsLeft). Smoothed between calls as above.
    double SecondsLeft(uint64_t remaining);

private:
    void StartAverage(double seconds, uint64_t received);
    bool Stalled() const;
    double RawSecondsLeft(uint64_t remaining) const;
    void ForgetShown() { shownKnown_ = false; }

    bool started_ = false;
    double averageStart_ = 0.0;   // when the current average began
    uint64_t averageBytes_ = 0;   // the count then
    double lastSeconds_ = 0.0;
    uint64_t lastReceived_ = 0;
    double lastArrival_ = 0.0;    // the last sample that brought bytes
    double average_ = 0.0;        // the weighted rate, not yet divided by its weight
    double weight_ = 0.0;         // 1 - exp(-time averaged / time constant)

    bool shownKnown_ = false;
    double shown_ = 0.0;
    double shownAt_ = 0.0;
    bool worse_ = false;
    double worseSince_ = 0.0;
};
