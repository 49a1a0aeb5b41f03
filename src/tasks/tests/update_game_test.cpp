// The file-by-file update: what one run does to the game folder and what it posts.
#include "src/tasks/tests/update_game_fixture.h"

#include <algorithm>
#include <functional>

#include "src/core/rez/rez_patch.h"

namespace {

using namespace update_test;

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

// A plain file listed below .\game\ is extracted into place like any plain file, and its cabinet
// stays in the unpack folder, where it lies beside archive members. Only what the release names
// as an archive member is packed: the cabinets go into no archive.
TEST_F(UpdateGameTest, CabinetsOfPlainFilesBelowTheGameFolderStayOutOfTheArchives) {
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
    ExpectCabinetsLeftOut("intro.bik v2");
    for (const auto& entry : fs::directory_iterator(game_ / "game"))
        EXPECT_NE(entry.path().extension(), ".vexnew") << entry.path();  // no half-written archive
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), latest);
}

// The same cabinets when the archives of their folders are not otherwise touched by the update:
// no archive is made or changed for them.
TEST_F(UpdateGameTest, ArchivesThatOnlySuchCabinetsReachStayAsTheyWere) {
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
    std::map<std::string, std::string> archives;
    for (const char* name : {"Maps.rez", "Sound.rez", "game_file.rez"})
        archives[name] = ReadFileBytes(game_ / "game" / name);

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    ExpectCabinetsLeftOut("intro.bik v1");
    for (const auto& [name, bytes] : archives)
        EXPECT_EQ(ReadFileBytes(game_ / "game" / name), bytes) << name;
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

// Every kind of change, once with the archives patched in place and once rebuilt whole: a
// member changed, added and removed (Maps), a member of a subfolder changed and one added in a
// new subfolder (Maps\cave), a new archive (Sound), an archive dropped (Old) and a loose file
// of game_file.rez changed (intro.bik). Both give the same game and the same posts; only the
// status texts of the archive work tell them apart.
TEST_F(UpdateGameTest, PatchingInPlaceAndRebuildingGiveTheSameGame) {
    HttpTestServer server("127.0.0.196");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    for (const char* name : {"game/Maps/cave/walls.dat.cab", "game/Maps/cave/deep/gem.tga.cab"})
        server.Publish(std::string("vt/vantorel_patch/") + name,
                       ReadFileBytes(BuildPath(std::string("test_update_cabinets/") + name)));
    std::string installed = kInstalled;
    std::string latest = kLatest;
    const std::string maps = "[REZ_Maps]\nCOUNT=4\nfirst=free\n";
    installed.replace(installed.find(maps), maps.size(),
                      "[REZ_Maps]\nCOUNT=5\nfirst=free\nf=.\\game\\Maps\\cave\\walls.dat.cab|1\n");
    latest.replace(latest.find(maps), maps.size(),
                   "[REZ_Maps]\nCOUNT=6\nfirst=free\nf=.\\game\\Maps\\cave\\walls.dat.cab|2\n"
                   "f=.\\game\\Maps\\cave\\deep\\gem.tga.cab|1\n");
    struct Outcome {
        std::map<std::string, rez_test::Tree> archives;
        std::map<std::string, std::string> files;  // the rest of the game folder
        std::vector<N> posts;                      // but the status texts
        std::vector<std::string> texts;
    };
    std::vector<Outcome> outcomes;
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "rebuilt");
        fs::remove_all(game_);
        fs::remove_all(temp_);
        MakeInstalledGame();
        MakeArchive("Maps", {{"town.dat", "town.dat v1"}, {"field.dat", "field.dat v1"},
                             {"gone.dat", "gone.dat v1"}, {"cave/walls.dat", "walls.dat v1"}},
                    true);
        Load(installed.c_str(), latest.c_str());
        window_.Clear();
        SetInPlacePatching(inPlace);

        Run(server.Host());

        ASSERT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
        Outcome outcome{ArchiveTrees(), FilesBelow(game_), {}, StatusTexts()};
        std::erase_if(outcome.files, [](const auto& file) {
            return file.first.ends_with(".REZ") || file.first == "LAUNCHER.LOG";
        });
        // The bytes received for the speed come in pieces as the network gives them.
        for (const N& post : window_.Notifications())
            if (post.code != kNotifyText && post.code != kNotifyBytesReceived)
                outcome.posts.push_back(post);
        outcomes.push_back(outcome);
    }
    EXPECT_EQ(outcomes[0].archives.at("Maps.rez"),
              (rez_test::Tree{{"Maps\\TOWN.DAT", "town.dat v2"},
                              {"Maps\\FIELD.DAT", "field.dat v1"},
                              {"Maps\\CASTLE.DAT", "castle.dat v1"},
                              {"Maps\\CAVE\\WALLS.DAT", "walls.dat v2"},
                              {"Maps\\CAVE\\DEEP\\GEM.TGA", "gem.tga v1"}}));
    EXPECT_EQ(outcomes[0].archives, outcomes[1].archives);
    EXPECT_EQ(outcomes[0].files, outcomes[1].files);
    EXPECT_EQ(outcomes[0].posts, outcomes[1].posts);
    const auto said = [](const Outcome& outcome, const std::string& text) {
        return std::count(outcome.texts.begin(), outcome.texts.end(), text);
    };
    for (const char* archive : {"Maps.rez", "game_file.rez"}) {
        EXPECT_EQ(said(outcomes[0], std::string("Patching ") + archive), 1) << archive;
        EXPECT_EQ(said(outcomes[0], std::string("Packing ") + archive), 0) << archive;
        EXPECT_EQ(said(outcomes[1], std::string("Packing ") + archive), 1) << archive;
    }
    // The new archive has nothing to patch: it is packed from its downloads on both paths.
    EXPECT_EQ(said(outcomes[0], "Packing Sound.rez"), 1);
}

