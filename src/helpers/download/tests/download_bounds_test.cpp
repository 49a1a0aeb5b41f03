// What bounds a download: the size the caller expects (refused before the body is read, and
// never read past), the rate floor, the hosts' timeouts and the redirects the downloader follows
// itself. Against real HTTP servers on loopback; the bytes a host sent come from its own log.
#include <gtest/gtest.h>

#include "src/helpers/download/http_downloader.h"
#include "src/helpers/download/rate_floor.h"
#include "src/helpers/download/redirect_target.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"

namespace {

constexpr char kRemote[] = "vt/data/f.bin";
constexpr char kTarget[] = "/vt/data/f.bin";
constexpr size_t kFileSize = 94;
// Far less than the answers that would have been read whole: what a refused answer may have put
// into the system's buffers before the launcher hung up.
constexpr uint64_t kMostSentUnread = 8u << 20;
constexpr uint32_t kAnswerEndWait = 10000;

TEST(RateFloorTest, AWindowWithFewerBytesThanTheFloorEnds) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint64_t, uint64_t>> arrivals;  // (bytes, at milliseconds)
        bool restartAt500;  // the player was asked at 500 ms
        bool lastGoesOn;
    };
    const Case cases[] = {
        {"enough in the first window", {{60, 100}, {50, 1000}}, false, true},
        {"too little when the window ends", {{60, 100}, {30, 1000}}, false, false},
        {"a long silence, then a byte", {{1, 5000}}, false, false},
        {"each window counts alone", {{100, 900}, {100, 1000}, {10, 2100}}, false, false},
        {"a question starts a new window", {{10, 400}, {10, 1200}}, true, true},
        {"the new window is judged too", {{10, 400}, {10, 1600}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RateFloor floor(100, 1000, 0);
        bool goesOn = true;
        for (const auto& [bytes, at] : c.arrivals) {
            if (c.restartAt500 && at > 500) {
                floor.Restart(500);
            }
            goesOn = floor.Arrived(bytes, at);
        }
        EXPECT_EQ(goesOn, c.lastGoesOn);
    }
}

TEST(RedirectTargetTest, OnlyPlainHttpOnPort80IsFollowed) {
    struct Case {
        const char* location;
        bool followed;
        const char* host;
        const char* path;
    };
    const Case cases[] = {
        {"/vt/other.bin", true, "", "/vt/other.bin"},
        {"http://127.0.0.5/vt/f.bin", true, "127.0.0.5", "/vt/f.bin"},
        {"HTTP://cdn-2.example.net:80/vt/f.bin?x=1", true, "cdn-2.example.net", "/vt/f.bin?x=1"},
        {"//mirror.example.net/f", true, "mirror.example.net", "/f"},
        {"http://mirror.example.net", true, "mirror.example.net", "/"},
        {"https://mirror.example.net/f", false, "", ""},
        {"ftp://mirror.example.net/f", false, "", ""},
        {"http://mirror.example.net:8080/f", false, "", ""},
        {"http://mirror.example.net:800/f", false, "", ""},
        {"http://user@mirror.example.net/f", false, "", ""},
        {"http:///f", false, "", ""},
        {"other.bin", false, "", ""},
        {"", false, "", ""},
        {"/vt/a b", false, "", ""},
        {"/vt/a\r\nX-Header: 1", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        RedirectTarget target;
        EXPECT_EQ(ParseRedirectTarget(c.location, &target), c.followed);
        EXPECT_STREQ(target.host, c.host);
        EXPECT_STREQ(target.path, c.path);
        EXPECT_EQ(target.otherHost, c.host[0] != '\0');
    }
    RedirectTarget target;
    EXPECT_FALSE(ParseRedirectTarget(("/" + std::string(RedirectTarget::kPathSize, 'a')).c_str(),
                                     &target));
    EXPECT_FALSE(ParseRedirectTarget(nullptr, &target));
}

class DownloadBoundsTest : public DownloadTest {
protected:
    void TearDown() override {
        HttpDownloader::SetTransferLimits(TransferLimits{});
        DownloadTest::TearDown();
    }
    void Prepare(HttpDownloader& downloader, const std::string& host) {
        ASSERT_EQ(downloader.SetNotifyWindow(window_.Window(), 1), 1);
        downloader.SetCancelFlag(&CheckCancelRequested);
        ASSERT_EQ(downloader.Connect(host.c_str(), "", ""), kConnectOk);
    }
    // The most body bytes the server sent for any one answer, once `answers` have ended.
    static uint64_t MostSent(const HttpTestServer& server, size_t answers) {
        EXPECT_TRUE(server.AwaitSentAnswers(answers, kAnswerEndWait));
        uint64_t most = 0;
        for (const HttpTestServer::SentAnswer& answer : server.SentAnswers())
            most = std::max(most, answer.bytes);
        return most;
    }
};

// An answer whose length is not the one expected is another file: refused at once, before its
// body is read and before the local file is made, and not asked for again.
TEST_F(DownloadBoundsTest, AnAnswerOfAnotherLengthIsRefusedUnread) {
    struct Case {
        const char* address;
        const char* behaviour;  // of the answer for the file
        ExpectedSize expected;
        DownloadResult result;
        const char* lengthLine;  // the log's line for a refused length
    };
    const Case cases[] = {
        {"127.0.3.1", "endless:4294967295", ExpectedSize::Exactly(kFileSize), kDownloadWrongSize,
         "\t[ERROR] HTTP LENGTH 4294967295 (94 expected)"},
        {"127.0.3.2", "length:95", ExpectedSize::Exactly(kFileSize), kDownloadWrongSize,
         "\t[ERROR] HTTP LENGTH 95 (94 expected)"},
        {"127.0.3.3", "length:93", ExpectedSize::Exactly(kFileSize), kDownloadWrongSize,
         "\t[ERROR] HTTP LENGTH 93 (94 expected)"},
        {"127.0.3.4", "endless:104857600", ExpectedSize::AtMost(1 << 20), kDownloadWrongSize,
         "\t[ERROR] HTTP LENGTH 104857600 (1048576 expected)"},
        {"127.0.3.5", "length:94", ExpectedSize::Exactly(kFileSize), kDownloadOk, nullptr},
        {"127.0.3.6", "length:94", ExpectedSize::AtMost(kFileSize), kDownloadOk, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        HttpTestServer server(c.address, {{kTarget, c.behaviour}});
        ASSERT_TRUE(server.Ready());
        server.Publish(kRemote, Pattern(kFileSize));
        OpenLauncherLog();
        const std::string local = Local(c.address);
        {
            HttpDownloader downloader;
            Prepare(downloader, server.Host());
            EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, local.c_str(), c.expected),
                      c.result);
        }
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_LT(MostSent(server, 1), kMostSentUnread);
        if (c.result == kDownloadOk) {
            EXPECT_EQ(ReadFileBytes(local), Pattern(kFileSize));
            continue;
        }
        EXPECT_EQ(GetFileAttributesA(local.c_str()), INVALID_FILE_ATTRIBUTES);
        const std::vector<std::string> log = LogLines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], c.lengthLine);
        EXPECT_EQ(log.back(), "\t>> vt/data/f.bin");
    }
}

