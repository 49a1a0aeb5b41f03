// Continuing a cut download against a real HTTP server on loopback: the held bytes are kept only
// when the server answers for exactly their rest of the same file; every other answer starts the
// file again from its first byte, and the file that results is always the host's.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "src/helpers/download/http_downloader.h"
#include "src/helpers/download/partial_download.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"

namespace fs = std::filesystem;

namespace {

using N = NotificationRecorder::Notification;
// A cut part keeps kCut bytes, so its continuing request asks for "bytes=100000-" and a resume
// reports 100000.
constexpr size_t kSize = 300000;
constexpr size_t kCut = 100000;

// Part cuts the file to kCut with its record, Whole keeps all kSize bytes, LongerThanRecorded
// grows it past the recorded length, and NoRecord cuts it and deletes the record.
enum class Held { Part, Whole, LongerThanRecorded, NoRecord };

struct Case {
    const char* label;
    const char* behaviour;  // the host's rule for this file ("" none)
    Held held;
    bool republished;        // the file changed on the host after the cut (same length)
    int64_t resumedFrom;     // -1: started again from the first byte
    size_t requests;         // requests of the continuing attempt
    const char* range;       // the Range header of its first request ("" none)
};

// A Whole part is resumed from kSize - 1 = 299999 in one request, so even a complete part asks for
// its last byte. The cases with two requests meet a 206 that does not fit (another file behind an
// ignored If-Range, or a wrong total) and then ask again plainly.
const Case kCases[] = {
    {"206 with the rest: continued", "", Held::Part, false, kCut, 1, "bytes=100000-"},
    {"a whole part asks for its last byte", "", Held::Whole, false, kSize - 1, 1,
     "bytes=299999-"},
    {"Last-Modified as the validator", "noetag", Held::Part, false, kCut, 1, "bytes=100000-"},
    {"200 (ranges ignored): from the start", "norange", Held::Part, false, -1, 1,
     "bytes=100000-"},
    {"changed ETag: the host answers 200", "", Held::Part, true, -1, 1, "bytes=100000-"},
    {"changed ETag, If-Range ignored: 206 of another file", "ignoreifrange", Held::Part, true, -1,
     2, "bytes=100000-"},
    {"wrong total in Content-Range", "badtotal", Held::Part, false, -1, 2, "bytes=100000-"},
    {"part longer than the recorded length", "", Held::LongerThanRecorded, false, -1, 1, ""},
    {"no record beside the part", "", Held::NoRecord, false, -1, 1, ""},
};

class ResumableDownloadTest : public DownloadTest {
protected:
    void Prepare(HttpDownloader& downloader, const std::string& host) {
        ASSERT_EQ(downloader.SetNotifyWindow(window_.Window(), 1), 1);
        downloader.SetCancelFlag(&CheckCancelRequested);
        ASSERT_EQ(downloader.Connect(host.c_str(), "", ""), kConnectOk);
    }

    // Leaves the part file as a cut run would have left it.
    void Cut(const std::string& part, Held held) {
        switch (held) {
            case Held::Part:
                fs::resize_file(part, kCut);
                break;
            case Held::Whole:
                break;
            // Ten bytes past the recorded kSize cannot be a prefix of the recorded file; the table
            // expects a plain request with no Range.
            case Held::LongerThanRecorded:
                fs::resize_file(part, kSize + 10);
                break;
            case Held::NoRecord:
                fs::resize_file(part, kCut);
                // The record lies at the part path plus ".info", as the reads below rely on.
                fs::remove(part + ".info");
                break;
        }
    }
};

TEST_F(ResumableDownloadTest, HeldBytesAreContinuedOnlyWhenTheServerVouchesForThem) {
    // Rules are added only for cases with a behaviour, keyed by the served path "/vt/caseN.bin",
    // so each case's file keeps its own rule on the one shared server.
    std::vector<HttpTestServer::Rule> rules;
    for (size_t i = 0; i < std::size(kCases); ++i)
        if (kCases[i].behaviour[0] != '\0')
            rules.push_back({"/vt/case" + std::to_string(i) + ".bin", kCases[i].behaviour});
    HttpTestServer server("127.0.0.70", rules);
    ASSERT_TRUE(server.Ready());

    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.label);
        const std::string remote = "vt/case" + std::to_string(i) + ".bin";
        const std::string part = Local("case" + std::to_string(i) + ".part");
        std::string bytes = Pattern(kSize);
        server.Publish(remote, bytes);