// Replaced bytes and old listings stay in a patched archive. Once they are most of the file, the
// update rebuilds the archive instead, which leaves them out; so it does when a patch would carry
// the file past 4 GiB, where positions end (here an archive made that long by a hole after its
// listings, which a rebuild leaves out too). An archive that cannot be opened takes the same
// path, where its unpacking then fails and the recovery takes over (see
// ABrokenInstalledArchiveHandsOverToTheRecovery).
TEST_F(UpdateGameTest, AnArchiveThatCannotBePatchedIsRebuiltCompact) {
    HttpTestServer server("127.0.0.197");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    const fs::path maps = game_ / "game" / "Maps.rez";
    const fs::path staged = folder_.Path() / "staged" / "field.dat";
    fs::create_directories(staged.parent_path());
    const struct {
        const char* why;
        std::function<void()> prepare;
    } cases[] = {
        {"dead space",
         [&] {
             // An earlier update replaced a large member, and a later one put it back.
             for (const std::string& bytes : {std::string(4 << 20, 'f'), std::string("field.dat v1")}) {
                 WriteFileBytes(staged, bytes);
                 ASSERT_EQ(PatchRezArchive(maps.string().c_str(),
                                           {{}, {{"Maps\\field.dat", staged.string()}}}, nullptr),
                           RezPatchOutcome::Patched);
             }
         }},
        {"too large", [&] { fs::resize_file(maps, 0xFFFFFFFFull - 100); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(game_);
        fs::remove_all(temp_);
        MakeInstalledGame();
        Load(kInstalled, kLatest);
        window_.Clear();
        c.prepare();
        ASSERT_GT(fs::file_size(maps), uintmax_t{4 << 20});

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
        EXPECT_LT(fs::file_size(maps), uintmax_t{4096});
        EXPECT_EQ(ArchiveTrees().at("Maps.rez"),
                  (rez_test::Tree{{"Maps\\TOWN.DAT", "town.dat v2"},
                                  {"Maps\\FIELD.DAT", "field.dat v1"},
                                  {"Maps\\CASTLE.DAT", "castle.dat v1"}}));
        EXPECT_EQ(CountOf(LogLines(), "UpdateGame >> Rebuild " + maps.string() + ": " + c.why), 1u);
        OpenLauncherLog();
        const std::vector<std::string> texts = StatusTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Unpacking Maps.rez"), 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Packing Maps.rez"), 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Patching game_file.rez"), 1);
    }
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
                              "vantorel", server.Host().c_str(), 0, "vt", "", "",
                                  kDefaultParallelDownloads),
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
    const std::string maps = (game_ / "game" / "Maps.rez").string();
    EXPECT_EQ(CountOf(LogLines(), "UpdateGame >> Rebuild " + maps + ": cannot open"), 1u);
}

}  // namespace
