// The start-up check of a keyed launcher whose game is current: files damaged by hand since the
// last run (truncated, deleted, an archive member cut short, the program replaced) are found by
// their sizes (the program by its hash), listed for the update, and make the decision an update.
// A folder without a signed record of its own is checked by hash instead, once, whatever the
// versions: what an unkeyed launcher left there is vouched for by nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/core/codes/launcher_names.h"
#include "src/core/release/shared_version_info.h"
#include "src/core/rez/rez_commands.h"
#include "src/helpers/trust/release_check.h"
#include "src/tasks/version_check.h"
#include "tests/support/http_test_server.h"
#include "tests/support/release_host.h"
#include "tests/support/release_test_fixture.h"
#include "tests/support/scripted_answers.h"

namespace {

using namespace release_test;
using N = NotificationRecorder::Notification;

constexpr char kDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[GAME_INFO]\nCOUNT=1\nEXECUTABLE=Vantorel.exe\n"
    "[FILES]\nCOUNT=2\nf=.\\Vantorel.exe.cab|3\nf=.\\data\\readme.txt.cab|4\n"
    "[REZ_Maps]\nCOUNT=3\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|5\n"
    "f=.\\game\\Maps\\field.dat.cab|6\n";

// The release before, as an unkeyed launcher left it: the readme's stamp differs.
constexpr char kOlderDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1049\n"
    "[GAME_INFO]\nCOUNT=1\nEXECUTABLE=Vantorel.exe\n"
    "[FILES]\nCOUNT=2\nf=.\\Vantorel.exe.cab|3\nf=.\\data\\readme.txt.cab|2\n"
    "[REZ_Maps]\nCOUNT=3\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|5\n"
    "f=.\\game\\Maps\\field.dat.cab|6\n";

const std::string kProgram = "MZ program v3";
const std::string kReadme = "readme v4";
const std::string kTown = "town.dat v5, a little longer";
const std::string kField = "field.dat v6";

enum class Damage {
    None,
    ReadmeTruncated,
    ArchiveDeleted,
    MemberShorter,
    ProgramChanged,  // same size, other bytes
    ReadmeChanged,   // same size, other bytes
    MemberChanged,   // same size, other bytes
};

enum class Installed { Signed, Missing, OtherKey };

const N kUpdate{kNotifyUpdateNeeded, 0, ""};
const N kCurrent{kNotifyGameCurrent, 0, ""};
const N kInstall{kNotifyInstallNeeded, 0, ""};

struct Case {
    const char* address;
    const char* what;
    Damage damage;
    Installed installed;
    std::vector<std::string> damaged;
    N decision;
};

class RepairCheckTest : public ReleaseTest {
protected:
    ReleaseContent Release() const {
        ReleaseContent release;
        release.downloads = {{"gvi.dat", kDocument}};
        release.installed = {{"Vantorel.exe", kProgram},
                          {"data\\readme.txt", kReadme},
                          {"game\\Maps\\town.dat", kTown},
                          {"game\\Maps\\field.dat", kField}};
        return release;
    }

    // The Maps archive as the installation packs it, below a top directory of its name.
    void MakeArchive(const std::string& town) {
        const fs::path source = folder_.Path() / "source" / "Maps";
        fs::remove_all(source);
        fs::create_directories(source);
        WriteFileBytes(source / "town.dat", town);
        WriteFileBytes(source / "field.dat", kField);
        const std::string archive = game_ + "\\game\\Maps.rez";
        DeleteFileA(archive.c_str());
        ASSERT_GE(RunRezCommand("C", archive.c_str(), source.string().c_str(), 1, 1), 0);
    }

    void InstallGame(Damage damage, Installed installed) {
        fs::remove_all(game_);
        fs::create_directories(game_ + "\\data");
        fs::create_directories(game_ + "\\game");
        WriteFileBytes(game_ + "\\gvi.dat", kDocument);
        WriteFileBytes(game_ + "\\Vantorel.exe",
                       damage == Damage::ProgramChanged ? OneByteChanged(kProgram, 10) : kProgram);
        WriteFileBytes(game_ + "\\data\\readme.txt",
                       damage == Damage::ReadmeTruncated ? kReadme.substr(0, 3)
                       : damage == Damage::ReadmeChanged ? OneByteChanged(kReadme, 2)
                                                         : kReadme);
        MakeArchive(damage == Damage::MemberShorter   ? kTown.substr(0, 8)
                    : damage == Damage::MemberChanged ? OneByteChanged(kTown, 3)
                                                      : kTown);
        if (damage == Damage::ArchiveDeleted) DeleteFileA((game_ + "\\game\\Maps.rez").c_str());
        if (installed != Installed::Missing)
            WriteFileBytes(game_ + "\\game.manifest",
                           Sign(Release(), installed == Installed::OtherKey ? "other.pem"
                                                                            : "publisher.pem"));
    }