// A body longer than its length is not read on: the file holds what was announced, whatever
// came after it on the connection.
TEST_F(DownloadBoundsTest, NothingPastTheAnnouncedLengthIsTaken) {
    HttpTestServer server("127.0.3.7", {{kTarget, "length:94"}});
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Pattern(5000));
    HttpDownloader downloader;
    Prepare(downloader, server.Host());
    EXPECT_EQ(downloader.DownloadFile(kRemote, Local("f").c_str()), kDownloadOk);
    EXPECT_EQ(ReadFileBytes(Local("f")), Pattern(kFileSize));
}

// A continued download: the range answer must name the expected size as its total, and bytes
// held under another length are not continued. A refused answer leaves the part and its record
// as they were.
TEST_F(DownloadBoundsTest, ARangeAnswerMustAgreeWithTheExpectedSize) {
    constexpr size_t kSize = 300000;
    constexpr size_t kHeld = 100000;
    struct Case {
        const char* address;
        const char* behaviour;  // of the second answer, a range one unless held bytes are dropped
        uint64_t expected;
        DownloadResult result;
    };
    const Case cases[] = {
        {"127.0.3.8", "", kSize, kDownloadOk},
        {"127.0.3.9", "total:300001", kSize, kDownloadWrongSize},
        {"127.0.3.10", "total:299999", kSize, kDownloadWrongSize},
        // Held under 300,000 bytes, expected 400,000: asked for whole, and the whole answer's
        // length refused.
        {"127.0.3.11", "", 400000, kDownloadWrongSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::string rules = "cutfirst:1:100000";
        if (c.behaviour[0] != '\0') rules += std::string(",") + c.behaviour;
        HttpTestServer server(c.address, {{kTarget, rules}});
        ASSERT_TRUE(server.Ready());
        server.Publish(kRemote, Pattern(kSize));
        const std::string part = Local(std::string(c.address) + ".part");
        HttpDownloader downloader;
        Prepare(downloader, server.Host());
        ASSERT_EQ(downloader.DownloadResumable(kRemote, part.c_str()), kDownloadReadFailed);
        ASSERT_EQ(ReadFileBytes(part).size(), kHeld);
        const std::string record = ReadFileBytes(part + ".info");
        ASSERT_FALSE(record.empty());

        EXPECT_EQ(downloader.DownloadResumableWithRetry(kRemote, part.c_str(),
                                                        ExpectedSize::Exactly(c.expected)),
                  c.result);

        EXPECT_EQ(server.Requests().size(), 2u);
        if (c.result == kDownloadOk) {
            EXPECT_EQ(ReadFileBytes(part), Pattern(kSize));
            continue;
        }
        EXPECT_EQ(ReadFileBytes(part), Pattern(kSize).substr(0, kHeld));
        EXPECT_EQ(ReadFileBytes(part + ".info"), record);
    }
}

// A host that sends a byte now and then: the rate floor ends each attempt within its window (and
// a read), and the attempts go on as for any failed read. A host that sends nothing at all for
// longer than the receive timeout ends the attempt too.
TEST_F(DownloadBoundsTest, ASlowHostEndsTheAttemptWithinItsTime) {
    struct Case {
        const char* address;
        const char* behaviour;
        TransferLimits limits;
        const char* failureLine;
    };
    TransferLimits floor;
    floor.floorMilliseconds = 1500;
    TransferLimits receive;
    receive.receiveMilliseconds = 1000;
    // Wine reports a receive timeout as the socket's WSAETIMEDOUT (10060), not as WinINet's
    // ERROR_INTERNET_TIMEOUT (12002).
    const Case cases[] = {
        {"127.0.3.12", "slow:1:400", floor, "\t[ERROR] HTTP TOO SLOW (under 4096 bytes in 1500 ms)"},
        {"127.0.3.13", "slow:1:3000", receive, "\t[ERROR] InternetQueryDataAvailable (0x0000274c)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        HttpTestServer server(c.address, {{kTarget, c.behaviour}});
        ASSERT_TRUE(server.Ready());
        server.Publish(kRemote, Pattern(100000));
        OpenLauncherLog();
        HttpDownloader::SetTransferLimits(c.limits);
        HttpDownloader downloader;
        Prepare(downloader, server.Host());

        const ULONGLONG started = GetTickCount64();
        EXPECT_EQ(downloader.DownloadFile(kRemote, Local("f").c_str()), kDownloadReadFailed);
        const ULONGLONG took = GetTickCount64() - started;

        EXPECT_LT(took, 6000u);
        EXPECT_LT(ReadFileBytes(Local("f")).size(), 20u);
        const std::vector<std::string> log = LogLines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], c.failureLine);
        EXPECT_EQ(log.back(), "\t>> vt/data/f.bin");
    }
}

