// The bar's progress as the tasks post it: downloads of very different sizes, counted in bytes
// (totals beyond 4 GiB in two posts) or in files, with the bytes for the speed beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "src/core/progress/progress_meter.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// The posts of one download of files of these sizes, in pieces of at most `piece` bytes (the
// downloader's progress step), the total in bytes as a task sends it.
void PostDownload(ProgressMeter& meter, const std::vector<uint64_t>& sizes, uint32_t piece,
                  std::vector<double>* fractions) {
    uint64_t total = 0;
    for (const uint64_t size : sizes) total += size;
    meter.TotalHigh(static_cast<uint32_t>(total >> 32));
    meter.Total(static_cast<uint32_t>(total));
    for (const uint64_t size : sizes) {
        for (uint64_t left = size; left > 0;) {
            const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(left, piece));
            meter.Advance(step);
            left -= step;
            fractions->push_back(meter.Fraction());
        }
    }
}

TEST(ProgressMeterTest, ABarOfBytesFollowsTheBytesAndEndsFull) {
    struct Case {
        const char* name;
        std::vector<uint64_t> sizes;
        uint32_t piece;
    };
    const Case cases[] = {
        {"one byte", {1}, 122940},
        {"a 2 KB file beside a 500 MB one", {2048, 500ull << 20, 2048}, 131072},
        {"many small files", std::vector<uint64_t>(300, 4096), 131072},
        {"a package just under 4 GiB", {4 * kGiB - 1}, 1u << 30},
        {"a game of 9 GiB, over the 32-bit total", {5 * kGiB, 3 * kGiB, kGiB}, 1u << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressMeter meter;
        std::vector<double> fractions;
        PostDownload(meter, c.sizes, c.piece, &fractions);

        EXPECT_TRUE(meter.CountsBytes());
        ASSERT_FALSE(fractions.empty());
        for (size_t i = 1; i < fractions.size(); ++i) ASSERT_GE(fractions[i], fractions[i - 1]);
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        EXPECT_FALSE(meter.Downloading());  // done: no speed to show any more
    }
}

// The 500 MB file moves the bar by what it is worth, not by one file in three.
TEST(ProgressMeterTest, AFileMovesTheBarByItsShareOfTheBytes) {
    ProgressMeter meter;
    std::vector<double> fractions;
    PostDownload(meter, {2048}, 131072, &fractions);  // a first piece of work: replaced below
    fractions.clear();
    PostDownload(meter, {2048, 500ull << 20, 2048}, 131072, &fractions);
    EXPECT_LT(fractions.front(), 0.00001);              // the small file done
    EXPECT_GT(fractions[fractions.size() - 2], 0.9999);  // the big one too
}

// A total without its high half counts files, as the bar always did; the bytes received beside
// it feed only the speed, and the time left is unknown until a file is done.
TEST(ProgressMeterTest, ABarOfFilesCountsFilesAndStillHearsTheBytes) {
    ProgressMeter meter;
    meter.Total(4);
    meter.Received(100000);
    EXPECT_FALSE(meter.CountsBytes());
    EXPECT_DOUBLE_EQ(meter.Fraction(), 0.0);
    EXPECT_TRUE(meter.Downloading());
    for (int second = 0; second <= 10; ++second) {
        meter.Received(100000);
        meter.Tick(second);
    }
    EXPECT_LT(meter.SecondsLeft(), 0.0);  // no file done yet: nothing to go by
    meter.Advance(1);
    EXPECT_DOUBLE_EQ(meter.Fraction(), 0.25);
    EXPECT_GT(meter.BytesPerSecond(), 0.0);
    EXPECT_GT(meter.SecondsLeft(), 0.0);
}

TEST(ProgressMeterTest, ANewPieceOfWorkStartsAfresh) {
    ProgressMeter meter;
    meter.TotalHigh(1);
    meter.Total(0);
    meter.Advance(1000);
    meter.Total(3);  // extraction: three files, no high half before it
    EXPECT_FALSE(meter.CountsBytes());
    EXPECT_FALSE(meter.Downloading());
    EXPECT_DOUBLE_EQ(meter.Fraction(), 0.0);
    EXPECT_LT(meter.BytesPerSecond(), 0.0);
    meter.Total(0);
    EXPECT_TRUE(std::isinf(meter.Fraction()));  // nothing to do: the clamp shows a full bar
}

// The player pauses a download of 1 MiB a second for half a minute (the window does not sample
// then; a read under way still brings a last piece) and resumes it at 2 MiB a second. The speed
// is unknown until the new rate has warmed up and then is the new rate, not an average with the
// pause, which would show a slow climb out of a stall the player asked for.
TEST(ProgressMeterTest, AfterAPauseTheSpeedStartsAfresh) {
    constexpr uint32_t kMiB = 1u << 20;
    ProgressMeter meter;
    meter.TotalHigh(0);
    meter.Total(100 * kMiB);
    double seconds = 0;
    for (; seconds <= 10; seconds += 0.5) {
        meter.Advance(kMiB / 2);
        meter.Tick(seconds);
    }
    EXPECT_NEAR(meter.BytesPerSecond(), kMiB, kMiB * 0.05);

    meter.Advance(kMiB / 16);
    seconds += 30;
    meter.RestartRate();
    const double fraction = meter.Fraction();
    EXPECT_LT(meter.BytesPerSecond(), 0.0);
    EXPECT_LT(meter.SecondsLeft(), 0.0);
    EXPECT_TRUE(meter.Downloading());
    for (const double resumed = seconds; seconds <= resumed + 6; seconds += 0.5) {
        meter.Tick(seconds);
        meter.Advance(kMiB);
    }
    EXPECT_GT(meter.Fraction(), fraction);  // the bar kept its count and went on
    EXPECT_NEAR(meter.BytesPerSecond(), 2.0 * kMiB, 2.0 * kMiB * 0.05);
    EXPECT_GT(meter.SecondsLeft(), 0.0);
}

}  // namespace