    void Run(const std::string& host) {
        window_.Clear();
        ASSERT_EQ(StartTask(StartCheckVersion, game_, temp_, host), 1);
        AwaitFinal(60000);
    }

    // One check of a game installed with `c`'s damage and `installedDocument` as its gvi.dat:
    // the decision and the damaged files are `c`'s, and nothing changed.
    void Check(const Case& c, const std::string& installedDocument = kDocument) {
        ReleaseHost server(c.address);
        ASSERT_TRUE(server.Ready());
        server.Publish("vt/vantorel_patch/gvi.dat", kDocument);
        server.Publish("vt/vantorel_patch/game.manifest", Sign(Release()));
        InstallGame(c.damage, c.installed);
        WriteFileBytes(game_ + "\\gvi.dat", installedDocument);
        DamagedInstalledFiles().clear();
        const auto before = Snapshot(game_);
        CloseLauncherLog();
        OpenLauncherLog();

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), c.decision);
        std::vector<std::string> damaged = DamagedInstalledFiles();
        std::vector<std::string> expected = c.damaged;
        std::sort(damaged.begin(), damaged.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(damaged, expected);
        const std::vector<std::string> log = LogLines();
        for (const std::string& name : c.damaged)
            EXPECT_EQ(CountOf(log, "Release >> Damaged " + name), 1u) << name;
        EXPECT_EQ(Snapshot(game_), before) << "the check only looks";
    }
};

TEST_F(RepairCheckTest, DamagedFilesAreListedForTheUpdate) {
    const Case cases[] = {
        {"127.0.0.240", "intact", Damage::None, Installed::Signed, {}, kCurrent},
        {"127.0.0.241", "plain file truncated", Damage::ReadmeTruncated, Installed::Signed,
         {"data\\readme.txt"}, kUpdate},
        {"127.0.0.242", "archive deleted", Damage::ArchiveDeleted, Installed::Signed,
         {"game\\Maps\\town.dat", "game\\Maps\\field.dat"}, kUpdate},
        {"127.0.0.243", "archive member shorter", Damage::MemberShorter, Installed::Signed,
         {"game\\Maps\\town.dat"}, kUpdate},
        {"127.0.0.244", "program changed, same size", Damage::ProgramChanged, Installed::Signed,
         {"Vantorel.exe"}, kUpdate},
        // Without an installed manifest the published one stands in, every file is checked by
        // hash, and the update puts the manifest in place even when nothing is damaged.
        {"127.0.0.245", "no installed manifest", Damage::None, Installed::Missing, {}, kUpdate},
        {"127.0.0.246", "no installed manifest, file truncated", Damage::ReadmeTruncated,
         Installed::Missing, {"data\\readme.txt"}, kUpdate},
        {"127.0.0.247", "installed manifest signed by another key", Damage::ArchiveDeleted,
         Installed::OtherKey, {"game\\Maps\\town.dat", "game\\Maps\\field.dat"}, kUpdate},
        {"127.0.0.233", "no installed manifest, plain file planted with its size",
         Damage::ReadmeChanged, Installed::Missing, {"data\\readme.txt"}, kUpdate},
        {"127.0.0.234", "no installed manifest, archive member planted with its size",
         Damage::MemberChanged, Installed::Missing, {"game\\Maps\\town.dat"}, kUpdate},
        {"127.0.0.235", "installed manifest signed by another key, program planted",
         Damage::ProgramChanged, Installed::OtherKey, {"Vantorel.exe"}, kUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c);
    }
}

