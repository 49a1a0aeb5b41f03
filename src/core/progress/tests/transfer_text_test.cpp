// The speed and time-left texts and status line 2, in the shipped wording and in wordings a
// translation or an older catalogue might bring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "src/core/progress/transfer_rate.h"
#include "src/core/progress/transfer_text.h"

namespace {

constexpr double kKilobyte = 1024.0;
constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr double kEndless = std::numeric_limits<double>::infinity();
const double kNotANumber = std::nan("");

const wchar_t* const kKilobytes = L"{n} KB/秒";
const wchar_t* const kMegabytes = L"{n} MB/秒";
const TransferFormats kShipped = {kKilobytes, kMegabytes, L"残り約{n}秒", L"残り約{n}分",
                                  L"残り約{h}時間{m}分"};

struct RateCase {
    double bytesPerSecond;
    const wchar_t* kilobytes;
    const wchar_t* megabytes;
    const wchar_t* expected;
};

const RateCase kRateCases[] = {
    // Whole kilobytes, rounded, up to the last that does not read 1000.
    {0, kKilobytes, kMegabytes, L"0 KB/秒"},
    {511, kKilobytes, kMegabytes, L"0 KB/秒"},
    {512, kKilobytes, kMegabytes, L"1 KB/秒"},
    {850 * kKilobyte, kKilobytes, kMegabytes, L"850 KB/秒"},
    {999.49 * kKilobyte, kKilobytes, kMegabytes, L"999 KB/秒"},
    // Then megabytes with one decimal (never "1000 KB")...
    {999.5 * kKilobyte, kKilobytes, kMegabytes, L"1.0 MB/秒"},
    {1.2 * kMegabyte, kKilobytes, kMegabytes, L"1.2 MB/秒"},
    {1.25 * kMegabyte, kKilobytes, kMegabytes, L"1.3 MB/秒"},
    {9.94 * kMegabyte, kKilobytes, kMegabytes, L"9.9 MB/秒"},
    // ... and whole ones from 10 on (never "10.0").
    {9.95 * kMegabyte, kKilobytes, kMegabytes, L"10 MB/秒"},
    {12.4 * kMegabyte, kKilobytes, kMegabytes, L"12 MB/秒"},
    {12.5 * kMegabyte, kKilobytes, kMegabytes, L"13 MB/秒"},
    {kEndless, kKilobytes, kMegabytes, L"953674316 MB/秒"},
    // Unknown.
    {-1, kKilobytes, kMegabytes, L""},
    {kNotANumber, kKilobytes, kMegabytes, L""},
    // Wordings: a text without its placeholder as written, a missing one leaves the part out,
    // printf's markers and other braces are plain text.
    {850 * kKilobyte, L"KB/s", kMegabytes, L"KB/s"},
    {850 * kKilobyte, L"", kMegabytes, L""},
    {850 * kKilobyte, nullptr, nullptr, L""},
    {2 * kMegabyte, kKilobytes, nullptr, L""},
    {850 * kKilobyte, L"{n}/{n}", kMegabytes, L"850/850"},
    {850 * kKilobyte, L"%s%n {n} %d", kMegabytes, L"%s%n 850 %d"},
    {850 * kKilobyte, L"{N} {n {m} {} {n}", kMegabytes, L"{N} {n {m} {} 850"},
    {850 * kKilobyte, L"{n", kMegabytes, L"{n"},
    {2 * kMegabyte, kKilobytes, L"{n}MB/s", L"2.0MB/s"},
};

TEST(RateText, RoundsIntoTheRightUnitWhateverTheWording) {
    for (const RateCase& c : kRateCases) {
        EXPECT_EQ(RateText(c.bytesPerSecond, c.kilobytes, c.megabytes), c.expected)
            << c.bytesPerSecond << " B/s with \"" << (c.kilobytes ? c.kilobytes : L"(none)")
            << "\"";
    }
}

struct TimeCase {
    double seconds;
    TransferFormats formats;
    const wchar_t* expected;
};

const TimeCase kTimeCases[] = {
    // Under a minute, rounded up: a count down that says 0 while work remains reads as stuck.
    {0, kShipped, L"残り約5秒"},
    {3, kShipped, L"残り約5秒"},
    {5, kShipped, L"残り約5秒"},
    {5.1, kShipped, L"残り約10秒"},
    {10, kShipped, L"残り約10秒"},
    {10.1, kShipped, L"残り約20秒"},
    {49.9, kShipped, L"残り約50秒"},
    // What rounds up to a minute reads as one.
    {50.1, kShipped, L"残り約1分"},
    {60, kShipped, L"残り約1分"},
    {89, kShipped, L"残り約1分"},
    {90, kShipped, L"残り約2分"},
    {59 * 60 + 29, kShipped, L"残り約59分"},
    // From an hour on, hours and minutes (never "60 minutes").
    {59 * 60 + 30, kShipped, L"残り約1時間0分"},
    {3600 + 29 * 60 + 59, kShipped, L"残り約1時間30分"},
    {100 * 3600, kShipped, L"残り約100時間0分"},
    // Unknown.
    {-1, kShipped, L""},
    {kNotANumber, kShipped, L""},
    // Wordings.
    {30, {nullptr, nullptr, nullptr, L"{n} min", L"{h} h {m} min"}, L""},
    {30, {nullptr, nullptr, L"まもなく", nullptr, nullptr}, L"まもなく"},
    {300, {nullptr, nullptr, kKilobytes, L"", L"{h}:{m}"}, L""},
    {7200, {nullptr, nullptr, nullptr, nullptr, L"{h}時間以上"}, L"2時間以上"},
    {7260, {nullptr, nullptr, nullptr, nullptr, L"{m}/{h}/{n}"}, L"1/2/{n}"},
};

TEST(TimeLeftText, RoundsSensiblyWhateverTheWording) {
    for (const TimeCase& c : kTimeCases) {
        EXPECT_EQ(TimeLeftText(c.seconds, c.formats.seconds, c.formats.minutes,
                               c.formats.hoursMinutes),
                  c.expected)
            << c.seconds << " s";
    }
}

struct LineCase {
    const wchar_t* fileName;
    double bytesPerSecond;
    double secondsLeft;
    TransferFormats formats;
    const wchar_t* expected;
};

const LineCase kLineCases[] = {
    {L"map01.rez", 850 * kKilobyte, 20, kShipped, L"map01.rez  850 KB/秒  残り約20秒"},
    {L"map01.rez", 850 * kKilobyte, -1, kShipped, L"map01.rez  850 KB/秒"},
    {L"map01.rez", -1, 20, kShipped, L"map01.rez  残り約20秒"},
    {L"map01.rez", -1, -1, kShipped, L"map01.rez"},
    {L"", 1.2 * kMegabyte, 300, kShipped, L"1.2 MB/秒  残り約5分"},
    {L"", -1, -1, kShipped, L""},
    // A catalogue from before these texts: the file name as it always was.
    {L"map01.rez", 850 * kKilobyte, 20, {}, L"map01.rez"},
};

TEST(DownloadStatusText, JoinsThePartsThereAre) {
    for (const LineCase& c : kLineCases) {
        EXPECT_EQ(DownloadStatusText(c.fileName, c.bytesPerSecond, c.secondsLeft, c.formats),
                  c.expected)
            << c.fileName << ", " << c.bytesPerSecond << " B/s, " << c.secondsLeft << " s";
    }
}

// What the player's choices in the speed menu add to the line: the limit after the speed and
// time left, or the paused text after the file name.
TEST(StatusLineWith, AddsTheLimitOrThePauseAfterWhatIsShown) {
    const wchar_t* const kLimit = L"上限 {n} MB/秒";
    const struct {
        const wchar_t* line;
        const wchar_t* format;
        const wchar_t* number;  // "": no limit
        const wchar_t* expected;
    } limitCases[] = {
        {L"map01.rez  850 KB/秒  残り約20秒", kLimit, L"1", L"map01.rez  850 KB/秒  残り約20秒  上限 1 MB/秒"},
        {L"map01.rez", kLimit, L"0.5", L"map01.rez  上限 0.5 MB/秒"},
        {L"", kLimit, L"20", L"上限 20 MB/秒"},
        {L"map01.rez  850 KB/秒", kLimit, L"", L"map01.rez  850 KB/秒"},
        // Wordings: one without its number as written; an empty one adds nothing.
        {L"map01.rez", L"limited", L"1", L"map01.rez  limited"},
        {L"map01.rez", L"", L"1", L"map01.rez"},
        {L"map01.rez", nullptr, L"1", L"map01.rez"},
    };
    for (const auto& c : limitCases)
        EXPECT_EQ(StatusLineWith(c.line, LimitText(c.format, c.number)), c.expected) << c.line;

    const struct {
        const wchar_t* fileName;
        const wchar_t* paused;
        const wchar_t* expected;
    } pauseCases[] = {
        {L"map01.rez", L"ダウンロード一時停止中", L"map01.rez  ダウンロード一時停止中"},
        {L"", L"ダウンロード一時停止中", L"ダウンロード一時停止中"},
        {L"map01.rez", L"", L"map01.rez"},
    };
    for (const auto& c : pauseCases)
        EXPECT_EQ(StatusLineWith(c.fileName, c.paused), c.expected) << c.fileName;
}

// Straight from the estimator: the name alone until it knows the rate, then all three.
TEST(DownloadStatusText, ShowsWhatTheEstimatorKnows) {
    TransferRate rate;
    constexpr double kTotal = 60 * kMegabyte;
    rate.Sample(0.0, 0);
    EXPECT_EQ(DownloadStatusText(L"intro.bik", rate, static_cast<uint64_t>(kTotal), kShipped),
              L"intro.bik");
    for (double t = 0.5; t <= 3.0; t += 0.5) {
        rate.Sample(t, static_cast<uint64_t>(kMegabyte * t));
    }
    EXPECT_EQ(DownloadStatusText(L"intro.bik", rate, static_cast<uint64_t>(kTotal - 3 * kMegabyte),
                                 kShipped),
              L"intro.bik  1.0 MB/秒  残り約1分");
}

}  // namespace
