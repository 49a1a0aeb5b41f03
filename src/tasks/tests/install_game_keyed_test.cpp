// The full installation of a keyed launcher: the package and everything it writes are checked
// against the release's signed manifest, which the installation fetches itself. A real download
// host on loopback, a real package (gcab) holding a real rez archive, signed with the build's
// test key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "src/core/rez/rez_commands.h"
#include "src/helpers/system/disk_space.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/release_check.h"
#include "src/protocol/launcher_settings.h"
#include "src/tasks/install_game.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/release_host.h"
#include "tests/support/release_test_fixture.h"
#include "tests/support/scripted_answers.h"
#include "tests/support/signed_release.h"
#include "tests/support/test_registry.h"

namespace fs = std::filesystem;

namespace {

using N = NotificationRecorder::Notification;
constexpr char kPackageRemote[] = "vt/vantorel_full/full.cab";
constexpr char kManifestRemote[] = "vt/vantorel_patch/game.manifest";
const N kRefused{kNotifyVersionInfoFaulty, kReleaseRefused, ""};
constexpr char kGame[] = "vt-install-keyed";
constexpr char kGameKey[] = "Software\\Ostrelle\\vt-install-keyed";

// The release: two plain files and an archive of two members, as the document lists them.
constexpr char kDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[FILES]\nCOUNT=2\nf=.\\Vantorel.exe.cab|1\nf=.\\data\\readme.txt.cab|1\n"
    "[REZ_Maps]\nCOUNT=3\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|1\n"
    "f=.\\game\\Maps\\field.dat.cab|1\n";
const std::pair<const char*, std::string> kPlainFiles[] = {
    {"Vantorel.exe", Pattern(5000)}, {"data\\readme.txt", "readme v1"}};
const std::pair<const char*, std::string> kMembers[] = {{"town.dat", "town.dat v1"},
                                                        {"field.dat", Pattern(3000)}};

// The earlier installation's record, as a keyed launcher left it.
constexpr char kOldDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1049\n[FILES]\nCOUNT=1\n1=.\\old.dll.cab|1|1\n"
    "[REZ_old]\nCOUNT=1\n0=x\n";

int TestFreeSpace(const char* /*root*/, uint64_t* bytesFree) {
    *bytesFree = uint64_t{100000} << 20;
    return 1;
}

class InstallGameKeyedTest : public TaskRunTest {
protected:
    void SetUp() override {
        TaskRunTest::SetUp();
        ASSERT_TRUE(LauncherIsKeyed()) << "a keyed test program";
        InstallCancelRequested = 0;
        // The highest release accepted is kept per game: a name of this test's own, from 0.
        std::snprintf(gSettings.cdnGameName, sizeof gSettings.cdnGameName, "%s", kGame);
        test_registry::DeleteValue(kGameKey, "GameSequence");
        previousMeter_ = SetFreeSpaceMeter(&TestFreeSpace);
        MakeLauncherFolder();
        Stage();
    }
    void TearDown() override {
        SetFreeSpaceMeter(previousMeter_);
        LatestGameManifest().Clear();
        TaskRunTest::TearDown();
    }

    void MakeLauncherFolder() {
        fs::create_directories(game_ / "game");
        WriteFileBytes(game_ / "vexlaunch.exe", "launcher");
        WriteFileBytes(game_ / "launcher.gli", "[LAUNCHER]\r\n");
        WriteFileBytes(game_ / "gvi.dat", kOldDocument);
        WriteFileBytes(game_ / "game.manifest", "old manifest");
        WriteFileBytes(game_ / "old.dll", "old");
        WriteFileBytes(game_ / "game" / "old.rez", "old");
    }

