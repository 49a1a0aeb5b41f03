#pragma once

#include <cstdint>

// The one window message by which the worker tasks report to the launcher window. A task posts it
// (never sends it): the code in the first message parameter, a value in the second. Only the
// window thread changes what is shown; a task knows nothing of the window but its handle.
//
// This header has no <windows.h> in it, so that the portable error mapping can name the two
// failure categories; the posting helpers are in worker_params.h.
inline constexpr unsigned kWindowsUserMessage = 0x0400;  // WM_USER
inline constexpr unsigned WM_LAUNCHER_NOTIFY = kWindowsUserMessage + 128;

// Every code a task posts, with what its value carries. A run of a task ends with exactly one
// final code (see IsFinalNotifyCode); nothing is posted after it.
enum LauncherNotifyCode : uint32_t {
    kNotifyProgressTotal = 1,         // total: a counted piece of work begins, progress from 0
    kNotifyProgressAdvance = 2,       // advance: bytes downloaded, or 1 per file or step done
    kNotifyGameInstalled = 3,         // 0: the full installation is done (final)
    kNotifyGameUpdated = 4,           // 0: the update is done (final)
    kNotifyGameCurrent = 5,           // 0: the version check found the game current (final)
    kNotifyLauncherCurrent = 6,       // 0: the launcher is current, launcher.gli may be new (final)
    kNotifyStopped = 7,               // launcher state (always 6): the player stopped the task (final)
    kNotifyNetworkFailure = 8,        // result * 65536 + stage: a network step failed (final)
    kNotifyStage = 9,                 // catalogue index * 65536: the task entered a new stage
    kNotifyText = 11,                 // a text copy the receiver owns: file name or status
    kNotifyWriteSettings = 13,        // 0: write the game's settings; comes just before a final code
    kNotifyByteTotalHigh = 14,        // high 32 bits of a total in bytes: the next total (1) holds the
                                      // low 32 bits, and that piece of work counts bytes
    kNotifyBytesReceived = 15,        // bytes received that the bar does not count (it counts files):
                                      // for the download speed
    kNotifyVersionInfoFaulty = 32,    // problem number 1 to 6: version information unusable (final)
    kNotifyUpdateNeeded = 48,         // 0: the game is to be updated (final)
    kNotifyInstallNeeded = 64,        // 0: the game is to be installed in full (final)
    kNotifyLauncherDownloaded = 80,   // 0: a new launcher package is ready for the updater (final)
    kNotifyFirstHostFailed = 96,      // 0: the first download host failed; try the second (final)
    kNotifyCloseLauncher = 4096,      // 0: the player declined to retry a failed update (final)
    kNotifyExtractFailed = 65536,     // 0: unpacking a cabinet failed (final)
};

constexpr bool IsFinalNotifyCode(uint32_t code) {
    switch (code) {
        case kNotifyGameInstalled:
        case kNotifyGameUpdated:
        case kNotifyGameCurrent:
        case kNotifyLauncherCurrent:
        case kNotifyStopped:
        case kNotifyNetworkFailure:
        case kNotifyVersionInfoFaulty:
        case kNotifyUpdateNeeded:
        case kNotifyInstallNeeded:
        case kNotifyLauncherDownloaded:
        case kNotifyFirstHostFailed:
        case kNotifyCloseLauncher:
        case kNotifyExtractFailed:
            return true;
    }
    return false;
}

// The stages of a network step, the low half of a code-8 value. The high half is the stage's
// result number as the HTTP downloader defines it (none for the preparing stage).
enum NetworkStage : uint32_t {
    kStagePrepare = 1,   // preparing the downloader
    kStageConnect = 2,   // connecting
    kStageRequest = 3,   // sending the request
    kStageDownload = 4,  // downloading
};

constexpr uint32_t NetworkFailureValue(uint32_t result, uint32_t stage) {
    return (result << 16) + stage;
}

// What is wrong with the version information, the value of a code-32 post.
enum VersionProblem : uint32_t {
    kLatestUnreadable = 1,     // the downloaded gvi.dat does not load
    kInstalledNoVersion = 2,   // the installed one has no GAME_VERSION
    kInstalledBadCurrent = 3,  // ... or its CURR is not above 0
    kLatestNoVersion = 4,      // the downloaded one has no GAME_VERSION
    kLatestBadCurrent = 5,     // ... or its CURR is not above 0
    kReleaseRefused = 6,       // a file from the host is not what the publisher signed
};

// A stage text (code 9) names a catalogue message by index, in the high half; the low half is 0.
constexpr uint32_t StageTextValue(uint32_t catalogueIndex) { return catalogueIndex << 16; }

// The state that a stopped task asks for (code 7): the launcher closes.
inline constexpr uint32_t kStoppedState = 6;
