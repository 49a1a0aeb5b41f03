/*
 * Tests ComposeGameCommandLine, which builds the game's command line from gSettings and a program
 * name. SetUp fixes the module folder and port, Use picks the lobby text and kind, and Compose
 * calls the composer into a 1024-byte buffer. Every expected line has the same shape: the quoted
 * program path below the folder, a fixed +Service, then +ServerDomain or +ServerIP, then
 * +ServerPort. Names that could leave the folder or break the quoting are replaced by
 * Vantorel.exe, and a buffer too small for the line yields length 0.
 */
#include "src/window/shell/game_command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "src/protocol/launcher_settings.h"

namespace {

struct CommandLineCase {
    const char* name;
    const char* executable;
    const char* lobbyServer;
    // Zero selects +ServerDomain and nonzero selects +ServerIP, as the first two cases show.
    uint32_t lobbyIsIp;
    const char* expected;
};

// The lobby text is copied between the quotes as given: the "lobby missing" case expects even
// "ERROR" to pass through.
const CommandLineCase kCases[] = {
    {"shipped configuration", "Vantorel.exe", "lobby.example.test", 0,
     "\"C:\\Games\\Vantorel Online\\Vantorel.exe\" +Service \"Ostrelle_JPN\" +ServerDomain "
     "\"lobby.example.test\" +ServerPort 13000"},
    {"lobby by address", "Game.exe", "10.1.2.3", 1,
     "\"C:\\Games\\Vantorel Online\\Game.exe\" +Service \"Ostrelle_JPN\" +ServerIP \"10.1.2.3\" "
     "+ServerPort 13000"},
    {"lobby missing", "Game.exe", "ERROR", 1,
     "\"C:\\Games\\Vantorel Online\\Game.exe\" +Service \"Ostrelle_JPN\" +ServerIP \"ERROR\" "
     "+ServerPort 13000"},
    {"a program in a subfolder", "bin\\Game.exe", "l", 0,
     "\"C:\\Games\\Vantorel Online\\bin\\Game.exe\" +Service \"Ostrelle_JPN\" +ServerDomain \"l\" "
     "+ServerPort 13000"},
};

// Names that count as not given: the default program runs instead.
const char* const kDefaulted[] = {
    "0",                       // EXECUTABLE absent reads as "0"
    "x",                       // a single character
    "",                        //
    "..\\evil.exe",            // up out of the game folder
    "bin\\..\\..\\evil.exe",   //
    "bin/../evil.exe",         //
    "..",                      //
    "C:\\Windows\\evil.exe",   // absolute, with a drive
    "C:evil.exe",              // a drive
    "\\\\server\\share\\x.exe",  // a network path
    "\\evil.exe",              // the root of the drive
    "/evil.exe",               //
    "Game.exe\" /c evil",      // closing the quotes to add arguments
    "Game\t.exe",              // control characters
};

class GameCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(gSettings.moduleFolder, sizeof gSettings.moduleFolder,
                      "C:\\Games\\Vantorel Online");
        gSettings.serverPort = 13000;
    }
    void Use(const char* lobbyServer, uint32_t lobbyIsIp) {
        std::snprintf(gSettings.lobbyServer, sizeof gSettings.lobbyServer, "%s", lobbyServer);
        gSettings.lobbyIsIp = lobbyIsIp;
    }
    std::string Compose(const char* executable) {
        char commandLine[1024];
        // The returned length bounds the string, so a result of 0 turns into an empty std::string.
        const size_t length = ComposeGameCommandLine(executable, commandLine, sizeof commandLine);
        return std::string(commandLine, length);
    }
};

TEST_F(GameCommandLineTest, NamesTheProgramServiceLobbyAndPort) {
    for (const CommandLineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Use(c.lobbyServer, c.lobbyIsIp);
        EXPECT_EQ(Compose(c.executable), c.expected);
    }
}

TEST_F(GameCommandLineTest, RunsTheDefaultProgramForNamesThatCouldEscapeTheGameFolder) {
    Use("lobby.test", 0);
    const std::string expected =
        "\"C:\\Games\\Vantorel Online\\Vantorel.exe\" +Service \"Ostrelle_JPN\" +ServerDomain "
        "\"lobby.test\" +ServerPort 13000";
    for (const char* name : kDefaulted) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Compose(name), expected);
    }
    // Dots inside a name are fine; only a whole ".." step is refused.
    EXPECT_NE(Compose("Game..exe").find("\\Game..exe\""), std::string::npos);
}

TEST_F(GameCommandLineTest, CutsAnOverLongNameAtItsFieldAndRefusesWhatDoesNotFit) {
    Use("lobby.test", 0);
    const std::string longName(100, 'g');
    // A 100-character name comes out as exactly 63 'g' characters followed by the closing quote,
    // so the name is cut, not refused.
    EXPECT_NE(Compose(longName.c_str()).find("\\" + std::string(63, 'g') + "\""),
              std::string::npos);
    char small[16];
    // Sixteen bytes cannot hold even the quoted folder, so the composer writes no partial line and
    // reports 0.
    EXPECT_EQ(ComposeGameCommandLine("Game.exe", small, sizeof small), 0u);
}

}  // namespace