    // The package's tree: the document, the plain files and game\Maps.rez, packed below its top
    // directory as the publisher and the update pack archives.
    void Stage() {
        fs::create_directories(stage_ / "data");
        fs::create_directories(stage_ / "game");
        fs::create_directories(source_ / "Maps");
        fs::create_directories(package_.parent_path());  // Wine names only files of a folder
        WriteFileBytes(stage_ / "gvi.dat", kDocument);
        for (const auto& [name, bytes] : kPlainFiles) WriteFileBytes(stage_ / name, bytes);
        for (const auto& [name, bytes] : kMembers) WriteFileBytes(source_ / "Maps" / name, bytes);
        const std::string archive = (stage_ / "game" / "Maps.rez").string();
        ASSERT_GE(RunRezCommand("C", archive.c_str(), (source_ / "Maps").string().c_str(), 1, 1),
                  0);
    }

    // The signed release for the staged tree: the package is made from it, and the manifest
    // lists the package, the document and every installed file. `installed` replaces the bytes
    // the manifest gives for one installed file (a publisher's manifest that the package does
    // not match).
    std::string SignRelease(const std::string& changedName = "", const std::string& changed = "") {
        SignedRelease release;
        release.Line("kind game").Line("sequence 7").Line("version 1050").Line("signed 1797465600");
        release.Cabinet(package_, stage_).Download("full.cab", package_);
        release.Download("gvi.dat", stage_ / "gvi.dat");
        const auto installed = [&](const std::string& name, const std::string& bytes) {
            release.InstalledBytes(name, name == changedName ? changed : bytes);
        };
        for (const auto& [name, bytes] : kPlainFiles) installed(name, bytes);
        for (const auto& [name, bytes] : kMembers)
            installed(std::string("game\\Maps\\") + name, bytes);
        std::string failure;
        const std::string manifest = release.Sign(SignedRelease::PublisherKey(), &failure);
        EXPECT_FALSE(manifest.empty()) << failure;
        return manifest;
    }

    void Run(const std::string& host) {
        window_.Clear();
        ASSERT_NE(StartTask(StartInstallGame, game_.string(), temp_.string(), host), 0);
        AwaitFinal(60000);
    }

    // Nothing of the earlier installation went.
    void ExpectTheOldInstallation() const {
        EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kOldDocument);
        EXPECT_EQ(ReadFileBytes(game_ / "game.manifest"), "old manifest");
        EXPECT_EQ(ReadFileBytes(game_ / "old.dll"), "old");
        EXPECT_EQ(ReadFileBytes(game_ / "game" / "old.rez"), "old");
        EXPECT_FALSE(fs::exists(game_ / "Vantorel.exe"));
    }
    size_t RefusalsLogged() {
        size_t count = 0;
        for (const std::string& line : LogLines())
            if (line.rfind("\t[ERROR] Release >> Refused ", 0) == 0) ++count;
        return count;
    }

    fs::path game_ = folder_.Path() / "game";
    fs::path temp_ = folder_.Path() / "temp" / "abcdefgh";
    fs::path stage_ = folder_.Path() / "stage";
    fs::path source_ = folder_.Path() / "source";
    fs::path package_ = folder_.Path() / "published" / "full.cab";
    FreeSpaceMeter previousMeter_ = nullptr;
};

// The host serves the package as its object alone: the package comes from there.
TEST_F(InstallGameKeyedTest, TheSignedReleaseIsInstalledWithItsManifest) {
    ReleaseHost server("127.0.0.210", ReleaseHost::Serves::ObjectsOnly);
    ASSERT_TRUE(server.Ready());
    const std::string manifest = SignRelease();
    server.Publish(kManifestRemote, manifest);
    server.Publish(kPackageRemote, ReadFileBytes(package_));
    ScriptedAnswers player;

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kDocument);
    EXPECT_EQ(ReadFileBytes(game_ / "game.manifest"), manifest) << "the release's, in place";
    EXPECT_FALSE(fs::exists(game_ / "game.manifest.vexnew"));
    for (const auto& [name, bytes] : kPlainFiles) EXPECT_EQ(ReadFileBytes(game_ / name), bytes);
    EXPECT_EQ(ReadFileBytes(game_ / "game" / "Maps.rez"),
              ReadFileBytes(stage_ / "game" / "Maps.rez"));
    EXPECT_FALSE(fs::exists(game_ / "old.dll"));
    EXPECT_FALSE(fs::exists(game_ / "full.cab.part"));
    // The manifest comes first, on the same connection, before the package's length.
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().rfind("GET /vt/vantorel_patch/game.manifest ", 0), 0u)
        << requests.front();
    const std::string object = "GET " + ReleaseHost::ObjectTarget(ReadFileBytes(package_)) + " ";
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].rfind(object, 0), 0u) << requests[i];
    EXPECT_EQ(RefusalsLogged(), 0u);
}

