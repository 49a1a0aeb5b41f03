// The update of a Japanese game (ANSI code page 932): its archives hold names whose characters
// have "\" or an ASCII letter as their second byte. Each archive the update touches is patched in
// place or unpacked and packed again, so every name must come through either way unchanged.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/release/shared_version_info.h"
#include "src/core/rez/tests/rez_test_helpers.h"
#include "src/protocol/launcher_settings.h"
#include "src/tasks/update_game.h"
#include "src/tasks/update_packing.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"
#include "tests/support/shift_jis_names.h"

namespace fs = std::filesystem;

namespace {

using N = NotificationRecorder::Notification;

#define FULLWIDTH_A "\x82\x60"
#define FULLWIDTH_SMALL_A "\x82\x81"

// Files named in the code page's bytes, written and read with the ANSI file functions.
void WriteAnsiFile(const std::string& path, const std::string& bytes) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

std::string ReadAnsiFile(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// The names in a folder as the code page spells them, as Windows lists them.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}
using rez_test::ArchiveMember;
using rez_test::Tree;

// Maps.rez holds town.dat, which the update fetches again, beside names made of characters with
// a "\" second byte and the two words whose second bytes look like lower-case letters.
// The archive named hyou loses gone.dat, so it is unpacked and packed too.
#define MAPS_KEPT                                                                   \
    "f=.\\game\\Maps\\" SJIS_SO SJIS_HYOU ".dat.cab|1\n"                            \
    "f=.\\game\\Maps\\" SJIS_NOU SJIS_JUU SJIS_YO ".dat.cab|1\n"                    \
    "f=.\\game\\Maps\\" SJIS_TSUURU ".dat.cab|1\n"                                  \
    "f=.\\game\\Maps\\" SJIS_AITEMU ".dat.cab|1\n"

constexpr char kInstalled[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1049\n"
    "[REZ_Maps]\nCOUNT=6\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|1\n" MAPS_KEPT
    "[REZ_" SJIS_HYOU "]\nCOUNT=3\nfirst=free\nf=.\\game\\" SJIS_HYOU "\\" SJIS_SO ".dat.cab|1\n"
    "f=.\\game\\" SJIS_HYOU "\\gone.dat.cab|1\n";

constexpr char kLatest[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[REZ_Maps]\nCOUNT=6\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|2\n" MAPS_KEPT
    "[REZ_" SJIS_HYOU "]\nCOUNT=2\nfirst=free\nf=.\\game\\" SJIS_HYOU "\\" SJIS_SO ".dat.cab|1\n";

const std::vector<ArchiveMember> kMapsMembers = {
    {"Maps", "TOWN", "DAT", "town.dat v1"},
    {"Maps", SJIS_SO SJIS_HYOU, "DAT", "so hyou"},
    {"Maps", SJIS_NOU SJIS_JUU SJIS_YO, "DAT", "nou juu yo"},
    {"Maps", SJIS_TSUURU, "DAT", "tsu-ru"},
    {"Maps", SJIS_AITEMU, "DAT", "aitemu"},
};

class UpdateJapaneseGameTest : public TaskRunTest {
protected:
    void SetUp() override {
        TaskRunTest::SetUp();
        ASSERT_EQ(GetACP(), 932u) << "this program must run with the Japanese code page";
        UpdateCancelRequested = 0;
        MakeGame();
    }
    void MakeGame() {
        fs::remove_all(game_);
        fs::remove_all(temp_);
        fs::create_directories(game_ / "game");
        rez_test::WriteArchive(Archive("Maps"), kMapsMembers);
        rez_test::WriteArchive(Archive(SJIS_HYOU), {{SJIS_HYOU, SJIS_SO, "DAT", "so"},
                                                    {SJIS_HYOU, "GONE", "DAT", "gone"}});
        ASSERT_EQ(InstalledVersionInfo().LoadBytes(kInstalled, std::strlen(kInstalled)), 1);
        ASSERT_EQ(LatestVersionInfo().LoadBytes(kLatest, std::strlen(kLatest)), 1);
        WriteFileBytes(game_ / "gvi.dat", kInstalled);
        fs::create_directories(temp_);
        WriteFileBytes(temp_ / "gvi.dat", kLatest);  // as the version check downloaded it
    }
    void TearDown() override {
        SetInPlacePatching(true);
        InstalledVersionInfo().Clear();
        LatestVersionInfo().Clear();
        TaskRunTest::TearDown();
    }

    // Runs the update against the server until its final notification, which must say updated.
    void RunUpdate(const HttpTestServer& server) {
        ASSERT_EQ(StartUpdateGame(window_.Window(), game_.string().c_str(), temp_.string().c_str(),
                                  "vantorel", server.Host().c_str(), 0, "vt", "", "",
                                  kDefaultParallelDownloads),
                  1);
        ASSERT_TRUE(window_.WaitForFinal(60000));
        window_.Pump(200);
        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    }

    // RunUpdate with the archives patched in place or packed again; the update must not fail
    // and offer a retry.
    void RunUpdateWithoutRetry(const HttpTestServer& server, bool inPlace) {
        window_.Clear();
        SetInPlacePatching(inPlace);
        ScriptedAnswers player;
        RunUpdate(server);
        EXPECT_TRUE(player.Asked().empty()) << "the update failed and offered a retry";
    }

    // The archive's path as the update composes it: bytes of the code page, no path object.
    std::string Archive(const std::string& name) const {
        return rez_test::NativePath(game_ / "game") + "\\" + name + ".rez";
    }

    fs::path game_ = folder_.Path() / "game";
    fs::path temp_ = folder_.Path() / "temp" / "abcdefgh";
};

// Both ways of updating an archive: patched in place, and unpacked and packed again.
TEST_F(UpdateJapaneseGameTest, ArchivesKeepTheirJapaneseNamesThroughTheUpdate) {
    HttpTestServer server("127.0.0.150");
    ASSERT_TRUE(server.Ready());
    server.Publish("vt/vantorel_patch/game/Maps/town.dat.cab",
                   ReadFileBytes(BuildPath("test_update_cabinets/game/Maps/town.dat.cab")));
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "rebuilt");
        MakeGame();
        RunUpdateWithoutRetry(server, inPlace);
        EXPECT_EQ(rez_test::ArchiveContents(Archive("Maps")),
                  (Tree{{"Maps\\TOWN.DAT", "town.dat v2"},
                        {"Maps\\" SJIS_SO SJIS_HYOU ".DAT", "so hyou"},
                        {"Maps\\" SJIS_NOU SJIS_JUU SJIS_YO ".DAT", "nou juu yo"},
                        {"Maps\\" SJIS_TSUURU ".DAT", "tsu-ru"},
                        {"Maps\\" SJIS_AITEMU ".DAT", "aitemu"}}));
        EXPECT_EQ(rez_test::ArchiveContents(Archive(SJIS_HYOU)),
                  (Tree{{SJIS_HYOU "\\" SJIS_SO ".DAT", "so"}}));
        EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kLatest);
    }
}

// Fullwidth letters have case to Windows: a release that respells "data\<fullwidth A>.txt" with
// the small letter names the installed file. The update writes the new contents under the new
// spelling and deletes nothing: deleting the old spelling would delete the new file.
TEST_F(UpdateJapaneseGameTest, ARenameToAnotherCaseOfAFullwidthLetterKeepsTheNewFile) {
    constexpr char kBefore[] =
        "[GAME_VERSION]\nCOUNT=1\nCURR=7\n[FILES]\nCOUNT=1\nf=.\\data\\" FULLWIDTH_A ".txt.cab|1\n";
    constexpr char kAfter[] =
        "[GAME_VERSION]\nCOUNT=1\nCURR=8\n[FILES]\nCOUNT=1\nf=.\\data\\" FULLWIDTH_SMALL_A
        ".txt.cab|2\n";
    fs::remove_all(game_);
    fs::remove_all(temp_);
    fs::create_directories(temp_);
    ASSERT_EQ(InstalledVersionInfo().LoadBytes(kBefore, std::strlen(kBefore)), 1);
    ASSERT_EQ(LatestVersionInfo().LoadBytes(kAfter, std::strlen(kAfter)), 1);
    WriteFileBytes(game_ / "gvi.dat", kBefore);
    WriteFileBytes(temp_ / "gvi.dat", kAfter);
    const std::string data = rez_test::NativePath(game_) + "\\data";
    fs::create_directories(game_ / "data");
    WriteAnsiFile(data + "\\" FULLWIDTH_A ".txt", "old");

    HttpTestServer server("127.0.0.167");
    ASSERT_TRUE(server.Ready());
    const std::string cabinet = "data/" FULLWIDTH_SMALL_A ".txt.cab";
    server.Publish("vt/vantorel_patch/" + cabinet,
                   ReadAnsiFile(BuildPath("test_update_cabinets/" + cabinet)));
    ScriptedAnswers player;
    RunUpdate(server);
    EXPECT_EQ(FolderNames(data), std::vector<std::string>{FULLWIDTH_SMALL_A ".txt"});
    EXPECT_EQ(ReadAnsiFile(data + "\\" FULLWIDTH_SMALL_A ".txt"), FULLWIDTH_SMALL_A ".txt v2");
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kAfter);
}

