// The start-up check of a keyed launcher whose game is current: files damaged by hand since the
// last run (truncated, deleted, an archive member cut short, the program replaced) are found by
// their sizes (the program by its hash), listed for the update, and make the decision an update.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/core/release/shared_version_info.h"
#include "src/core/rez/rez_commands.h"
#include "src/helpers/trust/release_check.h"
#include "src/tasks/version_check.h"
#include "tests/support/http_test_server.h"
#include "tests/support/release_test_fixture.h"

namespace {

using namespace release_test;
using N = NotificationRecorder::Notification;

constexpr char kDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[GAME_INFO]\nCOUNT=1\nEXECUTABLE=Vantorel.exe\n"
    "[FILES]\nCOUNT=2\nf=.\\Vantorel.exe.cab|3\nf=.\\data\\readme.txt.cab|4\n"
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

    // One check of a game installed with `c`'s damage (its gvi.dat cut short as well when
    // `documentCut`): the decision and the damaged files are `c`'s, and nothing changed.
    void Check(const Case& c, bool documentCut) {
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        server.Publish("vt/vantorel_patch/gvi.dat", kDocument);
        server.Publish("vt/vantorel_patch/game.manifest", Sign(Release()));
        InstallGame(c.damage, c.installed);
        if (documentCut) WriteFileBytes(game_ + "\\gvi.dat", "[GAME_VERSION]\nCOUNT=1\nCURR=10");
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
        // Without an installed manifest the published one stands in, and the update puts it in
        // place even when nothing is damaged.
        {"127.0.0.245", "no installed manifest", Damage::None, Installed::Missing, {}, kUpdate},
        {"127.0.0.246", "no installed manifest, file truncated", Damage::ReadmeTruncated,
         Installed::Missing, {"data\\readme.txt"}, kUpdate},
        {"127.0.0.247", "installed manifest signed by another key", Damage::ArchiveDeleted,
         Installed::OtherKey, {"game\\Maps\\town.dat", "game\\Maps\\field.dat"}, kUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c, false);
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
        Check(c, true);
        const bool repaired = c.decision == kUpdate;
        const char* repairLine = "CheckVersion >> gvi.dat Unreadable, Repair From The Manifest";
        EXPECT_EQ(CountOf(LogLines(), repairLine), repaired ? 1u : 0u);
        // The update compares against the published document: every stamp alike.
        if (repaired) {
            EXPECT_EQ(InstalledVersionInfo().FindSection("FILES")->FileCount(), 2);
        }
    }
}

}  // namespace