// A package that is not the signed one is dropped before anything reads it: the next run
// fetches it anew, and the earlier installation stays as it was.
TEST_F(InstallGameKeyedTest, APackageThatIsNotTheSignedOneChangesNothing) {
    const std::string manifest = SignRelease();
    const std::string signedPackage = ReadFileBytes(package_);
    struct Case {
        const char* fault;
        std::string served;
    };
    std::string changed = signedPackage;
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
    const Case cases[] = {
        {"one byte changed", changed},
        {"truncated", signedPackage.substr(0, signedPackage.size() - 100)},
    };
    int address = 211;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ReleaseHost server("127.0.0." + std::to_string(address++));
        ASSERT_TRUE(server.Ready());
        server.Publish(kManifestRemote, manifest);
        server.Publish(kPackageRemote, c.served);
        ScriptedAnswers player;

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), kRefused);
        EXPECT_FALSE(fs::exists(game_ / "full.cab.part")) << "the refused package is dropped";
        EXPECT_FALSE(fs::exists(game_ / "full.cab.part.info"));
        ExpectTheOldInstallation();
        EXPECT_TRUE(player.Asked().empty());
        EXPECT_EQ(RefusalsLogged(), 1u);
        OpenLauncherLog();
    }
}

// A package that is not the signed one counts against the host that served it: with a second
// host (CDN2/PATH2) it is fetched from there, and the installation completes.
TEST_F(InstallGameKeyedTest, APackageThatIsNotTheSignedOneIsFetchedFromTheSecondHost) {
    const std::string manifest = SignRelease();
    const std::string signedPackage = ReadFileBytes(package_);
    std::string changed = signedPackage;
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
    ReleaseHost first("127.0.0.56");
    ReleaseHost second("127.0.0.57");
    ASSERT_TRUE(first.Ready() && second.Ready());
    first.Publish(kManifestRemote, manifest);
    first.Publish(kPackageRemote, changed);
    second.Publish(kManifestRemote, manifest);
    second.Publish(kPackageRemote, signedPackage);
    std::snprintf(gSettings.cdn2, sizeof gSettings.cdn2, "%s", second.Host().c_str());
    std::snprintf(gSettings.path2, sizeof gSettings.path2, "vt");
    ScriptedAnswers player;

    Run(first.Host());
    gSettings.cdn2[0] = '\0';
    gSettings.path2[0] = '\0';

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kDocument);
    EXPECT_EQ(ReadFileBytes(game_ / "game.manifest"), manifest);
    EXPECT_EQ(ReadFileBytes(game_ / "game" / "Maps.rez"),
              ReadFileBytes(stage_ / "game" / "Maps.rez"));
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(CountOf(log, "[HTTP] Host >> 127.0.0.56 failed: 127.0.0.57"), 1u);
    EXPECT_EQ(CountOf(log, "\t[ERROR] Release >> Refused full.cab: hash differs"), 1u);
}

