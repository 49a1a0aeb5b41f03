#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TransferRate;

// The texts of a download's speed and time left, and the status line that shows them beside the
// file name. The wording comes from the catalogue, which a translation replaces: its texts are
// never used as printf formats. A text names where its number goes with a placeholder that this
// code substitutes ({n}; {h} and {m} for hours and minutes). A text without its placeholder is
// shown as written; an empty or missing text (an older catalogue) leaves its part out.

// The catalogue's wording of the speed and time-left texts; null is the same as empty.
struct TransferFormats {
    const wchar_t* kilobytesPerSecond = nullptr;  // {n}: whole kilobytes per second
    const wchar_t* megabytesPerSecond = nullptr;  // {n}: "1.2" below 10 MB, whole above
    const wchar_t* seconds = nullptr;             // {n}: seconds, in steps of 5 or 10
    const wchar_t* minutes = nullptr;             // {n}: minutes
    const wchar_t* hoursMinutes = nullptr;        // {h} hours and {m} minutes
};

// Every `{name}` in `format` replaced by `value`; with no `{name}` in it, the format as written.
std::wstring Substitute(std::wstring_view format, std::wstring_view name, std::wstring_view value);

// "850 KB/s" style (1 KB = 1024 bytes): whole kilobytes below 1000 KB, megabytes with one decimal
// below 10, whole megabytes above. Empty for a negative rate or one that is not a number.
std::wstring RateText(double bytesPerSecond, const wchar_t* kilobytesFormat,
                      const wchar_t* megabytesFormat);

// "about 20 seconds left" style: under a minute rounded up to 5 or 10 seconds (a count down
// should not say 0 while work remains), then whole minutes, then hours and minutes. Empty for a
// negative time (unknown) or one that is not a number.
std::wstring TimeLeftText(double seconds, const wchar_t* secondsFormat,
                         const wchar_t* minutesFormat, const wchar_t* hoursMinutesFormat);

// Status line 2 during a download: the file name, the speed and the time left, separated by two
// spaces (as wide as one full-width space in the status font, and readable in any code page),
// empty parts left out. `bytesPerSecond` and `secondsLeft` are negative while unknown.
std::wstring DownloadStatusText(std::wstring_view fileName, double bytesPerSecond,
                                double secondsLeft, const TransferFormats& formats);

// `line` with `more` after it, two spaces between as between the line's other texts; an empty
// `more` leaves the line as it is, an empty line gives `more` alone.
std::wstring StatusLineWith(std::wstring_view line, std::wstring_view more);

// "limit 2 MB/s" style: the player's speed limit `number` (as the speed menu writes it, "0.5")
// in `format` at {n}. Empty without a number (no limit) or without a format.
std::wstring LimitText(const wchar_t* format, std::wstring_view number);

// The same from the estimator, with `remaining` bytes still to come: the speed once it is known,
// the time left when it is (which moves the estimator's count down along).
std::wstring DownloadStatusText(std::wstring_view fileName, TransferRate& rate,
                                uint64_t remaining, const TransferFormats& formats);
