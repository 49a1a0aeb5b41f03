// The file-by-file update as the window sees it: a real download host with per-file cabinets
// (make_update_cabinets.py), real rez archives in the game folder, and the posts of one run.
#include "launcher/update/update_game.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/net/tests/download_test_fixture.h"
#include "launcher/rez/rez_commands.h"
#include "launcher/update/shared_version_info.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"

namespace fs = std::filesystem;

namespace {

using N = NotificationRecorder::Notification;

constexpr char kInstalled[] =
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
constexpr char kLatest[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[GAME_INFO]\nCOUNT=1\nFORCESETTING=1\n"
    "[FILES]\nCOUNT=3\nf=.\\data\\readme.txt.cab|2\nf=.\\data\\new.txt.cab|1\n"
    "f=.\\data\\keep.txt.cab|1\n"
    "[REZ_Maps]\nCOUNT=4\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|2\n"
    "f=.\\game\\Maps\\field.dat.cab|1\nf=.\\game\\Maps\\castle.dat.cab|1\n"
    "[REZ_Sound]\nCOUNT=2\nfirst=free\nf=.\\game\\Sound\\bell.wav.cab|1\n"
    "[REZ_game_file]\nCOUNT=2\nfirst=free\nf=.\\game\\intro.bik.cab|2\n";

const char* const kPublished[] = {"data/readme.txt.cab", "data/new.txt.cab", "data/keep.txt.cab",
                                  "game/Maps/field.dat.cab",
                                  "game/Maps/town.dat.cab", "game/Maps/castle.dat.cab",
                                  "game/Sound/bell.wav.cab", "game/intro.bik.cab",
                                  "game/Sound/extra.wav.cab", "game/top.dat.cab"};

class UpdateGameTest : public TaskRunTest {
protected:
    void SetUp() override {
        TaskRunTest::SetUp();
        UpdateCancelRequested = 0;
        fs::create_directories(game_ / "data");
        fs::create_directories(game_ / "game");
        WriteFileBytes(game_ / "data" / "readme.txt", "readme.txt v1");
        WriteFileBytes(game_ / "data" / "old.txt", "old.txt v1");
        // keep.txt is listed in both documents with the same stamp but missing from the disk.
        MakeArchive("Maps", {{"town.dat", "town.dat v1"}, {"field.dat", "field.dat v1"},
                             {"gone.dat", "gone.dat v1"}}, true);
        MakeArchive("Old", {{"x.dat", "x.dat v1"}}, true);
        MakeArchive("game_file", {{"intro.bik", "intro.bik v1"}}, false);
    }
    void TearDown() override {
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
        ASSERT_EQ(StartTask(StartUpdateGame, game_.string(), temp_.string(), host), 1);
        AwaitFinal(60000);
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

    // After an update with those two files: each cabinet is packed with the archive of its
    // folder, beside what the archive holds (bell.wav, and `intro` in game_file.rez). Whether or
    // not the enumeration met the gathering folder and packed it with a top directory, the loose
    // files' archive replaced it: its files lie at the top level.
    void ExpectCabinetsPackedBeside(const std::string& intro) {
        const auto cabinet = [](const std::string& name) {
            return ReadFileBytes(BuildPath("test_update_cabinets/game/" + name));
        };
        using Files = std::map<std::string, std::string>;
        EXPECT_EQ(FilesBelow(Unpacked("Sound")),
                  (Files{{"SOUND/BELL.WAV", "bell.wav v1"},
                         {"SOUND/EXTRA.WAV.CAB", cabinet("Sound/extra.wav.cab")}}));
        EXPECT_EQ(FilesBelow(Unpacked("game_file")),
                  (Files{{"INTRO.BIK", intro}, {"TOP.DAT.CAB", cabinet("top.dat.cab")}}));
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
};

TEST_F(UpdateGameTest, BringsFilesAndArchivesToTheLatestVersion) {
    HttpTestServer server("127.0.0.140");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    ScriptedAnswers player;

    Run(server.Host());

    const std::vector<N>& posts = window_.Notifications();
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[posts.size() - 2], (N{kNotifyWriteSettings, 0, ""}));
    EXPECT_EQ(posts.back(), (N{kNotifyGameUpdated, 0, ""}));
    // Seven files to fetch; then seven to extract and three to delete (old.txt, gone.dat, Old.rez).
    EXPECT_EQ(TotalsPosted(), (std::vector<uint32_t>{7, 10}));
    EXPECT_EQ(PatchRequests(server), 7u);
    EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 7u + 10u);
    EXPECT_TRUE(player.Asked().empty());

    // Plain files.
    EXPECT_EQ(ReadFileBytes(game_ / "data" / "readme.txt"), "readme.txt v2");
    EXPECT_EQ(ReadFileBytes(game_ / "data" / "new.txt"), "new.txt v1");
    EXPECT_FALSE(fs::exists(game_ / "data" / "old.txt"));
    EXPECT_EQ(ReadFileBytes(game_ / "data" / "keep.txt"), "keep.txt v1");
    // Archives rebuilt, created and deleted.
    const fs::path maps = Unpacked("Maps") / "Maps";
    EXPECT_EQ(ReadFileBytes(maps / "town.dat"), "town.dat v2");
    EXPECT_EQ(ReadFileBytes(maps / "field.dat"), "field.dat v1");
    EXPECT_EQ(ReadFileBytes(maps / "castle.dat"), "castle.dat v1");
    EXPECT_FALSE(fs::exists(maps / "gone.dat"));
    EXPECT_EQ(ReadFileBytes(Unpacked("Sound") / "Sound" / "bell.wav"), "bell.wav v1");
    EXPECT_EQ(ReadFileBytes(Unpacked("game_file") / "intro.bik"), "intro.bik v2");
    EXPECT_FALSE(fs::exists(game_ / "game" / "Old.rez"));
    for (const auto& entry : fs::directory_iterator(game_ / "game"))
        EXPECT_EQ(entry.path().extension(), ".rez") << entry.path();  // no half-written archive
    // The new version is recorded.
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kLatest);

    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(log.front(), "UpdateGame >> Begin Thread");
    EXPECT_EQ(log.back(), "UpdateGame >> End Thread");
    for (const char* line : {"UpdateGame >> Update FileList Created", "UpdateGame >> Download Complete",
                             "UpdateGame >> Extract Complete", "UpdateGame >> DeleteFile Complete"})
        EXPECT_EQ(CountOf(log, line), 1u) << line;
}

// A plain file listed below .\game\ is extracted into place like any plain file, but its
// cabinet stays in the unpack folder, where the packing takes it for archive content: the one in
// Sound\ goes into Sound.rez below its top directory, the one at the top level into
// game_file.rez beside the unpacked intro.bik.
TEST_F(UpdateGameTest, CabinetsOfPlainFilesBelowTheGameFolderArePackedWithTheArchives) {
    HttpTestServer server("127.0.0.147");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    std::string latest = kLatest;
    ListFilesBelowGame(latest);
    Load(kInstalled, latest.c_str());

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    EXPECT_EQ(TotalsPosted(), (std::vector<uint32_t>{9, 12}));
    EXPECT_EQ(ReadFileBytes(game_ / "game" / "Sound" / "extra.wav"), "extra.wav v1");
    EXPECT_EQ(ReadFileBytes(game_ / "game" / "top.dat"), "top.dat v1");
    ExpectCabinetsPackedBeside("intro.bik v2");
    for (const auto& entry : fs::directory_iterator(game_ / "game"))
        EXPECT_NE(entry.path().extension(), ".new") << entry.path();  // no half-written archive
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), latest);
}

