// The texts newer than the catalogues players may still have: the catalogue's own when it has
// them (translated or not), else their built-in copies, which say what the shipped one says.
// Built into both catalogue programs, so it runs in the Western and in the Japanese code page.
#include "src/messages/built_in_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "src/messages/catalogue_texts.h"
#include "src/messages/message_catalog.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kNewerTexts[] = {
    catalogue::kNoSpeedLimit,    catalogue::kSpeedLimitStep,   catalogue::kPauseDownloads,
    catalogue::kResumeDownloads, catalogue::kDownloadsPaused, catalogue::kSpeedLimitInForce,
};

// MSG_1 to MSG_`count` read "m<number>", then `newer` follow.
std::wstring Catalogue(int count, const std::wstring& newer = L"") {
    std::wstring text = L"[MESSAGE]\r\n";
    for (int i = 1; i <= count; ++i)
        text += L"MSG_" + std::to_wstring(i) + L" = m" + std::to_wstring(i) + L"\r\n";
    return text + newer;
}

// A copy that drifted from the shipped wording would show a player with an older catalogue
// other words than everybody else.
TEST(BuiltInText, SaysWhatTheShippedCatalogueSays) {
    MessageCatalog shipped;
    shipped.Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
    for (const uint32_t index : kNewerTexts) {
        ASSERT_NE(BuiltInText(index), nullptr) << "MSG_" << index + 1;
        EXPECT_EQ(std::wstring(BuiltInText(index)), shipped.WideText(index)) << "MSG_" << index + 1;
    }
    // The texts every catalogue has need no copy.
    EXPECT_EQ(BuiltInText(catalogue::kHoursMinutesLeft), nullptr);
    EXPECT_EQ(BuiltInText(catalogue::kSpeedLimitInForce + 1), nullptr);
}

TEST(TextOrBuiltIn, TakesTheCataloguesTextWhereverItHasOne) {
    SCOPED_TRACE(testing::Message() << "code page " << GetACP());
    const struct {
        const char* name;
        std::wstring catalogue;  // empty: no file at all
        uint32_t index;
        std::wstring expected;
    } cases[] = {
        {"older, ending at MSG_66", Catalogue(66), catalogue::kNoSpeedLimit, L"速度制限なし"},
        {"older, ending at MSG_66", Catalogue(66), catalogue::kSpeedLimitInForce, L"上限 {n} MB/秒"},
        {"older, its own text", Catalogue(66), catalogue::kHoursMinutesLeft, L"m66"},
        {"ending in the newer texts", Catalogue(66, L"MSG_67 = \"No limit\"\r\n"),
         catalogue::kNoSpeedLimit, L"No limit"},
        {"ending in the newer texts", Catalogue(66, L"MSG_67 = \"No limit\"\r\n"),
         catalogue::kSpeedLimitStep, L"{n} MB/秒まで"},
        {"with a text after the newer ones", Catalogue(73), catalogue::kDownloadsPaused, L"m71"},
        {"with a text after the newer ones", Catalogue(73), catalogue::kSpeedLimitInForce + 1,
         L"m73"},
        {"older, past every text", Catalogue(66), catalogue::kSpeedLimitInForce + 1, L""},
        {"no catalogue", L"", catalogue::kResumeDownloads, L"ダウンロードを再開"},
        {"no catalogue", L"", catalogue::kPleaseWait, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", MSG_" << c.index + 1);
        ScratchFolder folder;
        if (!c.catalogue.empty()) WriteUtf16File(folder / "lcmsg.gli", c.catalogue);
        MessageCatalog::Instance().Load(HostPath((folder / "lcmsg.gli").string()).c_str());
        EXPECT_EQ(std::wstring(TextOrBuiltIn(c.index)), c.expected);
    }
}

}  // namespace
