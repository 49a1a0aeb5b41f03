// The download's speed and time left, fed with synthetic transfers: what the player would see on
// a steady line, a bursty one, a stall, a resumed transfer and a slow start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "src/core/progress/transfer_rate.h"

namespace {

constexpr double kKilobyte = 1024.0;
constexpr double kMegabyte = 1024.0 * 1024.0;
// The downloader reports whole reads of this size.
constexpr double kReadSize = 16.0 * kKilobyte;
// How much a shown time left may go up from one sample to the next while the transfer is steady.
constexpr double kCountDownSlack = 0.25;

// The true transfers: bytes received by second t.
double SteadyMegabyte(double t) { return kMegabyte * t; }
// Half a second at 2 MB/s, half a second of nothing: 1 MB/s on average.
double HalfSecondBursts(double t) {
    const double whole = std::floor(t);
    return 2.0 * kMegabyte * (0.5 * whole + std::min(t - whole, 0.5));
}
// 256 KB arriving at once at every whole second.
double SecondPieces(double t) { return 256.0 * kKilobyte * std::floor(t); }
// 1.5 s of connecting, then a rise to 500 KB/s over 3 s.
double SlowStart(double t) {
    constexpr double kRate = 500.0 * kKilobyte;
    if (t < 1.5) return 0.0;
    if (t < 4.5) return kRate * (t - 1.5) * (t - 1.5) / 6.0;
    return kRate * 1.5 + kRate * (t - 4.5);
}
double StallAfter20(double t) { return kMegabyte * std::min(t, 20.0); }
// The same stall, over after 30 s at a lower rate.
double ResumeAt50(double t) {
    return StallAfter20(t) + 400.0 * kKilobyte * std::max(0.0, t - 50.0);
}

// While the transfer runs at `rate`, the shown rate is within `tolerance` of it, and the time
// left counts down steadily and stays within `tolerance` of the truth (and a second).
struct SteadySpan {
    double from;
    double to;
    double rate;
    double tolerance;
};

// What is shown at one moment; a negative left bound means "unknown".
struct Moment {
    double at;
    bool known;
    double rateLow;
    double rateHigh;
    double leftLow;
    double leftHigh;
};

constexpr double kAny = std::numeric_limits<double>::infinity();

struct RateCase {
    const char* name;
    double (*bytesAt)(double);
    std::vector<double> intervals;  // between samples, repeated
    double end;
    double total;  // bytes of the whole download
    std::vector<SteadySpan> steady;
    std::vector<Moment> moments;
};

const RateCase kCases[] = {
    {"steady, uneven sample intervals", SteadyMegabyte, {0.05, 0.2, 0.13, 0.4, 0.02}, 60,
     120 * kMegabyte, {{2.5, 60, kMegabyte, 0.03}}, {{1.9, false, 0, 0, -1, -1}}},
    {"bursts of half a second", HalfSecondBursts, {0.1}, 60, 100 * kMegabyte,
     {{12, 60, kMegabyte, 0.1}}, {}},
    {"a piece every second", SecondPieces, {0.1, 0.25, 0.25, 0.25, 0.15}, 60, 30 * kMegabyte,
     {{12, 60, 256 * kKilobyte, 0.15}}, {}},
    {"slow start", SlowStart, {0.1}, 60, 50 * kMegabyte, {{20, 60, 500 * kKilobyte, 0.05}},
     // Connecting: nothing moved, nothing known however long it takes.
     {{1.45, false, 0, 0, -1, -1},
      // Rising: known, but far below the coming rate.
      {3.0, true, 1, 250 * kKilobyte, 60, kAny}}},
    {"stall", StallAfter20, {0.5}, 60, 100 * kMegabyte, {{5, 20, kMegabyte, 0.03}},
     // The rate falls at once and the time left grows; the count down does not go on meanwhile.
     {{26, true, 0, 0.3 * kMegabyte, 75, kAny},
      {30, true, 0, 0.1 * kMegabyte, 150, kAny},
      // Stalled for good: nothing moves, and how long it will take is unknown.
      {36, true, 0, 0, -1, -1},
      {60, true, 0, 0, -1, -1}}},
    {"resumed after a stall", ResumeAt50, {0.5}, 100, 100 * kMegabyte,
     {{5, 20, kMegabyte, 0.03}, {56, 100, 400 * kKilobyte, 0.05}},
     {{45, true, 0, 0, -1, -1},
      // The new rate is measured afresh rather than climbed to from nothing.
      {51, false, 0, 0, -1, -1},
      {53, true, 380 * kKilobyte, 420 * kKilobyte, 190, 215}}},
};

const SteadySpan* SpanAt(const RateCase& c, double t) {
    for (const SteadySpan& span : c.steady) {
        if (t >= span.from && t <= span.to) return &span;
    }
    return nullptr;
}

TEST(TransferRate, FollowsEachKindOfTransfer) {
    for (const RateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TransferRate rate;
        size_t nextMoment = 0;
        double previousLeft = -1.0;
        const SteadySpan* previousSpan = nullptr;
        size_t step = 0;
        for (double t = 0.0; t <= c.end; t += c.intervals[step++ % c.intervals.size()]) {
            const double received = std::floor(c.bytesAt(t) / kReadSize) * kReadSize;
            rate.Sample(t, static_cast<uint64_t>(received));
            const double remaining = std::max(0.0, c.total - received);
            const double left = rate.SecondsLeft(static_cast<uint64_t>(remaining));
            const double shown = rate.BytesPerSecond();
            SCOPED_TRACE(testing::Message() << "at " << t << " s: " << shown << " B/s, " << left
                                            << " s left");

            if (t < TransferRate::kWarmUpSeconds) {
                EXPECT_FALSE(rate.Known());
            }
            if (!rate.Known()) {
                EXPECT_EQ(shown, 0.0);
                EXPECT_LT(left, 0.0);
            }
            const SteadySpan* span = SpanAt(c, t);
            if (span != nullptr) {
                EXPECT_NEAR(shown, span->rate, span->rate * span->tolerance);
                const double truth = remaining / span->rate;
                EXPECT_NEAR(left, truth, truth * span->tolerance + 1.0);
                if (span == previousSpan) {
                    EXPECT_LE(left, previousLeft + kCountDownSlack);
                }
            }
            previousSpan = span;
            previousLeft = left;

            if (nextMoment < c.moments.size() && t >= c.moments[nextMoment].at) {
                const Moment& m = c.moments[nextMoment++];
                SCOPED_TRACE(testing::Message() << "the moment at " << m.at << " s");
                EXPECT_EQ(rate.Known(), m.known);
                EXPECT_GE(shown, m.rateLow);
                EXPECT_LE(shown, m.rateHigh);
                if (m.leftLow < 0.0) {
                    EXPECT_LT(left, 0.0);
                } else {
                    EXPECT_GE(left, m.leftLow);
                    EXPECT_LE(left, m.leftHigh);
                }
            }
        }
        EXPECT_EQ(nextMoment, c.moments.size()) << "a moment after the end of the transfer";
    }
}

// A new phase starts from nothing: neither the old rate nor the old count down leak into it.
TEST(TransferRate, RestartForgetsThePhaseBefore) {
    TransferRate rate;
    for (double t = 0.0; t <= 10.0; t += 0.5) {
        rate.Sample(t, static_cast<uint64_t>(SteadyMegabyte(t)));
        rate.SecondsLeft(static_cast<uint64_t>(100 * kMegabyte - SteadyMegabyte(t)));
    }
    ASSERT_TRUE(rate.Known());

    rate.Restart();
    EXPECT_FALSE(rate.Known());
    constexpr double kSlower = 100.0 * kKilobyte;
    for (double t = 10.0; t <= 13.0; t += 0.5) {
        const double received = kSlower * (t - 10.0);
        rate.Sample(t, static_cast<uint64_t>(received));
        const double left = rate.SecondsLeft(static_cast<uint64_t>(10 * kMegabyte - received));
        if (t - 10.0 < TransferRate::kWarmUpSeconds) {
            EXPECT_FALSE(rate.Known()) << "at " << t << " s";
            continue;
        }
        EXPECT_NEAR(rate.BytesPerSecond(), kSlower, kSlower * 0.01) << "at " << t << " s";
        const double truth = (10 * kMegabyte - received) / kSlower;
        EXPECT_NEAR(left, truth, truth * 0.01) << "at " << t << " s";
    }
}

struct Sample {
    double seconds;
    double received;
};

// Samples that break the promises (time or count going back, a clock that is not a number, many
// reports at one instant) give neither a negative nor an endless rate: the estimate starts again
// from them or waits for time to move.
struct OddCase {
    const char* name;
    std::vector<Sample> samples;
    double rateLow;
    double rateHigh;
};

const OddCase kOddCases[] = {
    {"time goes back", {{0, 0}, {1, kMegabyte}, {2, 2 * kMegabyte}, {1.5, 2.5 * kMegabyte},
                        {3.5, 4.5 * kMegabyte}},
     kMegabyte, kMegabyte},
    {"count goes back", {{0, 0}, {1, kMegabyte}, {2, 2 * kMegabyte}, {3, 0}, {5, 2 * kMegabyte}},
     kMegabyte, kMegabyte},
    {"the clock is not a number",
     {{0, 0}, {std::nan(""), 5 * kMegabyte}, {kAny, 6 * kMegabyte}, {2, 2 * kMegabyte}},
     kMegabyte, kMegabyte},
    // Bytes reported at one instant count with the next piece: 3 MB in the second second.
    {"reports at one instant", {{0, 0}, {1, kMegabyte}, {1, 2 * kMegabyte}, {1, 3 * kMegabyte},
                                {2, 4 * kMegabyte}},
     1.5 * kMegabyte, 3 * kMegabyte},
    {"a huge jump", {{0, 0}, {1, 1}, {2, 1e18}}, 1e17, 1e18},
};

TEST(TransferRate, OddSamplesGiveNoNegativeOrEndlessRate) {
    for (const OddCase& c : kOddCases) {
        SCOPED_TRACE(c.name);
        TransferRate rate;
        for (const Sample& sample : c.samples) {
            rate.Sample(sample.seconds, static_cast<uint64_t>(sample.received));
            const double shown = rate.BytesPerSecond();
            EXPECT_TRUE(std::isfinite(shown) && shown >= 0.0) << shown;
            const double left = rate.SecondsLeft(1000);
            EXPECT_TRUE(left < 0.0 || std::isfinite(left)) << left;
        }
        EXPECT_TRUE(rate.Known());
        // (Rounding of the average's arithmetic aside.)
        EXPECT_GE(rate.BytesPerSecond(), c.rateLow * (1 - 1e-9));
        EXPECT_LE(rate.BytesPerSecond(), c.rateHigh * (1 + 1e-9));
    }
}

}  // namespace
