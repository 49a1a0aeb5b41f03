// The speed limit and the pause that every transfer of a run shares, driven by a synthetic
// clock: what the transfers are granted over time is what the player's limit allows, however
// they ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "src/core/pace/speed_steps.h"
#include "src/core/pace/transfer_pace.h"

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;

// Transfers reading from one pace: each asks for `piece` bytes when it is not waiting or busy
// with its last grant (a millisecond), in turns, and the clock moves to the earliest moment one
// of them may ask again.
struct Reader {
    uint64_t piece;
    uint64_t readyAt = 0;
    uint64_t received = 0;
};

// Runs the readers from `from` to `until` (milliseconds); returns the bytes granted in all.
uint64_t ReadFor(TransferPace& pace, std::vector<Reader>& readers, uint64_t from,
                 uint64_t until) {
    uint64_t total = 0;
    size_t first = 0;
    for (uint64_t now = from; now < until; first = (first + 1) % readers.size()) {
        uint64_t next = until;
        for (size_t turn = 0; turn < readers.size(); ++turn) {
            Reader& reader = readers[(first + turn) % readers.size()];
            if (reader.readyAt <= now) {
                uint64_t wait = 0;
                const uint64_t granted = pace.Allowance(reader.piece, now, &wait);
                reader.received += granted;
                total += granted;
                reader.readyAt = now + (granted > 0 || wait == 0 ? 1 : wait);
            }
            next = std::min(next, reader.readyAt);
        }
        now = next;
    }
    return total;
}

struct RateCase {
    const char* what;
    uint32_t kilobytesPerSecond;
    uint64_t piece;
    size_t transfers;
    uint64_t milliseconds;
};

const RateCase kRateCases[] = {
    {"0.5 MB/s, 64 KiB reads", 512, 65536, 1, 10000},
    {"1 MB/s, reads of a byte more than the burst", 1024, 262145, 1, 10000},
    {"1 MB/s shared by four transfers", 1024, 65536, 4, 10000},
    {"20 MB/s shared by eight transfers of 1 MiB reads", 20480, 1048576, 8, 5000},
    {"0.5 MB/s, small reads", 512, 1000, 3, 4000},
};

TEST(TransferPace, HoldsTheRateOverBurstsAndAmongTransfers) {
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(c.what);
        TransferPace pace;
        const uint64_t rate = BytesPerSecondOf(c.kilobytesPerSecond);
        pace.SetLimit(rate, 0);
        std::vector<Reader> readers(c.transfers, Reader{c.piece});
        const uint64_t total = ReadFor(pace, readers, 0, c.milliseconds);
        // Never more than the full bucket at the start and the rate after it ...
        const uint64_t most = std::max(rate / 4, uint64_t{16384}) + rate * c.milliseconds / 1000;
        EXPECT_LE(total, most);
        // ... and the line is used: no less than the rate, less one grant's rounding.
        EXPECT_GE(total, rate * c.milliseconds / 1000 - TransferPace::kLeastGrant);
        // Every transfer gets its turn.
        for (const Reader& reader : readers) EXPECT_GT(reader.received, 0u);
    }
}

TEST(TransferPace, AWaitAfterAnIdleSpellBringsNoMoreThanTheBurst) {
    TransferPace pace;
    pace.SetLimit(kMegabyte, 0);
    uint64_t wait = 0;
    // An hour without reads: the next grant is still a quarter second's worth at most.
    EXPECT_EQ(pace.Allowance(100 * kMegabyte, 3600 * 1000, &wait), kMegabyte / 4);
    EXPECT_EQ(pace.Allowance(100 * kMegabyte, 3600 * 1000, &wait), 0u);
    // Told how long until the least grant is there: 4 KiB at 1 MiB/s is 4 ms.
    EXPECT_EQ(wait, 4u);
    EXPECT_EQ(pace.Allowance(100 * kMegabyte, 3600 * 1000 + 4, &wait), 4194u);
}

TEST(TransferPace, ALimitChangedMidRunHoldsFromThen) {
    TransferPace pace;
    std::vector<Reader> readers(2, Reader{65536});
    pace.SetLimit(BytesPerSecondOf(512), 0);
    const uint64_t slow = ReadFor(pace, readers, 0, 4000);
    pace.SetLimit(BytesPerSecondOf(5120), 4000);
    const uint64_t fast = ReadFor(pace, readers, 4000, 8000);
    pace.SetLimit(0, 8000);
    uint64_t wait = 0;
    EXPECT_NEAR(static_cast<double>(slow), 4 * 512 * 1024.0, 140000);
    EXPECT_NEAR(static_cast<double>(fast), 4 * 5120 * 1024.0, 1400000);
    // No limit: every read gets what it asks for, without a wait.
    EXPECT_EQ(pace.Allowance(50 * kMegabyte, 8000, &wait), 50 * kMegabyte);
    EXPECT_EQ(wait, 0u);
}

TEST(TransferPace, APauseGrantsNothingUntilResumed) {
    TransferPace pace;
    uint64_t wait = 7;
    pace.Pause();
    EXPECT_TRUE(pace.Paused());
    // Paused, with or without a limit: nothing, and no wait that would end by itself.
    EXPECT_EQ(pace.Allowance(65536, 0, &wait), 0u);
    EXPECT_EQ(wait, 0u);
    pace.SetLimit(kMegabyte, 0);
    std::vector<Reader> readers(3, Reader{65536});
    EXPECT_EQ(ReadFor(pace, readers, 0, 5000), 0u);
    pace.Resume();
    // Resumed at 5 s with the bucket full from its long rest: a burst, then the rate.
    const uint64_t after = ReadFor(pace, readers, 5000, 7000);
    EXPECT_LE(after, kMegabyte / 4 + 2 * kMegabyte);
    EXPECT_GE(after, 2 * kMegabyte - TransferPace::kLeastGrant);
}

TEST(TransferPace, UnusedBytesGoBackToTheBucket) {
    TransferPace pace;
    pace.SetLimit(kMegabyte, 0);
    uint64_t wait = 0;
    ASSERT_EQ(pace.Allowance(kMegabyte / 4, 0, &wait), kMegabyte / 4);
    EXPECT_EQ(pace.Allowance(65536, 0, &wait), 0u);
    pace.GiveBack(65536);
    EXPECT_EQ(pace.Allowance(65536, 0, &wait), 65536u);
    // Never beyond the bucket's size.
    pace.GiveBack(100 * kMegabyte);
    EXPECT_EQ(pace.Allowance(100 * kMegabyte, 0, &wait), kMegabyte / 4);
}

TEST(SpeedSteps, OnlyTheMenusStepsAreTaken) {
    for (const uint32_t step : kSpeedSteps) EXPECT_TRUE(IsSpeedStep(step)) << step;
    for (const uint32_t other : {1u, 511u, 513u, 1000u, 4096u, 20481u, 0xFFFFFFFFu})
        EXPECT_FALSE(IsSpeedStep(other)) << other;
    EXPECT_EQ(SpeedStepNumber(512), L"0.5");
    EXPECT_EQ(SpeedStepNumber(1024), L"1");
    EXPECT_EQ(SpeedStepNumber(20480), L"20");
}

}  // namespace
