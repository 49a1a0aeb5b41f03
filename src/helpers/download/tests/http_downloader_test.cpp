// The downloader against a real HTTP server on loopback: what reaches the file, the window and
// the log for each kind of answer the download host can give.
#include "src/helpers/download/http_downloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"

namespace {

using N = NotificationRecorder::Notification;
constexpr char kRemote[] = "vt/data/f.bin";
constexpr char kTarget[] = "/vt/data/f.bin";
constexpr char kRequestLine[] = "GET /vt/data/f.bin HTTP/1.0\tVTHTTP";

std::vector<uint32_t> ProgressValues(const NotificationRecorder& window) {
    std::vector<uint32_t> values;
    for (const N& n : window.Notifications())
        if (n.code == kNotifyProgressAdvance) values.push_back(n.value);
    return values;
}

class HttpDownloaderTest : public DownloadTest {
protected:
    // Connects a downloader to `server` with the recorder as its window.
    void Prepare(HttpDownloader& downloader, const std::string& host, int progressOn) {
        ASSERT_EQ(downloader.SetNotifyWindow(window_.Window(), progressOn), 1);
        downloader.SetCancelFlag(&CheckCancelRequested);
        ASSERT_EQ(downloader.Connect(host.c_str(), "", ""), kConnectOk);
    }
};

// Whole files: the bytes arrive, the progress posts add up to the size and come at the step.
TEST_F(HttpDownloaderTest, WholeFilesArriveWithTheirProgress) {
    struct Case {
        const char* address;
        size_t size;
        int progressOn;
        std::vector<uint32_t> progress;  // empty: only their sum is checked
    };
    const Case cases[] = {
        {"127.0.0.10", 1, 1, {1}},
        {"127.0.0.11", HttpDownloader::kProgressStep, 1, {HttpDownloader::kProgressStep}},
        {"127.0.0.12", 1000000, 1, {}},
        {"127.0.0.13", 300000, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        const std::string bytes = Pattern(c.size);
        server.Publish(kRemote, bytes);
        window_.Clear();

        HttpDownloader downloader;
        Prepare(downloader, server.Host(), c.progressOn);
        const std::string local = Local(std::string("deep\\er\\") + c.address);
        EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, local.c_str()), kDownloadOk);
        window_.Pump(200);

        EXPECT_EQ(ReadFileBytes(local), bytes);
        EXPECT_EQ(server.Requests(), std::vector<std::string>{kRequestLine});
        ASSERT_FALSE(window_.Notifications().empty());
        EXPECT_EQ(window_.Notifications()[0], (N{kNotifyText, 0, "f.bin"}));
        const std::vector<uint32_t> progress = ProgressValues(window_);
        if (!c.progressOn) {
            EXPECT_TRUE(progress.empty());
        } else if (!c.progress.empty()) {
            EXPECT_EQ(progress, c.progress);
        } else {
            EXPECT_EQ(std::accumulate(progress.begin(), progress.end(), uint64_t{0}), c.size);
            for (size_t i = 0; i + 1 < progress.size(); ++i)
                EXPECT_GE(progress[i], HttpDownloader::kProgressStep);
        }
    }
}

// Answers that are not a whole file: each attempt fails the same way, all eleven are made, and
// the log says why.
TEST_F(HttpDownloaderTest, FailedAnswersAreRetriedElevenTimes) {
    struct Case {
        const char* address;
        const char* behaviour;
        DownloadResult result;
        bool fileLeft;  // an empty local file stays behind
        std::vector<std::string> logTail;
    };
    const Case cases[] = {
        {"127.0.0.20", "404", kDownloadBadStatus, true,
         {"\t[ERROR] HTTP STATUS 404", "\t>> vt/data/f.bin"}},
        {"127.0.0.21", "500", kDownloadBadStatus, true,
         {"\t[ERROR] HTTP STATUS 500", "\t>> vt/data/f.bin"}},
        {"127.0.0.22", "nolength", kDownloadNotFound, false, {}},
        // A connection cut in the middle ends the answer without an error from the system:
        // the file must not count as downloaded. (A host that honours ranges has the next
        // attempt continue the cut file: see below.)
        {"127.0.0.23", "cut:70000,norange", kDownloadReadFailed, true,
         {"\t[ERROR] InternetReadFile (0x00000026)", "\t>> vt/data/f.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        HttpTestServer server(c.address, {{kTarget, c.behaviour}});
        ASSERT_TRUE(server.Ready());
        server.Publish(kRemote, Pattern(100000));
        OpenLauncherLog();

        HttpDownloader downloader;
        Prepare(downloader, server.Host(), 1);
        const std::string local = Local(c.address);
        EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, local.c_str()), c.result);

        EXPECT_EQ(server.Requests().size(), 11u);
        const std::string left = ReadFileBytes(local);
        EXPECT_EQ(GetFileAttributesA(local.c_str()) != INVALID_FILE_ATTRIBUTES, c.fileLeft);
        if (c.result == kDownloadBadStatus) {
            EXPECT_EQ(left, "");
        }
        const std::vector<std::string> log = LogLines();
        ASSERT_GE(log.size(), c.logTail.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - c.logTail.size(), log.end()), c.logTail);
        for (const std::string& line : c.logTail) EXPECT_EQ(CountOf(log, line), 11u) << line;
    }
}

