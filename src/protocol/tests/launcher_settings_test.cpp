/*
 * Tests LoadLauncherConfig by pointing gSettings.moduleFolder at a scratch folder, writing
 * launcher.gli there byte for byte, loading it and comparing every resulting field. A field the
 * file does not set reads "ERROR", and the lobby falls back from LOBBY_SERVER_DOMAIN to
 * LOBBY_SERVER_IP, with lobbyIsIp telling which was used. The parameterized table covers quoting,
 * sections, truncation, rejected lobby values and a missing file. Separate tests check that
 * reloading overwrites earlier edits and that PARALLEL_DOWNLOADS is clamped.
 */
#include "src/protocol/launcher_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

// One table row: the file to write and the value each gSettings field must hold after loading.
struct ConfigCase {
    const char* name;
    const char* file;  // launcher.gli as written; nullptr: no file at all
    const char* cdnGameName;
    const char* cdn1;
    const char* path1;
    const char* cdn2;
    const char* path2;
    const char* lobbyServer;
    // Expected 0 only when the lobby came from the domain; the rows show 1 both for the address
    // fallback and for no lobby at all.
    uint32_t lobbyIsIp;
};

// Both strings exceed their fields, so the loader must cut them.
const std::string kLongHost(300, 'h');
const std::string kLongName(100, 'n');

// CDN1 is unquoted and the domain quoted, so truncation is checked in both forms.
const std::string kOverLong = "[LAUNCHER]\r\nCDN1 = " + kLongHost +
                              "\r\nCDN_GAME_NAME = " + kLongName +
                              "\r\nLOBBY_SERVER_DOMAIN = \"" + kLongHost + "\"\r\n";
// What survives the cut: at most 255 host characters and 63 name characters before the terminator.
const std::string kHost255(255, 'h');
const std::string kName63(63, 'n');

