// A keyed launcher's checks against a host whose answers do not fit what the release says: a
// length other than the signed size (an endless body among them), a manifest past its most size,
// a manifest the host does not have or cannot serve just now, a redirect, a host that trickles.
// Each ends as a refusal (0x0013) or as a download failure with the usual attempts, with the
// game folder as it was and no answer read past what was signed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/helpers/download/http_downloader.h"
#include "src/helpers/trust/release_check.h"
#include "src/tasks/launcher_check.h"
#include "src/tasks/version_check.h"
#include "tests/support/http_test_server.h"
#include "tests/support/release_host.h"
#include "tests/support/release_test_fixture.h"

namespace {

using namespace release_test;
using N = NotificationRecorder::Notification;

const N kRefused{kNotifyVersionInfoFaulty, kReleaseRefused, ""};
constexpr char kManifestTarget[] = "/vt/vantorel_patch/game.manifest";
constexpr char kDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[FILES]\nCOUNT=1\nf=.\\data\\readme.txt.cab|4\n";
constexpr size_t kDocumentSize = sizeof kDocument - 1;
// What a refused answer may have put into the system's buffers before the launcher hung up: far
// less than the answers it refused.
constexpr uint64_t kMostSentUnread = 8u << 20;
constexpr uint32_t kAnswerEndWait = 10000;

size_t RequestsFor(const HttpTestServer& server, const std::string& target) {
    size_t count = 0;
    for (const std::string& request : server.Requests())
        count += request.rfind("GET " + target + " ", 0) == 0;
    return count;
}

// Once every answer has ended: the most body bytes the host sent for one.
uint64_t MostSent(const HttpTestServer& server) {
    const size_t answers = server.Requests().size();
    EXPECT_TRUE(server.AwaitSentAnswers(answers, kAnswerEndWait));
    uint64_t most = 0;
    for (const HttpTestServer::SentAnswer& answer : server.SentAnswers())
        most = std::max(most, answer.bytes);
    return most;
}

// A task of a keyed launcher run against one host: it ends with `final`, and the game folder
// is as it was before, whatever the end.
class BoundedTaskTest : public ReleaseTest {
protected:
    void TearDown() override {
        HttpDownloader::SetTransferLimits(TransferLimits{});
        ReleaseTest::TearDown();
    }
    virtual int Start(const std::string& host) = 0;
    void RunExpecting(const std::string& host, const N& final) {
        const auto before = Snapshot(game_);
        CloseLauncherLog();
        OpenLauncherLog();
        window_.Clear();
        ASSERT_EQ(Start(host), 1);
        AwaitFinal(60000);
        EXPECT_EQ(window_.Notifications().back(), final);
        EXPECT_EQ(Snapshot(game_), before);
    }
};

class BoundedVersionCheckTest : public BoundedTaskTest {
protected:
    int Start(const std::string& host) override {
        return StartTask(StartCheckVersion, game_, temp_, host);
    }
};

TEST_F(BoundedVersionCheckTest, AnswersThatDoNotFitTheReleaseEndTheCheck) {
    const std::string readme = "readme v4";
    ReleaseContent release;
    release.downloads = {{"gvi.dat", kDocument}};
    release.installed = {{"data\\readme.txt", readme}};
    release.expires = kFarAhead;
    const std::string manifest = Sign(release);
    ReleaseHost mirror("127.0.3.39");
    ASSERT_TRUE(mirror.Ready());
    mirror.Publish("mirror/gvi.dat", kDocument);
    // A keyed launcher asks for gvi.dat as its object.
    const std::string kDocumentTarget = ReleaseHost::ObjectTarget(kDocument);
    TransferLimits slow;
    slow.floorMilliseconds = 1000;

    const N documentUnread{kNotifyNetworkFailure,
                           NetworkFailureValue(kDownloadReadFailed, kStageDownload), ""};
    const N hostError{kNotifyNetworkFailure,
                      NetworkFailureValue(kDownloadBadStatus, kStageDownload), ""};
    const N current{kNotifyGameCurrent, 0, ""};
    struct Case {
        const char* what;
        const char* address;
        std::vector<HttpTestServer::Rule> rules;
        N final;
        const char* refused;  // the file the log names as refused, if any
        size_t manifestRequests;
        size_t documentRequests;
        TransferLimits limits;
    };
    const std::string longer = "length:" + std::to_string(kDocumentSize + 1);
    const std::string shorter = "length:" + std::to_string(kDocumentSize - 1);
    const Case cases[] = {
        {"gvi.dat without end under a huge length", "127.0.3.30",
         {{kDocumentTarget, "endless:4294967295"}}, kRefused, "gvi.dat: size differs", 1, 1, {}},
        {"gvi.dat longer than signed", "127.0.3.31", {{kDocumentTarget, longer}}, kRefused,
         "gvi.dat: size differs", 1, 1, {}},
        {"gvi.dat shorter than signed", "127.0.3.32", {{kDocumentTarget, shorter}}, kRefused,
         "gvi.dat: size differs", 1, 1, {}},
        {"a 100 MB manifest", "127.0.3.33", {{kManifestTarget, "endless:104857600"}}, kRefused,
         "game.manifest: too large", 1, 0, {}},
        {"no manifest (404)", "127.0.3.34", {{kManifestTarget, "404"}}, kRefused,
         "game.manifest: missing", 1, 0, {}},
        {"no manifest (410)", "127.0.3.35", {{kManifestTarget, "410"}}, kRefused,
         "game.manifest: missing", 1, 0, {}},
        {"the manifest's host failing (503)", "127.0.3.36", {{kManifestTarget, "503"}},
         hostError, nullptr, 11, 0, {}},
        {"gvi.dat redirected to a second host", "127.0.3.37",
         {{kDocumentTarget, "redirect:302:http://127.0.3.39/mirror/gvi.dat"}}, current, nullptr,
         1, 1, {}},
        {"gvi.dat a byte at a time", "127.0.3.38", {{kDocumentTarget, "slow:1:300"}},
         documentUnread, nullptr, 1, 11, slow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseHost server(c.address, c.rules);
        ASSERT_TRUE(server.Ready());
        server.Publish("vt/vantorel_patch/game.manifest", manifest);
        server.Publish("vt/vantorel_patch/gvi.dat", kDocument);
        HttpDownloader::SetTransferLimits(c.limits);
        test_registry::DeleteKey(kKey);
        fs::remove_all(game_);
        fs::create_directories(game_ + "\\data");
        WriteFileBytes(game_ + "\\gvi.dat", kDocument);
        WriteFileBytes(game_ + "\\data\\readme.txt", readme);
        WriteFileBytes(game_ + "\\game.manifest", manifest);

        RunExpecting(server.Host(), c.final);

        EXPECT_EQ(RequestsFor(server, kManifestTarget), c.manifestRequests);
        EXPECT_EQ(RequestsFor(server, kDocumentTarget), c.documentRequests);
        EXPECT_LT(MostSent(server), kMostSentUnread);
        const std::vector<std::string> log = LogLines();
        if (c.refused != nullptr) {
            EXPECT_EQ(CountOf(log, std::string("\t[ERROR] Release >> Refused ") + c.refused), 1u)
                << c.refused;
        } else {
            EXPECT_FALSE(LogRefuses(log, "game.manifest"));
            EXPECT_FALSE(LogRefuses(log, "gvi.dat"));
        }
    }
}

class BoundedLauncherCheckTest : public BoundedTaskTest {
protected:
    int Start(const std::string& host) override {
        return StartTask(StartCheckLauncher, game_, temp_, host, 1u);
    }
};

// The launcher's own files: the manifest comes first, so launcher.gli is held to its signed size
// too. A first host that cannot serve the manifest just now is a host that failed: the second is
// tried, as for launcher.gli.
TEST_F(BoundedLauncherCheckTest, TheLaunchersFilesAreHeldToTheirSignedSizes) {
    const std::string config = "[LAUNCHER]\r\nVERSION=202\r\nCDN1=127.0.0.1\r\nPATH1=vt\r\n";
    const std::string package = Pattern(300000);
    ReleaseContent release;
    release.kind = "launcher";
    release.sequence = 7;
    release.version = 202;
    release.expires = kFarAhead;
    release.downloads = {{"launcher.gli", config}, {"launcher.cab", package}};
    const std::string manifest = Sign(release);
    const std::string configTarget = ReleaseHost::ObjectTarget(config);
    struct Case {
        const char* what;
        const char* address;
        std::vector<HttpTestServer::Rule> rules;
        N final;
        const char* refused;
    };
    const Case cases[] = {
        {"launcher.gli without end", "127.0.3.60", {{configTarget, "endless:4294967295"}},
         kRefused, "launcher.gli: size differs"},
        {"launcher.cab without end", "127.0.3.61", {{ReleaseHost::ObjectTarget(package), "endless:4294967295"}},
         kRefused, "launcher.cab: size differs"},
        {"the manifest's host failing (503)", "127.0.3.62", {{"/vt/launcher.manifest", "503"}},
         N{kNotifyFirstHostFailed, 0, ""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseHost server(c.address, c.rules);
        ASSERT_TRUE(server.Ready());
        server.Publish("vt/launcher.manifest", manifest);
        server.Publish("vt/launcher.gli", config);
        server.Publish("vt/launcher.cab", package);
        test_registry::DeleteKey(kKey);
        DeleteFileA((game_ + "\\launcher.cab").c_str());
        WriteFileBytes(game_ + "\\launcher.gli", "[LAUNCHER]\r\nVERSION=201\r\n");

        RunExpecting(server.Host(), c.final);

        EXPECT_LT(MostSent(server), kMostSentUnread);
        const std::vector<std::string> log = LogLines();
        if (c.refused != nullptr) {
            EXPECT_EQ(CountOf(log, std::string("\t[ERROR] Release >> Refused ") + c.refused), 1u);
            EXPECT_EQ(window_.CountOf(kNotifyFirstHostFailed), 0u) << "a refusal is final";
        } else {
            EXPECT_EQ(RequestsFor(server, "/vt/launcher.manifest"), 11u);
            EXPECT_EQ(RequestsFor(server, configTarget), 0u);
        }
    }
}

}  // namespace