// Each attempt continues where the one before was cut, while the host vouches for the same
// file: no byte is fetched twice.
TEST_F(HttpDownloaderTest, ACutTransferIsContinuedUntilWhole) {
    HttpTestServer server("127.0.0.24", {{kTarget, "cutfirst:2:20000"}});
    ASSERT_TRUE(server.Ready());
    const std::string bytes = Pattern(200000);
    server.Publish(kRemote, bytes);

    HttpDownloader downloader;
    Prepare(downloader, server.Host(), 1);
    const std::string local = Local("f.bin");
    EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, local.c_str()), kDownloadOk);
    window_.Pump(200);

    EXPECT_EQ(ReadFileBytes(local), bytes);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], kRequestLine);
    EXPECT_TRUE(requests[1].starts_with(std::string(kRequestLine) + "\tRange: bytes=20000-\tIf-Range: "))
        << requests[1];
    EXPECT_TRUE(requests[2].starts_with(std::string(kRequestLine) + "\tRange: bytes=40000-\tIf-Range: "))
        << requests[2];
    uint64_t sent = 0;
    ASSERT_TRUE(server.AwaitSentAnswers(3, 5000));
    for (const HttpTestServer::SentAnswer& answer : server.SentAnswers()) sent += answer.bytes;
    EXPECT_EQ(sent, bytes.size());
    // The bar hears of every byte once.
    const std::vector<uint32_t> progress = ProgressValues(window_);
    EXPECT_EQ(std::accumulate(progress.begin(), progress.end(), uint64_t{0}), bytes.size());
    EXPECT_EQ(CountOf(LogLines(), "\t[ERROR] InternetReadFile (0x00000026)"), 2u);
    EXPECT_EQ(CountOf(LogLines(), "[HTTP] Resume vt/data/f.bin from 40000"), 1u);
}

// No server behind the address, or a name that no resolver knows: the request cannot be sent,
// which counts as a missing file, eleven times over. Connect itself sends nothing.
TEST_F(HttpDownloaderTest, UnreachableHostsFailAtTheRequest) {
    for (const char* host : {"127.0.0.25", "ERROR"}) {
        SCOPED_TRACE(host);
        OpenLauncherLog();
        HttpDownloader downloader;
        Prepare(downloader, host, 1);
        const std::string local = Local("f.bin");
        EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, local.c_str()), kDownloadNotFound);
        EXPECT_EQ(GetFileAttributesA(local.c_str()), INVALID_FILE_ATTRIBUTES);
        const std::vector<std::string> log = LogLines();
        EXPECT_EQ(CountOf(log, "\t[ERROR] HttpSendRequest"), 11u);
        EXPECT_EQ(CountOf(log, "\t>> vt/data/f.bin"), 11u);
    }
}

// The local side fails: a file that cannot be created, and a disk that takes no more bytes
// (the host's /dev/full). Either way the attempt is a local-file failure, never a success.
TEST_F(HttpDownloaderTest, LocalFileFailuresAreReported) {
    HttpTestServer server("127.0.0.26");
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Pattern(50000));
    CreateDirectoryA(Local("taken").c_str(), nullptr);
    struct Case {
        std::string local;
        std::string call;
    };
    const Case cases[] = {
        {Local("taken"), "\t[ERROR] CreateFile (0x00000005)"},
        {"Z:\\dev\\full", "\t[ERROR] WriteFile (0x00000070)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        OpenLauncherLog();
        HttpDownloader downloader;
        Prepare(downloader, server.Host(), 1);
        EXPECT_EQ(downloader.DownloadFile(kRemote, c.local.c_str()), kDownloadLocalFileFailed);
        const std::vector<std::string> log = LogLines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], c.call);
        EXPECT_EQ(log.back(), "\t>> " + c.local);
    }
}

