// The update of a keyed launcher: each cabinet is checked against the release's manifest before
// anything is extracted from it, what the start-up check found damaged is fetched again, what the
// run wrote is checked before gvi.dat is recorded, and the manifest goes in place before gvi.dat.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "src/helpers/download/http_downloader.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/release_check.h"
#include "src/tasks/tests/update_game_fixture.h"
#include "tests/support/release_host.h"
#include "tests/support/signed_release.h"

namespace {

using namespace update_test;

const N kRefused{kNotifyVersionInfoFaulty, kReleaseRefused, ""};

// The content of each published cabinet's file (make_update_cabinets.py): "<name> v<stamp>".
const std::pair<const char*, int> kContents[] = {
    {"data\\readme.txt", 2},    {"data\\new.txt", 1},         {"data\\keep.txt", 1},
    {"game\\Maps\\field.dat", 1}, {"game\\Maps\\town.dat", 2}, {"game\\Maps\\castle.dat", 1},
    {"game\\Sound\\bell.wav", 1}, {"game\\intro.bik", 2},      {"game\\Sound\\extra.wav", 1},
    {"game\\top.dat", 1}};

std::string ContentOf(const std::string& name, int stamp) {
    return name.substr(name.rfind('\\') + 1) + " v" + std::to_string(stamp);
}

class UpdateGameKeyedTest : public UpdateGameTest {
protected:
    void SetUp() override {
        UpdateGameTest::SetUp();
        ASSERT_TRUE(LauncherIsKeyed()) << "a keyed test program";
    }
    void TearDown() override {
        LatestGameManifest().Clear();
        DamagedInstalledFiles().clear();
        UpdateGameTest::TearDown();
    }

    // The release of the document the version check downloaded (temp\gvi.dat): every published
    // cabinet and every installed file, as the version check leaves it: accepted in memory and
    // downloaded to the temporary folder, and on `host`, which serves its cabinets as objects.
    // `changedName` gets other bytes than its cabinet holds.
    std::string SignRelease(const HttpTestServer& host, const std::string& changedName = "") {
        SignedRelease release;
        release.Line("kind game").Line("sequence 9").Line("version 1050").Line("signed 1797465600");
        release.Download("gvi.dat", temp_ / "gvi.dat");
        for (const char* published : kPublished) {
            std::string name = published;
            std::replace(name.begin(), name.end(), '/', '\\');
            const auto served = servedInstead_.find(published);
            release.Download(name, BuildPath("test_update_cabinets/" +
                                             (served != servedInstead_.end() ? served->second
                                                                             : std::string(published))));
        }
        for (const auto& [name, stamp] : kContents)
            release.InstalledBytes(name,
                                   name == changedName ? "other bytes" : ContentOf(name, stamp));
        std::string failure;
        const std::string manifest = release.Sign(SignedRelease::PublisherKey(), &failure);
        EXPECT_FALSE(manifest.empty()) << failure;
        const char* why = nullptr;
        EXPECT_TRUE(LatestGameManifest().Parse(reinterpret_cast<const uint8_t*>(manifest.data()),
                                               manifest.size(), &why))
            << (why ? why : "");
        WriteFileBytes(temp_ / "game.manifest", manifest);
        host.Publish("vt/vantorel_patch/game.manifest", manifest);
        return manifest;
    }

    // Cabinets the host serves (and the publisher signs) in place of the usual ones: published
    // name to the cabinet below test_update_cabinets/.
    std::map<std::string, std::string> servedInstead_;

    // The game folder and the temporary folder as the fixture makes them, for the next case.
    void Reset() {
        fs::remove_all(game_);
        fs::remove_all(temp_);
        MakeInstalledGame();
    }

    size_t RefusalsLogged() {
        size_t count = 0;
        for (const std::string& line : LogLines())
            if (line.rfind("\t[ERROR] Release >> Refused ", 0) == 0) ++count;
        return count;
    }
};

// The host serves the cabinets as objects alone: every one comes from there.
TEST_F(UpdateGameKeyedTest, TheSignedUpdateIsRecordedWithItsManifest) {
    ReleaseHost server("127.0.0.220", ReleaseHost::Serves::ObjectsOnly);
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    const std::string manifest = SignRelease(server);

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kLatest);
    EXPECT_EQ(ReadFileBytes(game_ / "game.manifest"), manifest);
    EXPECT_FALSE(fs::exists(game_ / "game.manifest.vexnew"));
    EXPECT_EQ(ReadFileBytes(Unpacked("Maps") / "Maps" / "town.dat"), "town.dat v2");
    EXPECT_EQ(RefusalsLogged(), 0u);
    EXPECT_EQ(PatchRequests(server), 0u) << "nothing asked at the layout's names";