// An installed gvi.dat that does not parse, beside the signed manifest a keyed installation left:
// the folder is compared with the published release by hash, and only what differs is listed
// for the update (which then records gvi.dat anew). Without a trusted manifest the game is
// installed in full.
TEST_F(RepairCheckTest, AnUnreadableGviDatBesideASignedManifestIsRepaired) {
    const Case cases[] = {
        {"127.0.0.248", "intact", Damage::None, Installed::Signed, {}, kUpdate},
        {"127.0.0.249", "plain file changed, same size", Damage::ReadmeChanged, Installed::Signed,
         {"data\\readme.txt"}, kUpdate},
        {"127.0.0.250", "archive member changed, same size", Damage::MemberChanged,
         Installed::Signed, {"game\\Maps\\town.dat"}, kUpdate},
        {"127.0.0.251", "archive deleted", Damage::ArchiveDeleted, Installed::Signed,
         {"game\\Maps\\town.dat", "game\\Maps\\field.dat"}, kUpdate},
        {"127.0.0.252", "no installed manifest", Damage::None, Installed::Missing, {}, kInstall},
        {"127.0.0.253", "manifest signed by another key", Damage::None, Installed::OtherKey, {},
         kInstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c, "[GAME_VERSION]\nCOUNT=1\nCURR=10");
        const bool repaired = c.decision == kUpdate;
        const char* repairLine = "CheckVersion >> gvi.dat Unreadable, Repair From The Manifest";
        EXPECT_EQ(CountOf(LogLines(), repairLine), repaired ? 1u : 0u);
        // The update compares against the published document: every stamp alike.
        if (repaired) {
            EXPECT_EQ(InstalledVersionInfo().FindSection("FILES")->FileCount(), 2);
        }
    }
}

// A newer release on the host: a folder with a signed record is updated by its stamps alone; one
// without is checked by hash where the stamps say a file stays, so that a file planted there is
// fetched again rather than recorded under the new manifest. A file whose stamp changes is
// fetched anyway and not read.
TEST_F(RepairCheckTest, ANewReleaseOverAFolderWithoutARecordChecksTheFilesItKeeps) {
    const Case cases[] = {
        {"127.0.0.236", "signed record, program planted", Damage::ProgramChanged,
         Installed::Signed, {}, kUpdate},
        {"127.0.0.237", "no record, program planted", Damage::ProgramChanged, Installed::Missing,
         {"Vantorel.exe"}, kUpdate},
        {"127.0.0.238", "no record, a file the update replaces planted", Damage::ReadmeChanged,
         Installed::Missing, {}, kUpdate},
        {"127.0.0.239", "no record, archive member planted", Damage::MemberChanged,
         Installed::Missing, {"game\\Maps\\town.dat"}, kUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c, kOlderDocument);
    }
}

// The scan by hash shows on the bar (a byte total of what it reads, advanced as it reads) and
// asks the player's stop question between files: Yes ends it at once, No lets it finish.
TEST_F(RepairCheckTest, AScanByHashShowsItsProgressAndStopsWhenThePlayerSays) {
    InstallGame(Damage::ReadmeChanged, Installed::Missing);
    ASSERT_TRUE(InstalledVersionInfo().Load((game_ + "\\gvi.dat").c_str()));
    ASSERT_TRUE(LatestVersionInfo().Load((game_ + "\\gvi.dat").c_str()));
    ReleaseManifest published;
    const std::string signedText = Sign(Release());
    ASSERT_TRUE(published.Parse(reinterpret_cast<const uint8_t*>(signedText.data()),
                                signedText.size()));
    const uint64_t total = kProgram.size() + kReadme.size() + kTown.size() + kField.size();

    struct StopCase {
        const char* what;
        int answer;
        DamageScanEnd end;
        std::vector<std::string> damaged;
    };
    const StopCase cases[] = {
        {"the player goes on", IDNO, DamageScanEnd::Finished, {"data\\readme.txt"}},
        {"the player stops", IDYES, DamageScanEnd::Stopped, {}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        CancelFlag flag{1};
        WorkerParams record{};
        record.window = window_.Window();
        record.cancelFlag = &flag;
        ScriptedAnswers player({c.answer});
        window_.Clear();

        EXPECT_EQ(FindDamagedInstalledFiles(game_.c_str(), published, DamageScan::Contents,
                                            &record),
                  c.end);
        window_.Pump(100);

        EXPECT_EQ(DamagedInstalledFiles(), c.damaged);
        EXPECT_EQ(player.Asked().size(), 1u) << "asked once; No lowers the flag";
        const std::vector<N>& posts = window_.Notifications();
        ASSERT_GE(posts.size(), 2u);
        EXPECT_EQ(posts[0], (N{kNotifyByteTotalHigh, 0, ""}));
        EXPECT_EQ(posts[1], (N{kNotifyProgressTotal, static_cast<uint32_t>(total), ""}));
        uint64_t advanced = 0;
        for (const N& post : posts)
            if (post.code == kNotifyProgressAdvance) advanced += post.value;
        EXPECT_EQ(advanced, c.end == DamageScanEnd::Finished ? total : 0u);
    }
}

}  // namespace
