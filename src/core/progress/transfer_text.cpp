/*
 * Turns a download's rate and time left into texts in the catalogue's wording, then joins them
 * into the status line. RateText and TimeLeftText each pick a unit by rounding, and Filled puts
 * the number into that unit's text through Substitute. Append joins the non-empty parts with two
 * spaces. The estimator overload calls SecondsLeft on every build, which also moves the
 * estimator's smoothed count down along.
 */
#include "src/core/progress/transfer_text.h"

#include <algorithm>
#include <cmath>

#include "src/core/progress/transfer_rate.h"

namespace {

constexpr double kKilobyte = 1024.0;
constexpr double kMegabyte = 1024.0 * 1024.0;
// Far beyond any real download; keeps the conversions to integers defined.
constexpr double kFastestRate = 1e15;
constexpr double kLongestTime = 1e9;

std::wstring_view Text(const wchar_t* format) { return format ? format : L""; }

std::wstring Number(long long value) { return std::to_wstring(value); }

// One decimal without the C library's locale: "1.2", never "1,2".
std::wstring Tenths(long long tenths) {
    // Only called with 10 to 99 tenths, so both parts are non-negative: 13 gives "1" + "." + "3" =
    // "1.3".
    return Number(tenths / 10) + L"." + Number(tenths % 10);
}

std::wstring Filled(const wchar_t* format, std::wstring_view value) {
    const std::wstring_view text = Text(format);
    if (text.empty()) return {};
    return Substitute(text, L"n", value);
}

// Under a minute in steps of 5 up to 10 seconds, of 10 above; 0 when it rounds to a minute.
long long RoundedSeconds(double seconds) {
    // 49.9 s gives ceil(4.99) * 10 = 50. 50.1 s gives 60, which returns 0, so the caller falls
    // through to minutes and shows 1 minute.
    if (seconds <= 10.0) return seconds <= 5.0 ? 5 : 10;
    const long long tens = static_cast<long long>(std::ceil(seconds / 10.0)) * 10;
    return tens < 60 ? tens : 0;
}

void Append(std::wstring& line, std::wstring_view part) {
    if (part.empty()) return;
    if (!line.empty()) line += L"  ";
    line += part;
}

}  // namespace

std::wstring Substitute(std::wstring_view format, std::wstring_view name, std::wstring_view value) {
    const std::wstring placeholder = L"{" + std::wstring(name) + L"}";
    std::wstring result;
    size_t from = 0;
    // The search resumes after the placeholder just replaced, never inside the inserted value. So
    // a value that contains the placeholder is not substituted again.
    for (size_t at = format.find(placeholder); at != std::wstring_view::npos;
         at = format.find(placeholder, from)) {
        result.append(format.substr(from, at - from));
        result.append(value);
        from = at + placeholder.size();
    }
    result.append(format.substr(from));
    return result;
}

std::wstring RateText(double bytesPerSecond, const wchar_t* kilobytesFormat,
                      const wchar_t* megabytesFormat) {
    // The negated comparison also turns NaN away, which a plain `< 0` test would let through.
    if (!(bytesPerSecond >= 0.0)) return {};
    const double rate = std::fmin(bytesPerSecond, kFastestRate);
    const long long kilobytes = std::llround(rate / kKilobyte);
    // 999.5 KB rounds to 1000, so it goes on to megabytes and reads "1.0" rather than "1000 KB".
    if (kilobytes < 1000) return Filled(kilobytesFormat, Number(kilobytes));
    const double megabytes = rate / kMegabyte;
    const long long tenths = std::llround(megabytes * 10.0);
    // 9.95 MB is 99.5 tenths, which rounds to 100, so it is shown whole as "10", never "10.0".
    if (tenths < 100) return Filled(megabytesFormat, Tenths(tenths));
    return Filled(megabytesFormat, Number(std::llround(megabytes)));
}

std::wstring TimeLeftText(double seconds, const wchar_t* secondsFormat,
                          const wchar_t* minutesFormat, const wchar_t* hoursMinutesFormat) {
    if (!(seconds >= 0.0)) return {};
    const double time = std::fmin(seconds, kLongestTime);
    if (time < 60.0) {
        const long long rounded = RoundedSeconds(time);
        if (rounded > 0) return Filled(secondsFormat, Number(rounded));
    }
    const long long minutes = std::max(1LL, std::llround(time / 60.0));
    // 3570 s is 59.5 minutes, which rounds to 60 and so takes the hours text: 1 hour 0 minutes.
    if (minutes < 60) return Filled(minutesFormat, Number(minutes));
    const std::wstring_view text = Text(hoursMinutesFormat);
    if (text.empty()) return {};
    // {h} is replaced before {m}. The inserted values are digits only, so neither substitution can
    // create a placeholder for the other.
    return Substitute(Substitute(text, L"h", Number(minutes / 60)), L"m", Number(minutes % 60));
}

std::wstring DownloadStatusText(std::wstring_view fileName, double bytesPerSecond,
                                double secondsLeft, const TransferFormats& formats) {
    std::wstring line(fileName);
    Append(line, RateText(bytesPerSecond, formats.kilobytesPerSecond, formats.megabytesPerSecond));
    Append(line, TimeLeftText(secondsLeft, formats.seconds, formats.minutes, formats.hoursMinutes));
    return line;
}

std::wstring StatusLineWith(std::wstring_view line, std::wstring_view more) {
    std::wstring joined(line);
    Append(joined, more);
    return joined;
}

std::wstring LimitText(const wchar_t* format, std::wstring_view number) {
    if (number.empty()) return {};
    return Filled(format, number);
}

std::wstring DownloadStatusText(std::wstring_view fileName, TransferRate& rate,
                                uint64_t remaining, const TransferFormats& formats) {
    const double secondsLeft = rate.SecondsLeft(remaining);
    // While unknown, -1 leaves the speed part out. A known but stalled transfer still shows 0 KB.
    const double bytesPerSecond = rate.Known() ? rate.BytesPerSecond() : -1.0;
    return DownloadStatusText(fileName, bytesPerSecond, secondsLeft, formats);
}