// The player's cancel: asked after the first piece, in the window's name, with MSG_20.
TEST_F(HttpDownloaderTest, TheCancelQuestionDecides) {
    struct Case {
        const char* address;
        int answer;
        DownloadResult result;
        int flagAfter;
        size_t requests;
    };
    const Case cases[] = {
        {"127.0.0.27", IDNO, kDownloadOk, 0, 1},
        {"127.0.0.28", IDYES, kDownloadCancelled, 1, 1},  // no further attempt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        const std::string bytes = Pattern(100000);
        server.Publish(kRemote, bytes);
        ScriptedAnswers player({c.answer});

        HttpDownloader downloader;
        Prepare(downloader, server.Host(), 1);
        CheckCancelRequested = 1;
        const std::string local = Local(c.address);
        EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, local.c_str()), c.result);

        EXPECT_EQ(CheckCancelRequested.load(), c.flagAfter);
        EXPECT_EQ(server.Requests().size(), c.requests);
        const std::vector<ScriptedAnswers::Question> asked = player.Asked();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].owner, window_.Window());
        EXPECT_EQ(asked[0].text, MessageCatalog::Instance().WideText(19));
        EXPECT_EQ(asked[0].caption, L"Message");
        EXPECT_EQ(asked[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        const std::string left = ReadFileBytes(local);
        if (c.result == kDownloadOk) {
            EXPECT_EQ(left, bytes);
        } else {
            EXPECT_FALSE(left.empty());  // the first piece was written before the question
        }
    }
}

// One downloader keeps its connection from file to file, and a connection that an answer ended
// (a cut, a stop in the middle of a file) gives way to a new one: the next file arrives whole.
TEST_F(HttpDownloaderTest, OneConnectionCarriesFileAfterFile) {
    struct Step {
        const char* name;
        int answer;  // the player's, when the step raises the cancel flag; 0: it does not
        DownloadResult result;
    };
    const Step steps[] = {
        {"a", 0, kDownloadOk},
        {"b", 0, kDownloadOk},
        {"missing", 0, kDownloadBadStatus},
        {"c", 0, kDownloadOk},
        {"cut", 0, kDownloadOk},  // its first answer is cut, the second is whole
        {"d", 0, kDownloadOk},
        {"stopped", IDYES, kDownloadCancelled},
        {"e", 0, kDownloadOk},
    };
    HttpTestServer server("127.0.0.122", {{"/vt/missing", "404"},
                                          {"/vt/cut", "cutfirst:1:5000"},
                                          {"/vt/stopped", "slow:10000:50"}});
    ASSERT_TRUE(server.Ready());
    for (const Step& step : steps) server.Publish(std::string("vt/") + step.name, Pattern(300000));
    HttpDownloader downloader;
    Prepare(downloader, server.Host(), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ScriptedAnswers player(step.answer != 0 ? std::vector<int>{step.answer} : std::vector<int>{});
        CheckCancelRequested = step.answer != 0 ? 1 : 0;
        const std::string local = Local(step.name);
        EXPECT_EQ(downloader.DownloadFileWithRetry((std::string("vt/") + step.name).c_str(),
                                                   local.c_str()),
                  step.result);
        if (step.result == kDownloadOk) {
            EXPECT_EQ(ReadFileBytes(local), Pattern(300000));
        }
    }
    CheckCancelRequested = 0;
    const HttpTestServer::Connections use = server.ConnectionUse();
    EXPECT_EQ(use.requests, 19);  // the missing file's 11 attempts, the cut one's 2
    EXPECT_LE(use.connections, 6) << "kept but for the cut, the stop and after the refusals";
}

// On a slow line the answer is read as it comes, not in whole pieces that the line would take
// seconds to fill: the stop question follows the first bytes.
TEST_F(HttpDownloaderTest, ATrickleIsReadAsItComes) {
    HttpTestServer server("127.0.0.128", {{kTarget, "slow:1000:50"}});
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Pattern(300000));
    ScriptedAnswers player({IDYES});
    HttpDownloader downloader;
    Prepare(downloader, server.Host(), 1);
    CheckCancelRequested = 1;

    EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, Local("f").c_str()), kDownloadCancelled);

    EXPECT_EQ(player.Asked().size(), 1u);
    const size_t held = ReadFileBytes(Local("f")).size();
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, 2 * ReadSizer::kLayerBuffer);
    CheckCancelRequested = 0;
}