// Inside an archive the game looks members up by the archive's own rule, which does not fold
// fullwidth letters: a release that respells a member so must leave the archive with the member
// under its new spelling and the new contents, patched in place or packed again, and without
// the old spelling (which the release no longer has).
TEST_F(UpdateJapaneseGameTest, AnArchiveMemberRespelledWithAFullwidthLetterTakesItsNewName) {
    constexpr char kBefore[] =
        "[GAME_VERSION]\nCOUNT=1\nCURR=7\n[REZ_Maps]\nCOUNT=3\nfirst=free\n"
        "f=.\\game\\Maps\\town.dat.cab|1\nf=.\\game\\Maps\\" FULLWIDTH_A ".dat.cab|1\n";
    constexpr char kAfter[] =
        "[GAME_VERSION]\nCOUNT=1\nCURR=8\n[REZ_Maps]\nCOUNT=3\nfirst=free\n"
        "f=.\\game\\Maps\\town.dat.cab|1\nf=.\\game\\Maps\\" FULLWIDTH_SMALL_A ".dat.cab|2\n";
    HttpTestServer server("127.0.0.168");
    ASSERT_TRUE(server.Ready());
    const std::string cabinet = "game/Maps/" FULLWIDTH_SMALL_A ".dat.cab";
    server.Publish("vt/vantorel_patch/" + cabinet,
                   ReadAnsiFile(BuildPath("test_update_cabinets/" + cabinet)));
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "rebuilt");
        fs::remove_all(game_);
        fs::remove_all(temp_);
        fs::create_directories(game_ / "game");
        fs::create_directories(temp_);
        rez_test::WriteArchive(Archive("Maps"), {{"Maps", "TOWN", "DAT", "town.dat v1"},
                                                 {"Maps", FULLWIDTH_A, "DAT", "old"}});
        ASSERT_EQ(InstalledVersionInfo().LoadBytes(kBefore, std::strlen(kBefore)), 1);
        ASSERT_EQ(LatestVersionInfo().LoadBytes(kAfter, std::strlen(kAfter)), 1);
        WriteFileBytes(game_ / "gvi.dat", kBefore);
        WriteFileBytes(temp_ / "gvi.dat", kAfter);
        RunUpdateWithoutRetry(server, inPlace);
        EXPECT_EQ(rez_test::ArchiveContents(Archive("Maps")),
                  (Tree{{"Maps\\TOWN.DAT", "town.dat v1"},
                        {"Maps\\" FULLWIDTH_SMALL_A ".DAT", FULLWIDTH_SMALL_A ".dat v2"}}));
        EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kAfter);
    }
}

}  // namespace
