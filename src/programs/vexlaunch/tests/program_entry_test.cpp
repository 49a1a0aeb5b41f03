// The launcher as players start it: a real process, its exit code, the registry and its folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>

#include "src/core/base/handles_win32.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/codes/resource_ids.h"
#include "src/helpers/system/instance_lock.h"
#include "src/helpers/system/temp_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/debug_output_listener.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/temporary_path.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_registry.h"

namespace {

constexpr char kGameKey[] = "Software\\Ostrelle\\Vantorel";
constexpr DWORD kPatience = 20000;

using RegistryValue = test_registry::Value;

RegistryValue ReadLaunchParameters() { return test_registry::Read(kGameKey, "C_Param"); }

void ForgetLaunchParameters() { test_registry::DeleteValue(kGameKey, "C_Param"); }

// Each test gets its own game folder with a copy of the launcher in it, as the patcher would
// leave it; the launcher writes its log there.
class ProgramEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string built = BuildPath("vexlaunch.exe");
        
        launcher_ = (folder_ / "vexlaunch.exe").string();
        ASSERT_TRUE(CopyFileA(built.c_str(), launcher_.c_str(), FALSE)) << built;
        ForgetLaunchParameters();
    }
    void TearDown() override { ForgetLaunchParameters(); }

    // Ends a running launcher the way a player does. Without launcher.gli in the folder the
    // run's first check has no host: it fails on both and ends in the error report, unless Esc
    // (which asks the check to stop) got there first; a stop question is answered yes. The
    // failures take a fraction of a second, so the report may be up before a test has met the
    // main window: each window is told by its buttons, never by which one a test saw first.
    // Returns the exit code.
    static long CloseWithEscape(ChildProcess& launcher) {
        bool escaped = false;
        for (DWORD waited = 0; waited < kPatience; waited += kStep) {
            for (const HWND shown : launcher.VisibleWindows()) {
                if (GetDlgItem(shown, IDC_ERROR_CLOSE) != nullptr) {
                    PostMessageA(shown, WM_COMMAND, IDC_ERROR_CLOSE, 0);
                } else if (GetDlgItem(shown, IDYES) != nullptr) {
                    PostMessageA(shown, WM_COMMAND, IDYES, 0);
                } else if (!escaped) {
                    PostMessageA(shown, WM_COMMAND, IDCANCEL, 0);
                    escaped = true;
                }
            }
            const long code = launcher.WaitForExit(kStep);
            if (code != -1) return code;
        }
        return launcher.WaitForExit(0);
    }
    static constexpr DWORD kStep = 250;

    bool LogExists() const { return std::filesystem::exists(folder_ / "launcher.log"); }
    std::string Log() const { return ReadFileBytes(folder_ / "launcher.log"); }

    ScratchFolder folder_;
    std::string launcher_;
};

TEST_F(ProgramEntryTest, WithoutArgumentsEndsAtOnceWithoutWindowOrLog) {
    ChildProcess launcher(launcher_, "", folder_.Path().string());
    ASSERT_TRUE(launcher.Started());
    EXPECT_EQ(launcher.WaitForExit(kPatience), 0);
    EXPECT_FALSE(LogExists());
    EXPECT_FALSE(ReadLaunchParameters().present);
}

TEST_F(ProgramEntryTest, StoresTheParameterStringByteForByteAsTerminatedText) {
    const std::string cases[] = {
        "ticket=8F2A91C0",
        "/user:player \"quoted part\" 'single' and\ttab",
        "trailing space ",
        "caf\xe9 \xb2\xb3",  // bytes of the ANSI code page pass through untouched
    };
    for (const std::string& parameters : cases) {
        SCOPED_TRACE(parameters);
        ChildProcess launcher(launcher_, parameters, folder_.Path().string());
        ASSERT_TRUE(launcher.Started());
        const HWND window = launcher.WaitForWindow(kPatience);
        ASSERT_NE(window, nullptr);

        const RegistryValue stored = ReadLaunchParameters();
        ASSERT_TRUE(stored.present);
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(stored.bytes, parameters + '\0');

        EXPECT_EQ(CloseWithEscape(launcher), 1);
        EXPECT_TRUE(LogExists());
    }
}

TEST_F(ProgramEntryTest, TellsTheDebuggerOnlyTheLengthOfTheParameters) {
    DebugOutputListener listener;
    ASSERT_TRUE(listener.Listening());
    const std::string ticket = "login-ticket=SECRET-7f3a9c";
    ChildProcess launcher(launcher_, ticket, folder_.Path().string());
    const HWND window = launcher.WaitForWindow(kPatience);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CloseWithEscape(launcher), 1);

    bool toldLength = false;
    for (const auto& message : listener.Messages()) {
        if (message.processId != launcher.Id()) continue;
        EXPECT_EQ(message.text.find("SECRET"), std::string::npos) << message.text;
        toldLength |= message.text.find(std::to_string(ticket.size())) != std::string::npos;
    }
    EXPECT_TRUE(toldLength);
}