    // The manifest gives every download's size: the download bar counts bytes, its total in two
    // halves, and its advances add up to the cabinets fetched.
    uint64_t fetched = 0;
    for (const char* name : {"data/readme.txt.cab", "data/new.txt.cab", "data/keep.txt.cab",
                             "game/Maps/town.dat.cab", "game/Maps/castle.dat.cab",
                             "game/Sound/bell.wav.cab", "game/intro.bik.cab"})
        fetched += ReadFileBytes(BuildPath(std::string("test_update_cabinets/") + name)).size();
    const std::vector<N>& posts = window_.Notifications();
    const auto total = std::find(posts.begin(), posts.end(), N{kNotifyByteTotalHigh, 0, ""});
    ASSERT_NE(total, posts.end());
    ASSERT_EQ(*(total + 1), (N{kNotifyProgressTotal, static_cast<uint32_t>(fetched), ""}));
    uint64_t advanced = 0;
    for (auto post = total + 2; post != posts.end() && post->code != kNotifyProgressTotal; ++post)
        if (post->code == kNotifyProgressAdvance) advanced += post->value;
    EXPECT_EQ(advanced, fetched);
}

// A cabinet that is not the signed one is refused as soon as it is here: nothing is extracted,
// the game folder stays as it was byte for byte, and the old version stays recorded.
TEST_F(UpdateGameKeyedTest, ACabinetThatIsNotTheSignedOneChangesNothing) {
    const struct {
        const char* address;
        const char* cabinet;
        bool truncate;
        const char* answer;  // how the host answers for it, when not with its bytes
    } cases[] = {
        {"127.0.0.221", "data/new.txt.cab", false, nullptr},
        {"127.0.0.222", "game/Maps/town.dat.cab", true, nullptr},
        {"127.0.0.223", "game/intro.bik.cab", false, nullptr},
        // Refused at its length, before its body is read.
        {"127.0.3.50", "game/Maps/castle.dat.cab", false, "endless:4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cabinet);
        std::vector<HttpTestServer::Rule> rules;
        if (c.answer != nullptr)
            rules.push_back({ReleaseHost::ObjectTarget(ReadFileBytes(
                                 BuildPath(std::string("test_update_cabinets/") + c.cabinet))),
                             c.answer});
        ReleaseHost server(c.address, rules);
        ASSERT_TRUE(server.Ready());
        Publish(server);
        std::string bytes =
            ReadFileBytes(BuildPath(std::string("test_update_cabinets/") + c.cabinet));
        if (c.truncate) {
            bytes.resize(bytes.size() - 10);
        } else if (c.answer == nullptr) {
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
        }
        server.Publish(std::string("vt/vantorel_patch/") + c.cabinet, bytes);
        Reset();
        Load(kInstalled, kLatest);
        SignRelease(server);
        const auto before = FilesBelow(game_);
        window_.Clear();

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), kRefused);
        EXPECT_TRUE(FilesBelow(game_) == before) << "the game folder changed";
        EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled);
        EXPECT_FALSE(fs::exists(game_ / "game.manifest"));
        EXPECT_EQ(RefusalsLogged(), 1u);
        OpenLauncherLog();
        if (c.answer == nullptr) continue;
        // Every transfer has hung up: no answer was read on past what was signed.
        ASSERT_TRUE(server.AwaitSentAnswers(server.Requests().size(), 10000));
        for (const HttpTestServer::SentAnswer& answer : server.SentAnswers())
            EXPECT_LT(answer.bytes, uint64_t{8} << 20) << answer.path;
    }
}

// A signed cabinet that holds a file besides the one it is named for (the updater, say) is
// refused before anything of it is written: the publisher's manifest accounts for one file in it.
TEST_F(UpdateGameKeyedTest, ACabinetHoldingAnotherFileIsRefused) {
    ReleaseHost server("127.0.3.51");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    servedInstead_["data/new.txt.cab"] = "extra/data/new.txt.cab";
    server.Publish("vt/vantorel_patch/data/new.txt.cab",
                   ReadFileBytes(BuildPath("test_update_cabinets/extra/data/new.txt.cab")));
    Load(kInstalled, kLatest);
    SignRelease(server);

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), kRefused);
    EXPECT_FALSE(fs::exists(game_ / "data" / "RazuRa.vte"));
    EXPECT_FALSE(fs::exists(game_ / "data" / "new.txt"));
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled);
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "\t[ERROR] Release >> Refused data\\new.txt: another file in its cabinet"),
              1);
}

