#pragma once

// The update as the window sees it: a real download host with per-file cabinets
// (make_update_cabinets.py), real rez archives in the game folder, and the posts of one run.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "src/core/release/shared_version_info.h"
#include "src/core/rez/rez_commands.h"
#include "src/core/rez/tests/rez_test_helpers.h"
#include "src/protocol/launcher_settings.h"
#include "src/tasks/update_game.h"
#include "src/tasks/update_packing.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"

namespace update_test {

namespace fs = std::filesystem;

using N = NotificationRecorder::Notification;

inline constexpr char kInstalled[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1049\n"
    "[FILES]\nCOUNT=3\nf=.\\data\\readme.txt.cab|1\nf=.\\data\\old.txt.cab|1\n"
    "f=.\\data\\keep.txt.cab|1\n"
    "[REZ_Maps]\nCOUNT=4\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|1\n"
    "f=.\\game\\Maps\\field.dat.cab|1\nf=.\\game\\Maps\\gone.dat.cab|1\n"
    "[REZ_Old]\nCOUNT=2\nfirst=free\nf=.\\game\\Old\\x.dat.cab|1\n"
    "[REZ_game_file]\nCOUNT=2\nfirst=free\nf=.\\game\\intro.bik.cab|1\n";

// Changed: readme, town, intro. New: new.txt, castle, the Sound archive. Gone: old.txt,
// gone.dat, the Old archive. Kept: field.dat, and keep.txt, which a player deleted from the game
// folder and so is fetched again.
inline constexpr char kLatest[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[GAME_INFO]\nCOUNT=1\nFORCESETTING=1\n"
    "[FILES]\nCOUNT=3\nf=.\\data\\readme.txt.cab|2\nf=.\\data\\new.txt.cab|1\n"
    "f=.\\data\\keep.txt.cab|1\n"
    "[REZ_Maps]\nCOUNT=4\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|2\n"
    "f=.\\game\\Maps\\field.dat.cab|1\nf=.\\game\\Maps\\castle.dat.cab|1\n"
    "[REZ_Sound]\nCOUNT=2\nfirst=free\nf=.\\game\\Sound\\bell.wav.cab|1\n"
    "[REZ_game_file]\nCOUNT=2\nfirst=free\nf=.\\game\\intro.bik.cab|2\n";

inline const char* const kPublished[] = {"data/readme.txt.cab", "data/new.txt.cab", "data/keep.txt.cab",
                                  "game/Maps/field.dat.cab",
                                  "game/Maps/town.dat.cab", "game/Maps/castle.dat.cab",
                                  "game/Sound/bell.wav.cab", "game/intro.bik.cab",
                                  "game/Sound/extra.wav.cab", "game/top.dat.cab"};

class UpdateGameTest : public TaskRunTest {
protected:
    void SetUp() override {
        TaskRunTest::SetUp();
        UpdateCancelRequested = 0;
        MakeInstalledGame();
    }
    // The installed version 1: keep.txt is listed in both documents with the same stamp but
    // missing from the disk.
    void MakeInstalledGame() {
        fs::create_directories(game_ / "data");
        fs::create_directories(game_ / "game");
        WriteFileBytes(game_ / "data" / "readme.txt", "readme.txt v1");
        WriteFileBytes(game_ / "data" / "old.txt", "old.txt v1");
        MakeArchive("Maps", {{"town.dat", "town.dat v1"}, {"field.dat", "field.dat v1"},
                             {"gone.dat", "gone.dat v1"}}, true);
        MakeArchive("Old", {{"x.dat", "x.dat v1"}}, true);
        MakeArchive("game_file", {{"intro.bik", "intro.bik v1"}}, false);
    }
    void TearDown() override {
        SetInPlacePatching(true);
        InstalledVersionInfo().Clear();
        LatestVersionInfo().Clear();
        TaskRunTest::TearDown();
    }

    // An installed archive as the update itself packs them: below a top directory named after
    // it, or (game_file.rez) at the top level.
    void MakeArchive(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& files,
                     bool underFolderName) {
        const fs::path source = folder_.Path() / "source" / name;
        fs::create_directories(source);
        for (const auto& [file, bytes] : files) WriteFileBytes(source / file, bytes);
        const std::string archive = (game_ / "game" / (name + ".rez")).string();
        const std::string folder = source.string() + (underFolderName ? "" : "\\");
        ASSERT_GE(RunRezCommand("C", archive.c_str(), folder.c_str(), 1, underFolderName ? 1 : 0),
                  0);
    }

    // What an archive of the game folder holds now, unpacked into a folder of its own.
    fs::path Unpacked(const std::string& name) {
        const fs::path target = folder_.Path() / "check" / name;
        fs::create_directories(target);
        const std::string archive = (game_ / "game" / (name + ".rez")).string();
        EXPECT_GE(RunRezCommand("X", archive.c_str(), target.string().c_str(), 1, 0), 0) << name;
        return target;
    }

    void Load(const char* installed, const char* latest) {
        ASSERT_EQ(InstalledVersionInfo().LoadBytes(installed, std::strlen(installed)), 1);
        ASSERT_EQ(LatestVersionInfo().LoadBytes(latest, std::strlen(latest)), 1);
        WriteFileBytes(game_ / "gvi.dat", installed);
        fs::create_directories(temp_);
        WriteFileBytes(temp_ / "gvi.dat", latest);  // as the version check downloaded it
    }

    void Publish(const HttpTestServer& server) {
        for (const char* name : kPublished)
            server.Publish(std::string("vt/vantorel_patch/") + name,
                           ReadFileBytes(BuildPath(std::string("test_update_cabinets/") + name)));
    }

    void Run(const std::string& host) {
        ASSERT_EQ(StartTask(StartUpdateGame, game_.string(), temp_.string(), host, transfers_), 1);
        AwaitFinal(60000);
    }

    // What every archive of the game folder holds, by its file name: "DIR\\NAME.TYPE" -> bytes.
    std::map<std::string, rez_test::Tree> ArchiveTrees() const {
        std::map<std::string, rez_test::Tree> trees;
        for (const auto& entry : fs::directory_iterator(game_ / "game"))
            if (entry.path().extension() == ".rez")
                trees[entry.path().filename().string()] =
                    rez_test::ArchiveContents(entry.path().string());
        return trees;
    }

    // The status texts (code 11) the run posted, in order, the empty ones left out.
    std::vector<std::string> StatusTexts() const {
        std::vector<std::string> texts;
        for (const N& post : window_.Notifications())
            if (post.code == kNotifyText && !post.text.empty()) texts.push_back(post.text);
        return texts;
    }

    std::vector<uint32_t> TotalsPosted() const {
        std::vector<uint32_t> totals;
        for (const N& post : window_.Notifications())
            if (post.code == kNotifyProgressTotal) totals.push_back(post.value);
        return totals;
    }
    size_t PatchRequests(const HttpTestServer& server) const {
        size_t count = 0;
        for (const std::string& request : server.Requests())
            if (request.rfind("GET /vt/vantorel_patch/", 0) == 0) ++count;
        return count;
    }

    // Adds to a document's FILES section a plain file below game\Sound\ and one directly in
    // game\: their cabinets download into the folder where archives are unpacked.
    static void ListFilesBelowGame(std::string& document) {
        const std::string files = "[FILES]\nCOUNT=3\n";
        document.replace(document.find(files), files.size(),
                         "[FILES]\nCOUNT=5\nf=.\\game\\Sound\\extra.wav.cab|1\n"
                         "f=.\\game\\top.dat.cab|1\n");
    }

    // After an update with those two files: their cabinets lie in the unpack folder, but they are
    // no archive members of the release: logged, and packed nowhere (Sound.rez keeps bell.wav
    // alone, game_file.rez `intro` alone).
    void ExpectCabinetsLeftOut(const std::string& intro) {
        using Files = std::map<std::string, std::string>;
        EXPECT_EQ(FilesBelow(Unpacked("Sound")), (Files{{"SOUND/BELL.WAV", "bell.wav v1"}}));
        EXPECT_EQ(FilesBelow(Unpacked("game_file")), (Files{{"INTRO.BIK", intro}}));
        const std::vector<std::string> log = LogLines();
        for (const char* line : {"UpdateGame >> Ignored Sound\\extra.wav.cab",
                                 "UpdateGame >> Ignored top.dat.cab"})
            EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
    }

    // Every file below `folder`, as "a/b.dat" in upper case (archives keep names that way), with
    // its bytes.
    static std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            std::string name = entry.path().lexically_relative(folder).generic_string();
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            files[name] = ReadFileBytes(entry.path());
        }
        return files;
    }

    fs::path game_ = folder_.Path() / "game";
    fs::path temp_ = folder_.Path() / "temp" / "abcdefgh";
    // Files downloaded at a time: as the launcher runs by default, unless a test says otherwise.
    uint32_t transfers_ = kDefaultParallelDownloads;
};

}  // namespace update_test