// The package's length is the signed one: the disk question takes it from the manifest, and an
// answer of another length is refused before its body is read, so nothing of it reaches the
// game folder (a part file an earlier run left stays as it was). A redirect to a mirror is
// followed, and what arrives from there is checked as always.
TEST_F(InstallGameKeyedTest, ThePackageIsHeldToItsSignedLength) {
    const std::string manifest = SignRelease();
    const std::string signedPackage = ReadFileBytes(package_);
    const std::string size = std::to_string(signedPackage.size());
    ReleaseHost mirror("127.0.3.49");
    ASSERT_TRUE(mirror.Ready());
    mirror.Publish("mirror/full.cab", signedPackage);
    struct Case {
        const char* what;
        const char* address;
        std::string behaviour;  // of the package's answers
        bool heldPart;          // an earlier run left half the package, with its record
        N final;
    };
    const N installed{kNotifyGameInstalled, 0, ""};
    const Case cases[] = {
        {"without end under a huge length", "127.0.3.40", "endless:4294967295", false, kRefused},
        {"longer", "127.0.3.41", "length:" + std::to_string(signedPackage.size() + 1), false,
         kRefused},
        {"shorter", "127.0.3.42", "length:" + std::to_string(signedPackage.size() - 1), false,
         kRefused},
        {"a range answer with another total", "127.0.3.43",
         "ignoreifrange,total:" + std::to_string(signedPackage.size() + 1), true, kRefused},
        {"from a mirror", "127.0.3.44", "redirect:302:http://127.0.3.49/mirror/full.cab", false,
         installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeLauncherFolder();
        fs::remove(game_ / "full.cab.part");
        fs::remove(game_ / "full.cab.part.info");
        if (c.heldPart) {
            WriteFileBytes(game_ / "full.cab.part",
                           signedPackage.substr(0, signedPackage.size() / 2));
            WriteFileBytes(game_ / "full.cab.part.info", size + "\n\"held\"\n");
        }
        ReleaseHost server(c.address, {{ReleaseHost::ObjectTarget(signedPackage), c.behaviour}});
        ASSERT_TRUE(server.Ready());
        server.Publish(kManifestRemote, manifest);
        server.Publish(kPackageRemote, signedPackage);
        const auto before = release_test::Snapshot(game_.string());
        ScriptedAnswers player;

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), c.final);
        const std::vector<N>& posts = window_.Notifications();
        EXPECT_NE(std::find(posts.begin(), posts.end(),
                            N{kNotifyProgressTotal, static_cast<uint32_t>(signedPackage.size()), ""}),
                  posts.end())
            << "the disk question's length is the signed one";
        for (const std::string& request : server.Requests())
            EXPECT_EQ(request.find("Range: bytes=0-0"), std::string::npos) << request;
        EXPECT_TRUE(server.AwaitSentAnswers(server.Requests().size(), 10000));
        for (const HttpTestServer::SentAnswer& answer : server.SentAnswers())
            EXPECT_LT(answer.bytes, uint64_t{8} << 20) << answer.path;
        if (c.final == installed) {
            EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kDocument);
            OpenLauncherLog();
            continue;
        }
        EXPECT_TRUE(release_test::Snapshot(game_.string()) == before) << "the game folder changed";
        ExpectTheOldInstallation();
        EXPECT_EQ(CountOf(LogLines(), "\t[ERROR] Release >> Refused full.cab: size differs"), 1u);
        OpenLauncherLog();
    }
}

// The package is the signed one, but a file it holds is not what the manifest lists (a
// publisher's mistake, or a write that went wrong): gvi.dat is not recorded and the manifest not
// put in place, so the next start installs again.
TEST_F(InstallGameKeyedTest, AWrittenFileThatDiffersKeepsTheInstallationUnrecorded) {
    const char* const faults[] = {"Vantorel.exe", "data\\readme.txt", "game\\Maps\\town.dat"};
    int address = 214;
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        MakeLauncherFolder();
        ReleaseHost server("127.0.0." + std::to_string(address++));
        ASSERT_TRUE(server.Ready());
        server.Publish(kManifestRemote, SignRelease(fault, "not what was packed"));
        server.Publish(kPackageRemote, ReadFileBytes(package_));
        ScriptedAnswers player;

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), kRefused);
        EXPECT_FALSE(fs::exists(game_ / "gvi.dat")) << "not recorded";
        EXPECT_FALSE(fs::exists(game_ / "gvi.dat.vexnew"));
        EXPECT_FALSE(fs::exists(game_ / "game.manifest"));
        EXPECT_EQ(RefusalsLogged(), 1u);
        OpenLauncherLog();
    }
}

