// The update where the disk refuses or a path is too long: a failed step never passes for
// success, and what is still whole in the game folder stays whole.
#include <windows.h>

#include "src/core/rez/rez_disk_file.h"
#include "src/core/rez/rez_patch.h"
#include "src/helpers/system/replace_file.h"
#include "src/tasks/tests/update_game_fixture.h"

namespace {

using namespace update_test;

std::string SideOf(const fs::path& target) {
    char side[MAX_PATH];
    EXPECT_TRUE(SideFileName(target.string().c_str(), side, sizeof side));
    return side;
}

// Another program holds the installed gvi.dat open (reading, sharing only reading) while the
// update records the new one: the record fails, and the run must not report the game current.
// The files are all in place, so the error after extraction is shown and the next start updates
// again against the old record.
TEST_F(UpdateGameTest, ARecordThatCannotBeWrittenIsNoSuccess) {
    HttpTestServer server("127.0.0.190");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    HANDLE held = CreateFileA((game_ / "gvi.dat").string().c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    Run(server.Host());
    CloseHandle(held);

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyExtractFailed, 0, ""}));
    EXPECT_EQ(window_.CountOf(kNotifyGameUpdated), 0u);
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled);
    EXPECT_FALSE(fs::exists(SideOf(game_ / "gvi.dat")));
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(CountOf(log, "\t[ERROR] UpdateGame >> Record gvi.dat"), 1u);
    EXPECT_EQ(CountOf(log, "UpdateGame >> End Thread"), 0u);
}

// On the rebuild path, packing Maps.rez fails (another program holds its side file open without
// sharing). The new archive was never moved over the old one, so the old one is whole and stays:
// the next run or the retry updates it again. An archive that failed to unpack is still deleted
// (see ABrokenInstalledArchiveHandsOverToTheRecovery).
TEST_F(UpdateGameTest, APackingFailureKeepsTheOldArchive) {
    HttpTestServer server("127.0.0.191");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    SetInPlacePatching(false);
    const fs::path maps = game_ / "game" / "Maps.rez";
    const std::string before = ReadFileBytes(maps);
    HANDLE held = CreateFileA(SideOf(maps).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ScriptedAnswers player({IDNO});

    Run(server.Host());
    CloseHandle(held);

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyCloseLauncher, 0, ""}));
    EXPECT_EQ(player.Asked().size(), 1u);
    EXPECT_EQ(ReadFileBytes(maps), before);
    EXPECT_FALSE(fs::exists(temp_));
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled);
    EXPECT_EQ(CountOf(LogLines(), "UG_FailProcess: " + maps.string()), 1u);
}

// Wine has no power cut; what a power cut would find is decided by the order of the steps. On
// the rebuild path each new archive is flushed to the disk by the rez layer (its write seam
// reports it) while the old archive is still in place, and only then moved over it.
TEST_F(UpdateGameTest, EachNewArchiveIsOnTheDiskBeforeItReplacesTheOldOne) {
    HttpTestServer server("127.0.0.192");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    SetInPlacePatching(false);
    struct Seen {
        std::map<std::string, std::string> before;  // archive -> its bytes before the run
        std::vector<std::string> committed;         // side files, in the order flushed
        std::vector<std::string> replacedTooSoon;
    } seen;
    for (const char* name : {"Maps.rez", "Sound.rez", "game_file.rez"})
        seen.before[(game_ / "game" / name).string()] = ReadFileBytes(game_ / "game" / name);
    // When the side file reaches the disk it is complete, and the archive must not hold its
    // bytes yet. (game_file.rez may be packed twice in one run; each time counts.)
    SetRezCommitObserver(
        [](const char* path, void* context) {
            Seen& seen = *static_cast<Seen*>(context);
            seen.committed.emplace_back(path);
            for (const auto& [archive, bytes] : seen.before)
                if (SideOf(archive) == path && ReadFileBytes(archive) == ReadFileBytes(path))
                    seen.replacedTooSoon.push_back(archive);
        },
        &seen);

    Run(server.Host());
    SetRezCommitObserver(nullptr, nullptr);

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    EXPECT_EQ(seen.replacedTooSoon, std::vector<std::string>{});
    for (const auto& [archive, bytes] : seen.before) {
        SCOPED_TRACE(archive);
        EXPECT_NE(ReadFileBytes(archive), bytes);  // replaced by the run
        EXPECT_GE(std::count(seen.committed.begin(), seen.committed.end(), SideOf(archive)), 1);
        EXPECT_FALSE(fs::exists(SideOf(archive)));
    }
}

