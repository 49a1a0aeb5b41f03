#pragma once

#include <cstdint>

// The launcher's folders, download hosts and lobby server: one process-wide record, written only
// by the window thread. Worker tasks never read it; they get copies in their own records.
// Text fields are zero-terminated ANSI strings; the widths bind, because the task records copy
// these fields into fields of the same width.
struct LauncherSettings {
    char moduleFolder[260];      // the launcher's folder = game folder = current directory
    char tempFolder[260];        // this run's temporary folder
    char downloadUser[64];       // HTTP credentials for the download host: never set
    char downloadPassword[64];
    char cdnGameName[64];        // the game's name on the download host (CDN_GAME_NAME)
    char cdn1[256];              // download host and path in force (the second host's after a fallback)
    char path1[256];
    char cdn2[256];              // second download host, tried once when the first fails
    char path2[256];
    char lobbyServer[256];       // LOBBY_SERVER_DOMAIN, or LOBBY_SERVER_IP when the domain is missing
    uint32_t lobbyIsIp;          // 1 when lobbyServer holds the IP address
    uint16_t serverPort;         // always 13000 once loaded
    uint32_t parallelDownloads;  // the update's transfers at a time (PARALLEL_DOWNLOADS), 1 to 8
};

extern LauncherSettings gSettings;

inline constexpr uint16_t kLobbyServerPort = 13000;
// PARALLEL_DOWNLOADS: missing, it reads as the default. The publisher sets it (the host's
// launcher.gli replaces the player's), but a value from the network is still held to what a
// download host and a player's connection can bear.
inline constexpr uint32_t kDefaultParallelDownloads = 4;
inline constexpr uint32_t kMostParallelDownloads = 8;

// The number of transfers a PARALLEL_DOWNLOADS value allows: below 1 (0, a negative or a
// non-number) one at a time, above the most the most.
uint32_t ParallelDownloadsOf(int64_t value);

// Reads launcher.gli beside the launcher (moduleFolder) into gSettings. A missing or unreadable
// file is no error: every text field then holds "ERROR". A lobby server value holding a double
// quote counts as missing. Returns 1; 0 (with a log line, nothing read) when the file's path does
// not fit MAX_PATH.
int LoadLauncherConfig();