// Redirects are followed by the downloader, each logged with its status and target, a few at
// most, plain HTTP on port 80 only; another host gets a connection of its own. What arrives is
// held to the expected size as always.
TEST_F(DownloadBoundsTest, RedirectsAreCountedLoggedAndChecked) {
    HttpTestServer second("127.0.3.21", {{"/elsewhere/long.bin", "length:95"}});
    ASSERT_TRUE(second.Ready());
    second.Publish("elsewhere/f.bin", Pattern(kFileSize));
    second.Publish("elsewhere/long.bin", Pattern(kFileSize));
    struct Case {
        const char* address;
        std::string location;
        int status;
        DownloadResult result;
        size_t requests;       // on the first host
        std::string lastLine;  // of the log
    };
    const std::string other = "http://127.0.3.21/elsewhere/f.bin";
    const Case cases[] = {
        {"127.0.3.14", other, 302, kDownloadOk, 1, "[HTTP] Redirect 302 " + other},
        {"127.0.3.15", "/vt/data/g.bin", 301, kDownloadOk, 2, "[HTTP] Redirect 301 /vt/data/g.bin"},
        {"127.0.3.16", "http://127.0.3.21/elsewhere/long.bin", 307, kDownloadWrongSize, 1,
         "\t>> vt/data/f.bin"},
        {"127.0.3.17", kTarget, 302, kDownloadBadStatus, 11 * (HttpDownloader::kMostRedirects + 1),
         "\t>> vt/data/f.bin"},
        {"127.0.3.18", "https://127.0.3.21/elsewhere/f.bin", 302, kDownloadBadStatus, 11,
         "\t>> vt/data/f.bin"},
        {"127.0.3.19", "http://127.0.3.21:8080/elsewhere/f.bin", 308, kDownloadBadStatus, 11,
         "\t>> vt/data/f.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        HttpTestServer server(
            c.address, {{kTarget, "redirect:" + std::to_string(c.status) + ":" + c.location}});
        ASSERT_TRUE(server.Ready());
        server.Publish("vt/data/g.bin", Pattern(kFileSize));
        OpenLauncherLog();
        HttpDownloader downloader;
        Prepare(downloader, server.Host());
        const std::string local = Local(c.address);

        EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, local.c_str(),
                                                   ExpectedSize::Exactly(kFileSize)),
                  c.result);

        EXPECT_EQ(server.Requests().size(), c.requests);
        const std::vector<std::string> log = LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.lastLine);
        if (c.result == kDownloadOk) {
            EXPECT_EQ(ReadFileBytes(local), Pattern(kFileSize));
        }
        if (c.result == kDownloadBadStatus) {
            const std::string refused = "\t[ERROR] HTTP REDIRECT " + std::to_string(c.status) +
                                        " " + c.location + " Not Followed";
            EXPECT_EQ(CountOf(log, refused), 11u) << refused;
        }
    }
}

}  // namespace