// A patch in place cut between its new data and its header (a failed flush, a power cut), and
// one whose header write fails. Until the header is written the archive on the disk is the old
// one, whole: it is kept, and the next start patches it again. After a failed header write it is
// in doubt: it is deleted, and the next start builds it from all its files. Either way the next
// start completes the update.
TEST_F(UpdateGameTest, APatchCutBeforeItsHeaderLeavesTheOldArchive) {
    HttpTestServer server("127.0.0.198");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    const fs::path maps = game_ / "game" / "Maps.rez";
    struct Cut {
        RezPatchStep failing;
        std::string archive;
        std::vector<rez_test::Tree> seen;  // Maps.rez as a reader finds it at each seam
    };
    const struct {
        const char* what;
        RezPatchStep failing;
        bool kept;
    } cases[] = {
        {"the data cannot be flushed", RezPatchStep::DataOnDisk, true},
        {"the header cannot be written", RezPatchStep::Header, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game_);
        fs::remove_all(temp_);
        MakeInstalledGame();
        Load(kInstalled, kLatest);
        window_.Clear();
        const rez_test::Tree before = ArchiveTrees().at("Maps.rez");
        Cut cut{c.failing, maps.string(), {}};
        SetRezPatchFault(
            [](RezPatchStep step, const char* archive, void* context) {
                Cut& cut = *static_cast<Cut*>(context);
                if (cut.archive != archive) return false;
                cut.seen.push_back(rez_test::ArchiveContents(archive));
                return step == cut.failing;
            },
            &cut);
        ScriptedAnswers player({IDNO});

        Run(server.Host());
        SetRezPatchFault(nullptr, nullptr);

        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyCloseLauncher, 0, ""}));
        EXPECT_EQ(player.Asked().size(), 1u);
        EXPECT_EQ(CountOf(LogLines(), "UG_FailProcess: " + maps.string()), 1u);
        OpenLauncherLog();
        EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled);
        ASSERT_FALSE(cut.seen.empty());
        for (const rez_test::Tree& seen : cut.seen) EXPECT_EQ(seen, before);
        EXPECT_EQ(fs::exists(maps), c.kept);
        if (c.kept) {
            EXPECT_EQ(ArchiveTrees().at("Maps.rez"), before);
        }

        Load(kInstalled, kLatest);  // the next start's version check
        window_.Clear();
        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
        EXPECT_EQ(ArchiveTrees().at("Maps.rez"),
                  (rez_test::Tree{{"Maps\\TOWN.DAT", "town.dat v2"},
                                  {"Maps\\FIELD.DAT", "field.dat v1"},
                                  {"Maps\\CASTLE.DAT", "castle.dat v1"}}));
        EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kLatest);
    }
}

// Sound.rez lies in the game folder from some earlier state, but the installed document has no
// section for it: nothing says what it holds. The archive is built from the latest list alone;
// its stale copy is never unpacked over the downloaded files and recorded as current.
TEST_F(UpdateGameTest, AnArchiveWithoutAnInstalledSectionIsBuiltFromTheListAlone) {
    HttpTestServer server("127.0.0.193");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    MakeArchive("Sound", {{"bell.wav", "bell.wav stale"}, {"stale.wav", "stale"}}, true);
    Load(kInstalled, kLatest);

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    EXPECT_EQ(FilesBelow(Unpacked("Sound")),
              (std::map<std::string, std::string>{{"SOUND/BELL.WAV", "bell.wav v1"}}));
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kLatest);
}

// A path one character past the limit (260 with its end) where the packing puts a file: the
// archive of a folder in a game folder with a long path, or the loose file gathered for
// game_file.rez in a temporary folder with a long path. Skipped, the archive would go without
// those files and the update would report success; instead it fails through the recovery.
TEST_F(UpdateGameTest, APathOverTheLimitFailsTheUpdate) {
    struct Case {
        const char* address;
        const char* what;
        const char* section;  // the one archive the latest document adds
        const char* cabinet;  // its file, as published
        bool longGame;        // else the temporary folder is the long one
        size_t fixedPart;     // what the packing adds to that folder's path
    };
    const Case cases[] = {
        {"127.0.0.194", "archive of a folder",
         "[REZ_SoundEffects]\nCOUNT=2\nfirst=free\nf=.\\game\\SoundEffects\\bell.wav.cab|1\n",
         "game/SoundEffects/bell.wav.cab", true, std::strlen("\\game\\SoundEffects.rez")},
        {"127.0.0.195", "gathered loose file",
         "[REZ_game_file]\nCOUNT=2\nfirst=free\nf=.\\game\\intro.bik.cab|2\n",
         "game/intro.bik.cab", false, std::strlen("\\game\\game_file\\intro.bik")},
    };
    constexpr char kVersionOnly[] = "[GAME_VERSION]\nCOUNT=1\nCURR=1049\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        server.Publish(std::string("vt/vantorel_patch/") + c.cabinet,
                       ReadFileBytes(BuildPath(std::string("test_update_cabinets/") +
                                               (c.longGame ? "game/Sound/bell.wav.cab"
                                                           : "game/intro.bik.cab"))));
        // The folder's path is padded so that the packing's path has 260 characters.
        const fs::path base = folder_.Path() / c.address;
        const size_t length = MAX_PATH - c.fixedPart;
        ASSERT_LT(base.string().size() + 1, length);
        const fs::path padded = base / std::string(length - base.string().size() - 1, 'p');
        ASSERT_EQ(padded.string().size() + c.fixedPart, static_cast<size_t>(MAX_PATH));
        (c.longGame ? game_ : temp_) = padded;
        fs::create_directories(game_ / "game");
        std::string latest = std::string(kVersionOnly) + c.section;
        latest.replace(latest.find("1049"), 4, "1050");
        Load(kVersionOnly, latest.c_str());
        window_.Clear();
        ScriptedAnswers player({IDNO});

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyCloseLauncher, 0, ""}));
        EXPECT_EQ(player.Asked().size(), 1u);
        EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kVersionOnly);
        game_ = folder_.Path() / "game";
        temp_ = folder_.Path() / "temp" / "abcdefgh";
    }
}

}  // namespace