// The same cabinets when the archives they fall into are not otherwise touched by the update:
// the archives are unpacked before packing, so they keep what they held; an archive that no
// cabinet falls into is left as it was.
TEST_F(UpdateGameTest, ArchivesThatOnlyReceiveSuchCabinetsKeepWhatTheyHeld) {
    HttpTestServer server("127.0.0.149");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    MakeArchive("Sound", {{"bell.wav", "bell.wav v1"}}, true);
    const std::string installed = std::string(kInstalled) +
                                  "[REZ_Sound]\nCOUNT=2\nfirst=free\nf=.\\game\\Sound\\bell.wav.cab|1\n";
    std::string latest = installed;
    latest.replace(latest.find("CURR=1049"), 9, "CURR=1050");
    ListFilesBelowGame(latest);
    Load(installed.c_str(), latest.c_str());
    const std::string maps = ReadFileBytes(game_ / "game" / "Maps.rez");

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    ExpectCabinetsPackedBeside("intro.bik v1");
    EXPECT_EQ(ReadFileBytes(game_ / "game" / "Maps.rez"), maps);
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), latest);
}

// A download host that names files outside the game folder: the document refuses to load, and
// an update started on it anyway ends with the version-information error. Planned against a
// document of no sections it would remove every installed file and archive, and then record the
// hostile document as the installed one.
TEST_F(UpdateGameTest, ADocumentWithHostileNamesChangesNothing) {
    HttpTestServer server("127.0.0.148");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    ASSERT_EQ(InstalledVersionInfo().LoadBytes(kInstalled, std::strlen(kInstalled)), 1);
    WriteFileBytes(game_ / "gvi.dat", kInstalled);
    const fs::path outside = folder_.Path().parent_path();
    const auto strays = [&] {
        std::vector<fs::path> found;
        for (const fs::path& file : {outside / "evil.txt", outside / "evil.txt.cab",
                                     folder_ / "evil.txt", folder_ / "evil.txt.cab",
                                     folder_ / "temp" / "evil.txt.cab", fs::path("C:\\evil.txt"),
                                     fs::path("C:\\evil.txt.cab"), game_ / "evil.rez"})
            if (fs::exists(file)) found.push_back(file);
        return found;
    };
    const auto before = FilesBelow(game_);
    const struct {
        const char* listed;  // in the published document
        const char* hostile;
    } cases[] = {
        {"f=.\\data\\new.txt.cab|1", "f=..\\..\\evil.txt.cab|1"},
        {"f=.\\data\\new.txt.cab|1", "f=C:\\evil.txt.cab|1"},
        {"f=.\\data\\new.txt.cab|1", "f=.\\game\\..\\..\\evil.txt.cab|1"},
        {"f=.\\game\\Sound\\bell.wav.cab|1", "f=.\\..\\..\\evil.txt.cab|1"},
        {"[REZ_Sound]", "[REZ_x\\..\\..\\..\\evil]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostile);
        std::string latest = kLatest;
        latest.replace(latest.find(c.listed), std::strlen(c.listed), c.hostile);
        ASSERT_EQ(LatestVersionInfo().LoadBytes(latest.data(), latest.size()), 0);
        fs::create_directories(temp_);
        WriteFileBytes(temp_ / "gvi.dat", latest);  // as the version check downloaded it
        window_.Clear();

        Run(server.Host());

        EXPECT_EQ(window_.Notifications(), (std::vector<N>{{kNotifyVersionInfoFaulty, 1, ""}}));
        EXPECT_EQ(PatchRequests(server), 0u);
        EXPECT_TRUE(FilesBelow(game_) == before) << "the game folder changed";
        EXPECT_EQ(strays(), std::vector<fs::path>{});
    }
}

TEST_F(UpdateGameTest, WithNothingMarkedOnlyRecordsTheNewDocument) {
    HttpTestServer server("127.0.0.141");
    ASSERT_TRUE(server.Ready());
    std::string latest = kInstalled;
    latest.replace(latest.find("1049"), 4, "1050");
    Load(kInstalled, latest.c_str());
    WriteFileBytes(game_ / "data" / "keep.txt", "keep.txt v1");

    Run(server.Host());

    EXPECT_EQ(TotalsPosted(), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(PatchRequests(server), 0u);
    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), latest);
    EXPECT_EQ(ReadFileBytes(Unpacked("Maps") / "Maps" / "gone.dat"), "gone.dat v1");
}

