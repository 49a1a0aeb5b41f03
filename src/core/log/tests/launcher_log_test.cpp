/*
 * Tests the launcher log by calling OpenLauncherLog, WriteLog, CloseLauncherLog and DebugTrace,
 * then reading launcher.log back from a scratch folder made for each test. The fixture's
 * destructor closes the log, so a failed assertion does not leave it open for the next test. The
 * cases cover the length limit, the CR LF ending, writes that reach the file at once, truncation
 * on reopening, writes while the log is closed and concurrent writers. On Windows they also cover
 * the debugger output and a log file locked by another handle.
 */
#include "src/core/log/launcher_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "tests/support/debug_output_listener.h"
#endif

namespace {

// Every test works in a fresh current directory, where the log is created.
class LauncherLogTest : public ::testing::Test {
protected:
    ~LauncherLogTest() override { CloseLauncherLog(); }

    std::string LogBytes() { return ReadFileBytes(folder_ / "launcher.log"); }

    ScratchFolder folder_{ScratchFolder::Enter::Yes};
};

TEST_F(LauncherLogTest, KeepsEntriesUpToTheLimitAndDropsLongerOnesWhole) {
    struct Case {
        size_t length;
        bool kept;
    };
    // kLogMaxEntryLength is 4093: 4093 characters plus CR LF plus the terminating zero fill the
    // 4096-byte buffer exactly, and 4094 no longer fits.
    const Case cases[] = {{0, true}, {1, true}, {4093, true}, {4094, false}, {4095, false},
                          {10000, false}};
    OpenLauncherLog();
    std::string expected;
    for (const Case& c : cases) {
        // The letter depends on the length, so a kept entry cannot pass for a neighbouring one.
        const std::string text(c.length, static_cast<char>('a' + c.length % 26));
        WriteLog("%s", text.c_str());
        if (c.kept) expected += text + "\r\n";
    }
    CloseLauncherLog();
    EXPECT_EQ(LogBytes(), expected);
}

TEST_F(LauncherLogTest, EachEntryEndsInExactlyOneCrLf) {
    OpenLauncherLog();
    WriteLog("CheckVersion >> Begin Thread");
    // %08x pads 0x2efd to 00002efd.
    WriteLog("\t[ERROR] InternetOpen (0x%08x)", 0x2efdu);
    WriteLog("\t>> %s", "vantorel/patch/vt_patch/gvi.dat");
    CloseLauncherLog();
    EXPECT_EQ(LogBytes(),
              "CheckVersion >> Begin Thread\r\n"
              "\t[ERROR] InternetOpen (0x00002efd)\r\n"
              "\t>> vantorel/patch/vt_patch/gvi.dat\r\n");
}

// A run that is killed never closes its log: what it wrote must be in the file already.
TEST_F(LauncherLogTest, EachEntryIsInTheFileAsSoonAsItIsWritten) {
    OpenLauncherLog();
    WriteLog("InstallGame >> Begin Thread");
    // The file is read while the log is still open, which passes only because the stream has no
    // buffer.
    EXPECT_EQ(LogBytes(), "InstallGame >> Begin Thread\r\n");
    WriteLog("\t[ERROR] InstallGame >> Download");
    EXPECT_EQ(LogBytes(), "InstallGame >> Begin Thread\r\n\t[ERROR] InstallGame >> Download\r\n");
}

TEST_F(LauncherLogTest, ANewRunTruncatesTheLogOfTheLastOne) {
    OpenLauncherLog();
    // This line is longer than the second run's, so any leftover tail would show if the file were
    // not truncated.
    WriteLog("first run, a rather long line that the second run must not leave behind");
    CloseLauncherLog();
    OpenLauncherLog();
    WriteLog("second run");
    CloseLauncherLog();
    EXPECT_EQ(LogBytes(), "second run\r\n");
}

TEST_F(LauncherLogTest, EntriesWhileClosedAreDropped) {
    WriteLog("before the window's set-up");
    OpenLauncherLog();
    WriteLog("kept");
    CloseLauncherLog();
    WriteLog("after the close");
    CloseLauncherLog();  // a second close is harmless
    EXPECT_EQ(LogBytes(), "kept\r\n");
}

TEST_F(LauncherLogTest, DebugTraceNeverReachesTheFile) {
    OpenLauncherLog();
    // The format's own "\n" stays, and the trace appends "\r\n" after it.
    DebugTrace("rez: %s\n", "Extracting foo.dat");
    WriteLog("log entry");
    // 5000 characters exceed the limit, so the entry is dropped.
    DebugTrace("%s", std::string(5000, 'x').c_str());  // dropped even from the debugger
    CloseLauncherLog();
    EXPECT_EQ(LogBytes(), "log entry\r\n");
}

TEST_F(LauncherLogTest, EntriesFromManyThreadsNeverMix) {
    constexpr int kThreads = 4;
    constexpr int kEntries = 400;
    OpenLauncherLog();
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            // Each thread has its own letter and length (100 + t * 37), so an entry mixed with
            // another fails the equality below.
            const std::string body(100 + t * 37, static_cast<char>('A' + t));
            for (int i = 0; i < kEntries; ++i) WriteLog("%d:%s", t, body.c_str());
        });
    }
    for (std::thread& writer : writers) writer.join();
    CloseLauncherLog();

    const std::string bytes = LogBytes();
    std::vector<int> counts(kThreads, 0);
    size_t start = 0;
    while (start < bytes.size()) {
        // Every line must end in CR LF; a missing one stops the test.
        const size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = bytes.substr(start, end - start);
        // The entry's first character is the writer's thread number.
        const int t = line[0] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(line, std::to_string(t) + ":" + std::string(100 + t * 37, 'A' + t));
        ++counts[t];
        start = end + 2;
    }
    // Every entry from every thread is in the file exactly once.
    for (int count : counts) EXPECT_EQ(count, kEntries);
}

#ifdef _WIN32
TEST(DebugTraceTest, SendsEachEntryWithItsLineBreakToTheDebuggerOutput) {
    DebugOutputListener listener;
    ASSERT_TRUE(listener.Listening());
    DebugTrace("Extracting %s\n", "maps\\town.dat");
    DebugTrace("%s", std::string(kLogMaxEntryLength + 1, 'x').c_str());  // dropped whole
    DebugTrace("%s", std::string(kLogMaxEntryLength - 20, 'y').c_str());

    std::vector<std::string> texts;
    // Debug output reaches the listener asynchronously, so the test polls for up to about two
    // seconds. It keeps only this process's texts, because other processes write debug output too.
    for (int wait = 0; wait < 100 && texts.size() < 2; ++wait) {
        Sleep(20);
        texts.clear();
        for (const auto& message : listener.Messages())
            if (message.processId == GetCurrentProcessId()) texts.push_back(message.text);
    }
    // Only two texts arrive because the overlong trace was dropped.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Extracting maps\\town.dat\n\r\n");
    EXPECT_EQ(texts[1], std::string(kLogMaxEntryLength - 20, 'y') + "\r\n");
}

TEST_F(LauncherLogTest, ALogLockedByAnotherProgramIsHarmless) {
    // Share mode 0 opens the file exclusively, so OpenLauncherLog cannot open it and the log stays
    // closed.
    HANDLE locked = CreateFileA("launcher.log", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(locked, "other", 5, &written, nullptr);

    OpenLauncherLog();
    WriteLog("goes nowhere");
    CloseLauncherLog();
    CloseHandle(locked);

    // The file holds only the other handle's five bytes; the launcher wrote nothing.
    EXPECT_EQ(LogBytes(), "other");
}
#endif

}  // namespace