// The long-value row holds c_str() pointers into the strings above, which works because they are
// defined earlier in this file and so are built first.
const ConfigCase kCases[] = {
    {"shipped file, no second host",
     "; Vantorel launcher\r\n[LAUNCHER]\r\nVERSION = 201\r\nTITLE = \"Vantorel\"\r\n"
     "CDN_GAME_NAME = \"vt\"\r\nCDN1 = \"dl.example.test\"\r\nPATH1 = \"vantorel/patch\"\r\n"
     "LOBBY_SERVER_DOMAIN = \"lobby.example.test\"\r\n",
     "vt", "dl.example.test", "vantorel/patch", "ERROR", "ERROR", "lobby.example.test", 0},
    {"second host given",
     "[LAUNCHER]\r\nCDN1=a.test\r\nPATH1=p1\r\nCDN2=b.test\r\nPATH2=p2\r\n"
     "LOBBY_SERVER_DOMAIN=lobby.test\r\n",
     "ERROR", "a.test", "p1", "b.test", "p2", "lobby.test", 0},
    {"lobby by address when the domain is missing",
     "[LAUNCHER]\r\nLOBBY_SERVER_IP = 10.1.2.3\r\n",
     "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "10.1.2.3", 1},
    {"a domain of \"error\" in any case counts as missing",
     "[LAUNCHER]\r\nLOBBY_SERVER_DOMAIN = \"error\"\r\nLOBBY_SERVER_IP = 10.9.9.9\r\n",
     "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "10.9.9.9", 1},
    {"no lobby at all",
     "[LAUNCHER]\r\nCDN1 = a.test\r\n",
     "ERROR", "a.test", "ERROR", "ERROR", "ERROR", "ERROR", 1},
    {"keys of another section are not read",
     "[OTHER]\r\nCDN1 = a.test\r\nLOBBY_SERVER_DOMAIN = lobby.test\r\n",
     "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", 1},
    {"over-long values are cut to their fields", kOverLong.c_str(),
     kName63.c_str(), kHost255.c_str(), "ERROR", "ERROR", "ERROR", kHost255.c_str(), 0},
    {"a lobby domain with a double quote counts as missing",
     "[LAUNCHER]\r\nLOBBY_SERVER_DOMAIN = lobby.test\" +Extra \"x\r\nLOBBY_SERVER_IP = 10.0.0.7\r\n",
     "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "10.0.0.7", 1},
    {"a lobby address with a double quote is missing too",
     "[LAUNCHER]\r\nLOBBY_SERVER_IP = 10.0.0.7\" \"x\r\n",
     "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", 1},
    {"a lobby domain ending in a backslash counts as missing",
     "[LAUNCHER]\r\nLOBBY_SERVER_DOMAIN = lobby.test\\\r\nLOBBY_SERVER_IP = 10.0.0.7\\\\\r\n",
     "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", 1},
    {"a backslash inside a lobby value is kept", "[LAUNCHER]\r\nLOBBY_SERVER_DOMAIN = a\\b\r\n",
     "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "a\\b", 0},
    {"no file", nullptr, "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", 1},
};

// gtest calls this to print a failing parameter, so a failure shows the row's name instead of its
// raw pointers.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class LauncherSettingsTest : public ::testing::TestWithParam<ConfigCase> {
protected:
    void SetUp() override {
        // The moduleFolder is written after the fill, so only that field escapes the 0x5a bytes.
        std::memset(&gSettings, 0x5a, sizeof gSettings);  // stale bytes must not show through
        std::snprintf(gSettings.moduleFolder, sizeof gSettings.moduleFolder, "%s",
                      folder_.Path().string().c_str());
    }

    ScratchFolder folder_;
};

TEST_P(LauncherSettingsTest, LoadsEveryField) {
    const ConfigCase& c = GetParam();
    // For the "no file" row nothing is written, and loading must still succeed with every field at
    // "ERROR".
    if (c.file != nullptr) WriteFileBytes(folder_ / "launcher.gli", c.file);

    EXPECT_EQ(LoadLauncherConfig(), 1);

    EXPECT_STREQ(gSettings.cdnGameName, c.cdnGameName);
    EXPECT_STREQ(gSettings.cdn1, c.cdn1);
    EXPECT_STREQ(gSettings.path1, c.path1);
    EXPECT_STREQ(gSettings.cdn2, c.cdn2);
    EXPECT_STREQ(gSettings.path2, c.path2);
    EXPECT_STREQ(gSettings.lobbyServer, c.lobbyServer);
    EXPECT_EQ(gSettings.lobbyIsIp, c.lobbyIsIp);
    // The port comes out as 13000 in every row, whatever the file holds.
    EXPECT_EQ(gSettings.serverPort, 13000);
}

INSTANTIATE_TEST_SUITE_P(Files, LauncherSettingsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Mimics a fallback that copied the second host over the first; a second load must bring back the
// file's values rather than keep the edited ones.
TEST(LauncherSettingsReload, BringsBackTheFirstHostAfterAFallback) {
    ScratchFolder folder;
    std::snprintf(gSettings.moduleFolder, sizeof gSettings.moduleFolder, "%s",
                  folder.Path().string().c_str());
    WriteFileBytes(folder / "launcher.gli",
                   "[LAUNCHER]\r\nCDN1=a.test\r\nPATH1=p1\r\nCDN2=b.test\r\nPATH2=p2\r\n"
                   "SERVER_PORT = 9999\r\n");
    LoadLauncherConfig();
    std::strcpy(gSettings.cdn1, gSettings.cdn2);
    std::strcpy(gSettings.path1, gSettings.path2);

    LoadLauncherConfig();

    EXPECT_STREQ(gSettings.cdn1, "a.test");
    EXPECT_STREQ(gSettings.path1, "p1");
    EXPECT_EQ(gSettings.serverPort, 13000);  // the file has no say over the port
}

// The host's launcher.gli sets how many files the update fetches at a time; whatever it says,
// the launcher stays between one transfer and the most it allows.
TEST(LauncherSettingsParallelDownloads, AreHeldBetweenOneAndTheMost) {
    struct Case {
        const char* line;  // nullptr: no such key
        uint32_t transfers;
    };
    // An absent key or an empty value gives the default; 0, negative and non-numeric values give
    // 1; anything above the most, including a number too large for any integer type, gives the
    // most. A quoted number is accepted.
    const Case cases[] = {
        {nullptr, kDefaultParallelDownloads},
        {"PARALLEL_DOWNLOADS = 1", 1},
        {"PARALLEL_DOWNLOADS = 6", 6},
        {"PARALLEL_DOWNLOADS = \"8\"", 8},
        {"PARALLEL_DOWNLOADS = 9", kMostParallelDownloads},
        {"PARALLEL_DOWNLOADS = 100000", kMostParallelDownloads},
        {"PARALLEL_DOWNLOADS = 99999999999999999999999", kMostParallelDownloads},
        {"PARALLEL_DOWNLOADS =", kDefaultParallelDownloads},
        {"PARALLEL_DOWNLOADS = 0", 1},
        {"PARALLEL_DOWNLOADS = -5", 1},
        {"PARALLEL_DOWNLOADS = many", 1},
    };
    ScratchFolder folder;
    std::snprintf(gSettings.moduleFolder, sizeof gSettings.moduleFolder, "%s",
                  folder.Path().string().c_str());
    for (const Case& c : cases) {
        // Labels each failure with the line under test, since one loop runs every case.
        SCOPED_TRACE(c.line != nullptr ? c.line : "no key");
        WriteFileBytes(folder / "launcher.gli",
                       "[LAUNCHER]\r\nCDN1=a.test\r\n" +
                           std::string(c.line != nullptr ? c.line : "") + "\r\n");
        // A value no row expects, so a load that left the field untouched from the previous
        // iteration would fail.
        gSettings.parallelDownloads = 0xDEAD;
        LoadLauncherConfig();
        EXPECT_EQ(gSettings.parallelDownloads, c.transfers);
    }
}

}  // namespace