TEST_F(HttpDownloaderTest, RefusedCallsChangeNothing) {
    HttpTestServer server("127.0.0.29");
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Pattern(10));

    HttpDownloader downloader;
    uint16_t status = 99;
    EXPECT_EQ(downloader.OpenRequest(kRemote, &status), 0u);
    EXPECT_EQ(status, kRequestNotConnected);
    EXPECT_EQ(downloader.DownloadFile(kRemote, Local("f").c_str()), kDownloadNotConnected);
    EXPECT_EQ(downloader.Connect("", "", ""), kConnectBadArguments);
    EXPECT_EQ(downloader.Connect(nullptr, "", ""), kConnectBadArguments);
    EXPECT_EQ(downloader.Connect(server.Host().c_str(), nullptr, ""), kConnectBadArguments);

    // A null window leaves the one before in place.
    ASSERT_EQ(downloader.SetNotifyWindow(window_.Window(), 1), 1);
    EXPECT_EQ(downloader.SetNotifyWindow(nullptr, 0), 0);
    ASSERT_EQ(downloader.Connect(server.Host().c_str(), "", ""), kConnectOk);
    EXPECT_EQ(downloader.DownloadFile(nullptr, Local("f").c_str()), kDownloadNoRemotePath);
    EXPECT_EQ(downloader.DownloadFile(kRemote, nullptr), kDownloadNoLocalFile);
    EXPECT_EQ(downloader.DownloadFile(kRemote, Local("f").c_str()), kDownloadOk);
    window_.Pump(200);
    EXPECT_EQ(window_.Notifications(),
              (std::vector<N>{{kNotifyText, 0, "f.bin"}, {kNotifyProgressAdvance, 10, ""}}));

    // The refused connects wrote nothing; only the good one did.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"[HTTP] Connect 127.0.0.29"});
}

}  // namespace

namespace {

// The headers of a request as the header log holds them, without the request line.
std::vector<std::string> HeadersOf(const std::string& request) {
    std::vector<std::string> headers;
    size_t at = request.find('\t');
    while (at != std::string::npos) {
        const size_t end = request.find('\t', at + 1);
        headers.push_back(request.substr(at + 1, end == std::string::npos ? end : end - at - 1));
        at = end;
    }
    return headers;
}

bool AsksCachesToFetchAgain(const std::vector<std::string>& headers) {
    for (const std::string& header : headers) {
        std::string lower = header;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("pragma:", 0) == 0 || lower.rfind("cache-control:", 0) == 0)
            if (lower.find("no-cache") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// What a cache between the launcher and the host is asked. An object never changes under its
// name: nothing in its request keeps a cache from answering it. A root asks for a reload;
// Wine's WinINet puts no header on the wire for that (a Windows one may add "Pragma:
// no-cache"), and nothing else differs. Neither is ever answered from WinINet's own cache: each
// request reaches the host.
TEST_F(HttpDownloaderTest, OnlyRootsAskForAReload) {
    const struct {
        const char* what;
        const char* address;
        bool allowCaches;
    } cases[] = {
        {"a root", "127.0.5.10", false},
        {"an object", "127.0.5.11", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        server.Publish(kRemote, "object bytes");
        HttpDownloader downloader;
        Prepare(downloader, server.Host(), 0);
        downloader.AllowCaches(c.allowCaches);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(downloader.DownloadFile(kRemote, Local("f.bin").c_str()), kDownloadOk);

        const std::vector<std::string> requests = server.RequestHeaders();
        ASSERT_EQ(requests.size(), 2u) << "each request reaches the host";
        const std::vector<std::string> plain = {"Host: " + server.Host(), "User-Agent: VTHTTP",
                                                "Connection: Keep-Alive"};
        for (const std::string& request : requests) {
            SCOPED_TRACE(request);
            EXPECT_EQ(request.rfind("GET /vt/data/f.bin HTTP/1.0\t", 0), 0u);
            std::vector<std::string> headers = HeadersOf(request);
            if (c.allowCaches) {
                EXPECT_FALSE(AsksCachesToFetchAgain(headers));
            } else {
                headers.erase(std::remove(headers.begin(), headers.end(), "Pragma: no-cache"),
                              headers.end());
            }
            EXPECT_EQ(headers, plain);
        }
    }
}