// Without gvi.dat, the game's files are those the installed release's signed manifest lists
// (its plain files and the archives of its members); the player's files stay.
TEST_F(InstallGameKeyedTest, WithoutGviDatTheInstalledManifestNamesTheGamesFiles) {
    SignedRelease old;
    old.Line("kind game").Line("sequence 6").Line("version 1049").Line("signed 1797465600");
    old.InstalledBytes("old.dll", "old").InstalledBytes("game\\old\\a.dat", "member");
    std::string failure;
    const std::string oldManifest = old.Sign(SignedRelease::PublisherKey(), &failure);
    ASSERT_FALSE(oldManifest.empty()) << failure;
    fs::remove(game_ / "gvi.dat");
    WriteFileBytes(game_ / "game.manifest", oldManifest);
    WriteFileBytes(game_ / "my_notes.txt", "mine");
    WriteFileBytes(game_ / "game" / "mod.rez", "mine");

    ReleaseHost server("127.0.0.218");
    ASSERT_TRUE(server.Ready());
    const std::string manifest = SignRelease();
    server.Publish(kManifestRemote, manifest);
    server.Publish(kPackageRemote, ReadFileBytes(package_));
    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameInstalled, 0, ""}));
    EXPECT_FALSE(fs::exists(game_ / "old.dll"));
    EXPECT_FALSE(fs::exists(game_ / "game" / "old.rez"));
    EXPECT_EQ(ReadFileBytes(game_ / "my_notes.txt"), "mine");
    EXPECT_EQ(ReadFileBytes(game_ / "game" / "mod.rez"), "mine");
    EXPECT_EQ(ReadFileBytes(game_ / "game.manifest"), manifest);
    EXPECT_EQ(CountOf(LogLines(), "InstallGame >> Game Files From game.manifest"), 1u);
}

// A manifest that the built-in key did not sign: nothing is downloaded or changed.
TEST_F(InstallGameKeyedTest, AManifestSignedWithAnotherKeyStopsBeforeThePackage) {
    ReleaseHost server("127.0.0.217");
    ASSERT_TRUE(server.Ready());
    SignedRelease release;
    release.Line("kind game").Line("sequence 7").Line("version 1050").Line("signed 1797465600");
    release.Cabinet(package_, stage_).Download("full.cab", package_);
    std::string failure;
    const std::string manifest = release.Sign(SignedRelease::OtherKey(), &failure);
    ASSERT_FALSE(manifest.empty()) << failure;
    server.Publish(kManifestRemote, manifest);
    server.Publish(kPackageRemote, ReadFileBytes(package_));

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), kRefused);
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.find("full.cab"), std::string::npos) << request;
    ExpectTheOldInstallation();
}

// The release is signed, but this player's record of it cannot be written (a key below which
// Windows creates none): the run ends with the refusal before the package is fetched, so a
// launcher that could not remember the release never installs it.
TEST_F(InstallGameKeyedTest, ASequenceThatCannotBeRecordedStopsBeforeThePackage) {
    ReleaseHost server("127.0.0.219");
    ASSERT_TRUE(server.Ready());
    server.Publish(kManifestRemote, SignRelease());
    server.Publish(kPackageRemote, ReadFileBytes(package_));
    test_registry::DeleteKey(kGameKey);
    ASSERT_TRUE(test_registry::CreateVolatileKey(kGameKey));
    std::snprintf(gSettings.cdnGameName, sizeof gSettings.cdnGameName, "%s\\locked", kGame);

    Run(server.Host());
    test_registry::DeleteKey(kGameKey);

    EXPECT_EQ(window_.Notifications().back(), kRefused);
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.find("full.cab"), std::string::npos) << request;
    ExpectTheOldInstallation();
    EXPECT_EQ(CountOf(LogLines(), "\t[ERROR] Release >> Record GameSequence 7"), 1u);
    EXPECT_EQ(RefusalsLogged(), 1u);
}

}  // namespace
