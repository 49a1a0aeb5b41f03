#include "src/protocol/launcher_settings.h"

#include <windows.h>
#include <mbstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "src/core/base/lenient_decimal.h"
#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/text/code_page.h"

LauncherSettings gSettings{};

namespace {

constexpr char kSection[] = "LAUNCHER";

// The profile functions cut a value to the buffer they are given, so every field is filled to at
// most its own width.
template <size_t N>
void ReadKey(const char* file, const char* key, char (&field)[N]) {
    GetPrivateProfileStringA(kSection, key, names::kMissingSetting, field, static_cast<DWORD>(N),
                             file);
}

bool IsMissing(const char* value) {
    return _mbsicmp(reinterpret_cast<const unsigned char*>(value),
                    reinterpret_cast<const unsigned char*>(names::kMissingSetting)) == 0;
}

// The lobby server is handed to the game inside double quotes on its command line. A value from
// the (downloaded) configuration that holds a double quote could add arguments of its own, and
// one that ends in a backslash escapes the closing quote and swallows the arguments after it;
// either counts as missing. The last character is found whole: the second byte of a double-byte
// character may be the backslash's byte.
bool EndsInBackslash(const char* value) {
    const CodePageTable& codePage = CurrentCodePage();
    bool backslash = false;
    for (const char* at = value; *at != '\0';) {
        const int length = CharacterLength(at, codePage);
        backslash = length == 1 && *at == '\\';
        at += length;
    }
    return backslash;
}

bool BreaksItsQuotes(const char* value) {
    return std::strchr(value, '"') != nullptr || EndsInBackslash(value);
}

template <size_t N>
void ReadLobbyKey(const char* file, const char* key, char (&field)[N]) {
    ReadKey(file, key, field);
    if (BreaksItsQuotes(field)) std::snprintf(field, N, "%s", names::kMissingSetting);
}

// Read as text, like every other key, so that a quoted value counts as its number.
uint32_t ReadParallelDownloads(const char* file) {
    char value[32];
    GetPrivateProfileStringA(kSection, "PARALLEL_DOWNLOADS", "", value, sizeof value, file);
    return value[0] == '\0' ? kDefaultParallelDownloads : ParallelDownloadsOf(ReadDecimal64(value));
}

}  // namespace

uint32_t ParallelDownloadsOf(int64_t value) {
    if (value < 1) return 1;
    return static_cast<uint32_t>(std::min<int64_t>(value, kMostParallelDownloads));
}

int LoadLauncherConfig() {
    char file[MAX_PATH];
    // A cut path could name another configuration. Without its file the settings stay as they
    // were: at the start empty, so the launcher check fails on the empty download host.
    if (!JoinStepPath("LoadLauncherConfig", file, sizeof file, "%s\\%s", gSettings.moduleFolder,
                      names::kLauncherSettings))
        return 0;

    ReadKey(file, "CDN_GAME_NAME", gSettings.cdnGameName);
    ReadKey(file, "CDN1", gSettings.cdn1);
    ReadKey(file, "PATH1", gSettings.path1);
    ReadKey(file, "CDN2", gSettings.cdn2);
    ReadKey(file, "PATH2", gSettings.path2);

    gSettings.lobbyIsIp = 0;
    ReadLobbyKey(file, "LOBBY_SERVER_DOMAIN", gSettings.lobbyServer);
    if (IsMissing(gSettings.lobbyServer)) {
        gSettings.lobbyIsIp = 1;
        ReadLobbyKey(file, "LOBBY_SERVER_IP", gSettings.lobbyServer);
    }
    gSettings.serverPort = kLobbyServerPort;
    gSettings.parallelDownloads = ReadParallelDownloads(file);
    return 1;
}
