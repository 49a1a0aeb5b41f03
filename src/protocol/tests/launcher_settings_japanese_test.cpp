// The lobby value in Shift-JIS (code page 932): a name that ends in a character such as "ソ"
// (83 5C) ends in the backslash's byte without ending in a backslash.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "src/protocol/launcher_settings.h"
#include "tests/support/scratch_folder.h"

namespace {

TEST(LobbyInShiftJis, OnlyAWholeBackslashAtTheEndCountsAsMissing) {
    ASSERT_EQ(GetACP(), 932u) << "this program must run with the Japanese code page";
    const struct {
        std::string domain;
        std::string loaded;
    } cases[] = {
        {"lobby.\x83\x5C", "lobby.\x83\x5C"},                // ...ソ: kept
        {"\x95\x5C\x94\x5C", "\x95\x5C\x94\x5C"},            // 表能: kept
        {"lobby.\x83\x5C\\", "ERROR"},                        // ...ソ and a backslash: missing
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        std::snprintf(gSettings.moduleFolder, sizeof gSettings.moduleFolder, "%s",
                      folder.Path().string().c_str());
        WriteFileBytes(folder / "launcher.gli",
                       "[LAUNCHER]\r\nLOBBY_SERVER_DOMAIN = " + c.domain + "\r\n");
        LoadLauncherConfig();
        EXPECT_EQ(std::string(gSettings.lobbyServer), c.loaded);
    }
}

}  // namespace