// The cabinets are the signed ones but a file they hold is not what the manifest lists: the
// files are checked by hash before gvi.dat, so the old version stays recorded and the next start
// updates again. Of an archive only the members this run fetched are read: field.dat was not
// fetched, so what the manifest says of it is not looked at here (the start-up check is).
TEST_F(UpdateGameKeyedTest, WrittenFilesAreCheckedBeforeGviDatIsRecorded) {
    const struct {
        const char* changed;
        bool refused;
        const char* archive;  // that holds the refused member
    } cases[] = {
        {"data\\new.txt", true, nullptr},
        {"data\\keep.txt", true, nullptr},
        {"game\\Maps\\town.dat", true, "Maps.rez"},
        {"game\\intro.bik", true, "game_file.rez"},
        {"game\\Maps\\field.dat", false, nullptr},
    };
    int address = 224;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed);
        ReleaseHost server("127.0.0." + std::to_string(address++));
        ASSERT_TRUE(server.Ready());
        Publish(server);
        Reset();
        Load(kInstalled, kLatest);
        const std::string manifest = SignRelease(server, c.changed);
        window_.Clear();
        const auto before = ArchiveTrees();

        Run(server.Host());

        // A member is checked as it is written in place, before the archive's header points at
        // it: the archive keeps what it held.
        if (c.archive != nullptr) {
            EXPECT_EQ(ArchiveTrees().at(c.archive), before.at(c.archive));
        }
        if (c.refused) {
            EXPECT_EQ(window_.Notifications().back(), kRefused);
            EXPECT_EQ(window_.CountOf(kNotifyWriteSettings), 0u);
            EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled) << "not recorded";
            EXPECT_FALSE(fs::exists(game_ / "game.manifest"));
            EXPECT_EQ(RefusalsLogged(), 1u);
        } else {
            EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
            EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kLatest);
            EXPECT_EQ(ReadFileBytes(game_ / "game.manifest"), manifest);
            EXPECT_EQ(RefusalsLogged(), 0u);
        }
        OpenLauncherLog();
    }
}

// The repair: the start-up check found a plain file or an archive member damaged though the
// stamps say it is current. The update fetches that one again, and only that one, and heals it.
TEST_F(UpdateGameKeyedTest, ADamagedFileIsFetchedAgainAndHealed) {
    static constexpr char kDocument[] =
        "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
        "[FILES]\nCOUNT=2\nf=.\\data\\readme.txt.cab|2\nf=.\\data\\keep.txt.cab|1\n"
        "[REZ_Maps]\nCOUNT=3\nfirst=free\nf=.\\game\\Maps\\town.dat.cab|2\n"
        "f=.\\game\\Maps\\field.dat.cab|1\n";
    const struct {
        const char* damaged;
        const char* readme;  // what the game folder holds
        const char* town;
        const char* request;
    } cases[] = {
        {"data\\readme.txt", "readme.tx", "town.dat v2", "data/readme.txt.cab"},
        {"game\\Maps\\town.dat", "readme.txt v2", "town.dat", "game/Maps/town.dat.cab"},
    };
    int address = 229;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        ReleaseHost server("127.0.0." + std::to_string(address++));
        ASSERT_TRUE(server.Ready());
        Publish(server);
        Reset();
        WriteFileBytes(game_ / "data" / "readme.txt", c.readme);
        WriteFileBytes(game_ / "data" / "keep.txt", "keep.txt v1");
        fs::remove(game_ / "game" / "Maps.rez");
        MakeArchive("Maps", {{"town.dat", c.town}, {"field.dat", "field.dat v1"}}, true);
        Load(kDocument, kDocument);
        SignRelease(server);
        DamagedInstalledFiles() = {c.damaged};
        window_.Clear();

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
        // One request, for the damaged file's cabinet as its object, and none of the layout.
        const std::string expected =
            "GET " +
            ReleaseHost::ObjectTarget(ReadFileBytes(
                BuildPath(std::string("test_update_cabinets/") + c.request))) +
            " ";
        EXPECT_EQ(PatchRequests(server), 0u);
        size_t objects = 0;
        for (const std::string& request : server.Requests()) {
            if (request.rfind("GET /vt/vantorel_objects/", 0) != 0) continue;
            ++objects;
            EXPECT_EQ(request.rfind(expected, 0), 0u) << request;
        }
        EXPECT_EQ(objects, 1u);
        EXPECT_EQ(ReadFileBytes(game_ / "data" / "readme.txt"), "readme.txt v2");
        EXPECT_EQ(ReadFileBytes(game_ / "data" / "keep.txt"), "keep.txt v1");
        const fs::path maps = Unpacked("Maps") / "Maps";
        EXPECT_EQ(ReadFileBytes(maps / "town.dat"), "town.dat v2");
        EXPECT_EQ(ReadFileBytes(maps / "field.dat"), "field.dat v1");
    }
}