TEST_F(UpdateGameTest, AFailedDownloadEndsWithItsErrorValue) {
    HttpTestServer server("127.0.0.142", {{"/vt/vantorel_patch/data/new.txt.cab", "404"}});
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyNetworkFailure, (8u << 16) + 4, ""}));  // 404: bad status
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled) << "the old version stays recorded";
}

TEST_F(UpdateGameTest, AnArchiveMissingFromTheGameFolderIsBuiltFromDownloadsAlone) {
    HttpTestServer server("127.0.0.144");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    fs::remove(game_ / "game" / "Maps.rez");

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    const fs::path maps = Unpacked("Maps") / "Maps";
    EXPECT_EQ(ReadFileBytes(maps / "town.dat"), "town.dat v2");
    EXPECT_EQ(ReadFileBytes(maps / "field.dat"), "field.dat v1");
    EXPECT_EQ(ReadFileBytes(maps / "castle.dat"), "castle.dat v1");
    EXPECT_FALSE(fs::exists(maps / "gone.dat"));
}

TEST_F(UpdateGameTest, ARetryAfterABrokenArchiveRebuildsIt) {
    HttpTestServer server("127.0.0.145");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    WriteFileBytes(game_ / "game" / "Maps.rez", "not an archive");
    ScriptedAnswers player({IDYES});

    Run(server.Host());
    ASSERT_EQ(window_.Notifications().back(), (N{kNotifyUpdateNeeded, 0, ""}));
    window_.Clear();
    Run(server.Host());  // what the window does on 48

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    EXPECT_EQ(ReadFileBytes(Unpacked("Maps") / "Maps" / "field.dat"), "field.dat v1");
    // The downloaded gvi.dat went with the temporary folder: the old version stays recorded and
    // the next start updates again.
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled);
}

TEST_F(UpdateGameTest, CancelGoesOnAfterNoAndStopsAfterYes) {
    HttpTestServer server("127.0.0.146", {{"/vt/vantorel_patch/game/Sound/bell.wav.cab", "slow:4:200"}});
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    ScriptedAnswers player({IDNO, IDYES});
    UpdateCancelRequested = 1;  // pressed before the planning's first check

    ASSERT_EQ(StartUpdateGame(window_.Window(), game_.string().c_str(), temp_.string().c_str(),
                              "vantorel", server.Host().c_str(), 0, "vt", "", ""),
              1);
    ASSERT_TRUE(window_.WaitForCode(kNotifyProgressAdvance, 30000));
    UpdateCancelRequested = 1;  // pressed again while downloading
    ASSERT_TRUE(window_.WaitForFinal(60000));

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyStopped, kStoppedState, ""}));
    EXPECT_EQ(player.Asked().size(), 2u);
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled);
}

TEST_F(UpdateGameTest, ABrokenInstalledArchiveHandsOverToTheRecovery) {
    HttpTestServer server("127.0.0.143");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    WriteFileBytes(game_ / "game" / "Maps.rez", "not an archive");
    ScriptedAnswers player({IDNO});

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyCloseLauncher, 0, ""}));
    EXPECT_FALSE(fs::exists(game_ / "game" / "Maps.rez"));
    EXPECT_FALSE(fs::exists(temp_));
    ASSERT_EQ(player.Asked().size(), 1u);
}

}  // namespace