        HttpDownloader downloader;
        Prepare(downloader, server.Host());
        // A full first download writes the part and a record of the whole length; the cut then
        // imitates an interrupted run.
        ASSERT_EQ(downloader.DownloadResumable(remote.c_str(), part.c_str()), kDownloadOk);
        PartialRecord record;
        ASSERT_TRUE(ReadPartialRecord(part.c_str(), &record)) << "written with the first byte";
        EXPECT_EQ(record.length, kSize);
        Cut(part, c.held);
        if (c.republished) {
            // The new bytes keep the length kSize, taken from a pattern one byte longer without
            // its first byte, so the length alone cannot show the change.
            bytes = Pattern(kSize + 1).substr(1);
            Sleep(20);
            server.Publish(remote, bytes);
        }

        // The log is removed and reopened and the window emptied so that LogLines and
        // Notifications hold only the continuing attempt.
        DeleteFileA(Local("launcher.log").c_str());
        OpenLauncherLog();
        window_.Pump(50);
        window_.Clear();
        // Requests of the first download are counted out, so only the continuing attempt's are
        // compared with the table.
        const size_t before = server.Requests().size();
        EXPECT_EQ(downloader.DownloadResumableWithRetry(remote.c_str(), part.c_str()),
                  kDownloadOk);
        window_.Pump(100);

        EXPECT_EQ(ReadFileBytes(part), bytes);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size() - before, c.requests);
        const std::string line = requests[before];
        const std::string plain = "GET /" + remote + " HTTP/1.0\tVTHTTP";
        if (c.range[0] == '\0') {
            EXPECT_EQ(line, plain);
        } else {
            // rfind at position 0 is a prefix test: the validator after "If-Range: " varies, so
            // only the text up to it is fixed.
            EXPECT_EQ(line.rfind(plain + "\tRange: " + c.range + "\tIf-Range: ", 0), 0u) << line;
        }
        if (c.requests > 1) {
            EXPECT_EQ(requests.back(), plain) << "asked again from the start";
        }

        const std::vector<std::string> log = LogLines();
        const size_t resumeLines = static_cast<size_t>(
            std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("[HTTP] Resume", 0) == 0; }));
        // A Resume line appears exactly when the table gives a resumedFrom of 0 or more.
        EXPECT_EQ(resumeLines, c.resumedFrom >= 0 ? 1u : 0u);
        std::vector<uint32_t> advances;
        for (const N& n : window_.Notifications())
            if (n.code == kNotifyProgressAdvance) advances.push_back(n.value);
        ASSERT_FALSE(advances.empty());
        // Advances sum to kSize either way: for a Part resume the held 100000 come first and the
        // remaining 200000 after them; after a restart the new bytes alone make up kSize.
        EXPECT_EQ(std::accumulate(advances.begin(), advances.end(), uint64_t{0}), kSize)
            << "the bar ends full, whatever was held";
        if (c.resumedFrom >= 0) {
            EXPECT_EQ(CountOf(log, "[HTTP] Resume " + remote + " from " +
                                       std::to_string(c.resumedFrom)),
                      1u);
            EXPECT_EQ(advances[0], static_cast<uint32_t>(c.resumedFrom)) << "the held bytes first";
        }
        // After the continuing attempt the record again states the whole length, whichever way the
        // file was finished.
        ASSERT_TRUE(ReadPartialRecord(part.c_str(), &record));
        EXPECT_EQ(record.length, kSize);
    }
}