// The manifest is put in place before gvi.dat: when recording gvi.dat fails (a folder stands
// where its side file is written), the new manifest is already there and the old version stays
// recorded.
TEST_F(UpdateGameKeyedTest, TheManifestGoesInBeforeGviDat) {
    ReleaseHost server("127.0.0.231");
    ASSERT_TRUE(server.Ready());
    Publish(server);
    Load(kInstalled, kLatest);
    const std::string manifest = SignRelease(server);
    fs::create_directories(game_ / "gvi.dat.vexnew" / "occupied");

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyExtractFailed, 0, ""}));
    EXPECT_EQ(ReadFileBytes(game_ / "game.manifest"), manifest);
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kInstalled);
}

// The publisher's second host (CDN2/PATH2) takes over every file that keeps failing on the
// first, and the release is checked the same way whichever host served it: a file that is not
// the signed one counts against its host, not against the release.
class UpdateFailoverTest : public UpdateGameKeyedTest {
protected:
    void TearDown() override {
        gSettings.cdn2[0] = '\0';
        gSettings.path2[0] = '\0';
        HttpDownloader::SetTransferLimits(TransferLimits{});
        UpdateGameKeyedTest::TearDown();
    }
    static std::string CabinetBytes(const char* published) {
        return ReadFileBytes(BuildPath(std::string("test_update_cabinets/") + published));
    }
    static size_t ObjectRequests(const HttpTestServer& server) {
        size_t count = 0;
        for (const std::string& request : server.Requests())
            if (request.rfind("GET /vt/vantorel_objects/", 0) == 0) ++count;
        return count;
    }
};

TEST_F(UpdateFailoverTest, TheSecondHostCompletesTheUpdateWhenTheFirstFails) {
    enum class First { Down, ServerError, Stalls, ServesAnotherFile };
    const struct {
        const char* what;
        First first;
        const char* firstAddress;
        const char* secondAddress;
    } cases[] = {
        {"first host down", First::Down, "127.0.0.33", "127.0.0.34"},
        {"first host answers 503 for cabinets", First::ServerError, "127.0.0.35", "127.0.0.36"},
        {"first host stalls", First::Stalls, "127.0.0.37", "127.0.0.38"},
        {"first host serves another file under a signed name", First::ServesAnotherFile,
         "127.0.0.39", "127.0.0.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A stall shows within seconds, and ends the attempts on that host at once.
        TransferLimits limits;
        limits.receiveMilliseconds = 3000;
        limits.floorBytes = 4096;
        limits.floorMilliseconds = 1500;
        HttpDownloader::SetTransferLimits(limits);
        std::vector<HttpTestServer::Rule> rules;
        for (const char* published : kPublished) {
            const std::string object = ReleaseHost::ObjectTarget(CabinetBytes(published));
            if (c.first == First::ServerError) rules.push_back({object, "503"});
            if (c.first == First::Stalls) rules.push_back({object, "slow:1:700"});
        }
        std::unique_ptr<ReleaseHost> first;
        if (c.first != First::Down) {
            first = std::make_unique<ReleaseHost>(c.firstAddress, rules);
            ASSERT_TRUE(first->Ready());
            Publish(*first);
        }
        ReleaseHost second(c.secondAddress);
        ASSERT_TRUE(second.Ready());
        Publish(second);
        Reset();
        Load(kInstalled, kLatest);
        const std::string manifest = SignRelease(second);
        if (first) {
            first->Publish("vt/vantorel_patch/game.manifest", manifest);
            if (c.first == First::ServesAnotherFile) {
                std::string bytes = CabinetBytes("game/Maps/town.dat.cab");
                bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
                first->HttpTestServer::Publish(
                    ReleaseHost::ObjectTarget(CabinetBytes("game/Maps/town.dat.cab")).substr(1),
                    bytes);
            }
        }
        std::snprintf(gSettings.cdn2, sizeof gSettings.cdn2, "%s", c.secondAddress);
        std::snprintf(gSettings.path2, sizeof gSettings.path2, "vt");
        window_.Clear();

        Run(c.firstAddress);

        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
        EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), kLatest);
        EXPECT_EQ(ReadFileBytes(game_ / "game.manifest"), manifest);
        EXPECT_EQ(ReadFileBytes(Unpacked("Maps") / "Maps" / "town.dat"), "town.dat v2");
        EXPECT_GT(ObjectRequests(second), 0u);
        const std::vector<std::string> log = LogLines();
        EXPECT_GE(CountOf(log, std::string("[HTTP] Host >> ") + c.firstAddress + " failed: " +
                                   c.secondAddress),
                  1u);
        // Only the wrong file is refused, once, from the host that served it.
        EXPECT_EQ(RefusalsLogged(), c.first == First::ServesAnotherFile ? 1u : 0u);
        OpenLauncherLog();
    }
}

}  // namespace
