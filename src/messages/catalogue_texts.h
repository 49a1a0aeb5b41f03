#pragma once

#include <cstdint>

// The message catalogue's texts by what they say, for MessageCatalog::Text(index): index i is
// message MSG_(i + 1) of lcmsg.gli. One list, so that every task and the window name a text the
// same way.
namespace catalogue {
inline constexpr uint32_t kWillBeInstalled = 1;  // "... will be installed" (after the title)
inline constexpr uint32_t kClickOk = 5;          // to go on, click OK
inline constexpr uint32_t kCheckingVersion = 6;  // checking the game version
inline constexpr uint32_t kConnecting = 7;       // connecting to the server
inline constexpr uint32_t kReadingList = 8;      // reading the file list
inline constexpr uint32_t kDownloading = 9;      // downloading files
inline constexpr uint32_t kDecompressing = 10;   // decompressing
inline constexpr uint32_t kPleaseWait = 13;      // please wait
inline constexpr uint32_t kUpdating = 14;        // updating
inline constexpr uint32_t kMakingArchives = 16;  // creating resource files
inline constexpr uint32_t kDeletingFiles = 17;   // deleting temporary files
inline constexpr uint32_t kCopying = 18;         // copying what the game needs
inline constexpr uint32_t kStopQuestion = 19;    // stop the installation?
inline constexpr uint32_t kNoGameInfo = 20;      // shown when gvi.dat has no GAME_INFO
inline constexpr uint32_t kFatalError = 25;      // a fatal error; the launcher closes
inline constexpr uint32_t kUnpackFailed = 28;    // the package could not be unpacked
// The short-disk question: not enough space; at least ... MB ... is needed; continue anyway?
inline constexpr uint32_t kNoSpace = 30;
inline constexpr uint32_t kNeedsBefore = 31;
inline constexpr uint32_t kNeedsAfter = 32;
inline constexpr uint32_t kContinueAnyway = 33;
inline constexpr uint32_t kOkCaption = 58;      // button 1000
inline constexpr uint32_t kCancelCaption = 59;  // button 1003
// The download is not what the publisher signed (after the captions: added with signed releases).
inline constexpr uint32_t kReleaseRefusedText = 60;
// A download's speed and time left, beside the file name on status line 2; the code puts the
// numbers where {n}, {h} (hours) and {m} (minutes) stand (src/core/progress/transfer_text.h).
inline constexpr uint32_t kKilobytesPerSecond = 61;  // {n} KB/s
inline constexpr uint32_t kMegabytesPerSecond = 62;  // {n} MB/s, "1.2" or "12"
inline constexpr uint32_t kSecondsLeft = 63;         // about {n} seconds left
inline constexpr uint32_t kMinutesLeft = 64;         // about {n} minutes left
inline constexpr uint32_t kHoursMinutesLeft = 65;    // about {h} hours {m} minutes left
// The window's download menu and what status line 2 says of the player's choice there; {n} is a
// limit as SpeedStepNumber writes it. Newer than catalogues players may still have: the window
// reads them through TextOrBuiltIn (src/messages/built_in_text.h).
inline constexpr uint32_t kNoSpeedLimit = 66;      // no speed limit
inline constexpr uint32_t kSpeedLimitStep = 67;    // up to {n} MB/s
inline constexpr uint32_t kPauseDownloads = 68;    // pause downloads
inline constexpr uint32_t kResumeDownloads = 69;   // resume downloads
inline constexpr uint32_t kDownloadsPaused = 70;   // downloads paused (status line 2)
inline constexpr uint32_t kSpeedLimitInForce = 71; // limit {n} MB/s (after the speed)
}  // namespace catalogue