// A stop keeps what arrived; a file republished since is fetched again from its first byte.
TEST_F(ResumableDownloadTest, AStoppedTransferOfAFileRepublishedSinceStartsAgain) {
    // The slow rule keeps the file still arriving when the stop is asked for, so part but not all
    // of it is held.
    HttpTestServer server("127.0.0.71", {{"/vt/slow.bin", "slow:8196:10"}});
    ASSERT_TRUE(server.Ready());
    const std::string bytes = Pattern(kSize);
    server.Publish("vt/slow.bin", bytes);
    const std::string part = Local("slow.part");
    HttpDownloader downloader;
    Prepare(downloader, server.Host());
    {
        ScriptedAnswers player({IDYES});
        // The flag is set before the call, and the scripted Yes answers the question, so the
        // attempt ends cancelled with its bytes kept.
        CheckCancelRequested = 1;  // the question comes after the first piece
        EXPECT_EQ(downloader.DownloadResumableWithRetry("vt/slow.bin", part.c_str()),
                  kDownloadCancelled);
        // Cleared so the following download is not stopped as well.
        CheckCancelRequested = 0;
    }
    const uintmax_t held = fs::file_size(part);
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, kSize);

    server.Publish("vt/slow.bin", bytes);  // same bytes, same length, but a new ETag
    // Even though the held bytes are dropped, the result is the host's whole file.
    EXPECT_EQ(downloader.DownloadResumableWithRetry("vt/slow.bin", part.c_str()), kDownloadOk);
    EXPECT_EQ(ReadFileBytes(part), bytes);
    EXPECT_EQ(CountOf(LogLines(), "[HTTP] Resume vt/slow.bin from " + std::to_string(held)), 0u)
        << "a new ETag: the held bytes are not vouched for";
}

// A second downloader object stands for the next run: only the part and its record on disk join
// the two runs, and exactly one Resume from the held size is expected.
TEST_F(ResumableDownloadTest, AStoppedTransferIsContinuedByTheNextRun) {
    HttpTestServer server("127.0.0.72", {{"/vt/slow.bin", "slow:8196:10"}});
    ASSERT_TRUE(server.Ready());
    const std::string bytes = Pattern(kSize);
    server.Publish("vt/slow.bin", bytes);
    const std::string part = Local("slow.part");
    {
        HttpDownloader downloader;
        Prepare(downloader, server.Host());
        ScriptedAnswers player({IDYES});
        CheckCancelRequested = 1;
        EXPECT_EQ(downloader.DownloadResumableWithRetry("vt/slow.bin", part.c_str()),
                  kDownloadCancelled);
        CheckCancelRequested = 0;
    }
    const uintmax_t held = fs::file_size(part);
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, kSize);
    HttpDownloader downloader;
    Prepare(downloader, server.Host());
    EXPECT_EQ(downloader.DownloadResumableWithRetry("vt/slow.bin", part.c_str()), kDownloadOk);
    EXPECT_EQ(ReadFileBytes(part), bytes);
    EXPECT_EQ(CountOf(LogLines(), "[HTTP] Resume vt/slow.bin from " + std::to_string(held)), 1u);
}

// The length alone: the first byte is asked for and the whole length read from Content-Range,
// so that the host does not send the whole file for nothing (the HTTP layer reads an answer to
// its end when its handle closes). A host that ignores ranges answers as to a plain request.
TEST_F(ResumableDownloadTest, TheLengthIsLearnedFromTheFirstByte) {
    struct Case {
        const char* label;
        const char* behaviour;
        uint32_t length;
    };
    // The returned length is whatever the answer states: 0 without Content-Length, kSize + 1 from
    // a wrong total taken at its word, and 49 for the 404 answer rather than the file's size.
    const Case cases[] = {
        {"206 with Content-Range", "", kSize},
        {"ranges ignored: 200", "norange", kSize},
        {"no Content-Length", "nolength", 0},
        {"Content-Range with a wrong total is taken as it says", "badtotal", kSize + 1},
        {"404 page", "404", 49},
    };
    std::vector<HttpTestServer::Rule> rules;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].behaviour[0] != '\0')
            rules.push_back({"/vt/length" + std::to_string(i) + ".bin", cases[i].behaviour});
    HttpTestServer server("127.0.0.73", rules);
    ASSERT_TRUE(server.Ready());
    HttpDownloader downloader;
    Prepare(downloader, server.Host());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        const std::string remote = "vt/length" + std::to_string(i) + ".bin";
        server.Publish(remote, Pattern(kSize));
        // Preset to 99 so the check shows that OpenLengthRequest sets the status to kRequestSent
        // in every case.
        uint16_t status = 99;
        EXPECT_EQ(downloader.OpenLengthRequest(remote.c_str(), &status), cases[i].length);
        EXPECT_EQ(status, kRequestSent);
        // Every length request asks for the first byte alone, "Range: bytes=0-0", whatever the
        // host then does with it.
        EXPECT_EQ(server.Requests().back(),
                  "GET /" + remote + " HTTP/1.0\tVTHTTP\tRange: bytes=0-0");
    }
}

}  // namespace