// The mutex that older launchers met at is open to anyone: a program of the player may make it,
// and hold it, before any launcher starts. The launcher starts all the same and still keeps a
// second one out. Where the system has no private namespaces (Wine) the log says what the
// launchers met at instead.
TEST_F(ProgramEntryTest, ASecondLauncherEndsAtOnceAndLeavesTheFirstOnesValue) {
    struct Case {
        const char* name;
        bool oldNameMadeFirst;
    };
    const Case cases[] = {
        {"no other program", false},
        {"a program made the old mutex first", true},
    };
    const UniqueBoundary boundary(CreateBoundaryDescriptorW(L"probe", 0));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        UniqueHandle squatter;
        if (test.oldNameMadeFirst) {
            squatter.Reset(CreateMutexA(nullptr, TRUE, "Global\\Ostrelle.Vantorel.Launcher"));
            ASSERT_TRUE(squatter);
        }
        ChildProcess first(launcher_, "first-ticket", folder_.Path().string());
        const HWND window = first.WaitForWindow(kPatience);
        ASSERT_NE(window, nullptr);

        ChildProcess second(launcher_, "second-ticket", folder_.Path().string());
        ASSERT_TRUE(second.Started());
        EXPECT_EQ(second.WaitForExit(kPatience), 1);

        EXPECT_EQ(ReadLaunchParameters().bytes, std::string("first-ticket") + '\0');
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(CloseWithEscape(first), 1);
        const std::string log = Log();
        EXPECT_EQ(log.find("Instance >> No private namespace (0x") != std::string::npos, !boundary)
            << log;

        // With the first one gone, a launcher may start again.
        ChildProcess third(launcher_, "third-ticket", folder_.Path().string());
        const HWND thirdWindow = third.WaitForWindow(kPatience);
        ASSERT_NE(thirdWindow, nullptr);
        EXPECT_EQ(CloseWithEscape(third), 1);
    }
}

TEST_F(ProgramEntryTest, RunsNormallyWhenAnotherProgramHoldsItsLog) {
    const std::string log = (folder_ / "launcher.log").string();
    HANDLE held = CreateFileA(log.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    ChildProcess launcher(launcher_, "ticket", folder_.Path().string());
    const HWND window = launcher.WaitForWindow(kPatience);
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
        EXPECT_EQ(CloseWithEscape(launcher), 1);
    }
    CloseHandle(held);
}

// A run that is cut (killed, crashed, a power cut) cannot remove its temporary folder, which may
// hold a whole game package. The next start removes it, with a line in the log, and a run that
// closes normally still removes its own.
TEST_F(ProgramEntryTest, TheFolderOfAKilledRunIsRemovedAtTheNextStart) {
    namespace fs = std::filesystem;
    ScratchFolder temporary;
    const TemporaryPath temporaryPath(temporary.Path());
    std::set<std::string> cut;
    {
        ChildProcess killed(launcher_, "ticket", folder_.Path().string());
        ASSERT_NE(killed.WaitForWindow(kPatience), nullptr);
        cut = RunFolderNames(temporary.Path());
    }  // the child's end kills it
    ASSERT_EQ(cut.size(), 1u);
    const fs::path earlier = temporary / *cut.begin();
    WriteFileBytes(earlier / "cab_temp.cab", "half a package");
    fs::create_directories(earlier / "game" / "game_file");
    WriteFileBytes(earlier / "game" / "game_file" / "click.wav", "unpacked");

    ChildProcess next(launcher_, "ticket", folder_.Path().string());
    const HWND window = next.WaitForWindow(kPatience);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_EQ(RunFolderNames(temporary.Path()).size(), 1u) << "the new run's own folder";
    EXPECT_EQ(CloseWithEscape(next), 1);

    EXPECT_TRUE(fs::is_empty(temporary.Path()));
    EXPECT_NE(Log().find("Delete Earlier Temp Dir " + earlier.string() + "\r\n"),
              std::string::npos)
        << Log();
}

// A start never takes the folder of a run that still runs: the running launcher's hold on its
// folder is what keeps it, recorded as it is.
TEST_F(ProgramEntryTest, TheFolderOfARunningLauncherIsKept) {
    namespace fs = std::filesystem;
    ScratchFolder temporary;
    const TemporaryPath temporaryPath(temporary.Path());
    ChildProcess running(launcher_, "ticket", folder_.Path().string());
    const HWND window = running.WaitForWindow(kPatience);
    ASSERT_NE(window, nullptr);
    const std::set<std::string> folders = RunFolderNames(temporary.Path());
    ASSERT_EQ(folders.size(), 1u);

    const fs::path folder = temporary / *folders.begin();
    EXPECT_TRUE(test_registry::Read(names::kRunFoldersKey, folder.string().c_str()).present);
    RemoveEarlierTempFolders();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(test_registry::Read(names::kRunFoldersKey, folder.string().c_str()).present);
    EXPECT_EQ(CloseWithEscape(running), 1);
    EXPECT_TRUE(fs::is_empty(temporary.Path()));
}

}  // namespace
