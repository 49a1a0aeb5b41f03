// The message catalogue read through the system's profile functions, from small catalogues and
// from the one that ships. This program runs with a Western code page, where the Japanese texts
// cannot be represented: the launcher must still get all of them, with their ASCII intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "src/core/log/error_codes.h"
#include "src/core/progress/transfer_text.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/message_catalog.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

struct CatalogueCase {
    const char* name;
    const char* content;  // nullptr: no file at all
    std::vector<std::string> texts;
    const char* fontName;
    int fontSize;
};

std::string Long(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST(MessageCatalog, LoadsSmallCataloguesAsWritten) {
    const std::string longText = Long(300);
    const std::string longContent = "[MESSAGE]\r\nMSG_1 = \"" + longText + "\"\r\n";
    const CatalogueCase cases[] = {
        {"gap after MSG_2", "[MESSAGE]\r\nMSG_1 = one\r\nMSG_2 = two\r\nMSG_4 = four\r\n",
         {"one", "two"}, "Arial", 12},
        {"ERROR ends the list", "[MESSAGE]\r\nMSG_1 = a\r\nMSG_2 = ERROR\r\nMSG_3 = c\r\n",
         {"a"}, "Arial", 12},
        {"error in lower case is a message",
         "[MESSAGE]\r\nMSG_1 = error\r\nMSG_2 = \"ERROR \"\r\n", {"error", "ERROR "}, "Arial", 12},
        {"quotes go, spaces inside stay",
         "[FONT]\r\nNAME = \"MS Gothic\"\r\nSIZE = 15\r\n[MESSAGE]\r\nMSG_1 = \"  x  \"\r\n",
         {"  x  "}, "MS Gothic", 15},
        {"font name cut to 63 bytes",
         "[FONT]\r\nNAME = abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnop\r\n",
         {}, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk", 12},
        {"300 bytes cut to 255", longContent.c_str(), {longText.substr(0, 255)}, "Arial", 12},
        {"no file", nullptr, {}, "Arial", 12},
    };
    for (const CatalogueCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const auto path = folder / "lcmsg.gli";
        if (c.content != nullptr) WriteFileBytes(path, c.content);

        MessageCatalog catalog;
        EXPECT_EQ(catalog.Load(HostPath(path.string()).c_str()), 1);
        ASSERT_EQ(catalog.Count(), c.texts.size());
        for (uint32_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(catalog.Text(i), c.texts[i]);
        EXPECT_STREQ(catalog.FontName(), c.fontName);
        EXPECT_EQ(catalog.FontSize(), c.fontSize);
        // Past the end every lookup is the empty text.
        EXPECT_STREQ(catalog.Text(catalog.Count()), "");
        EXPECT_STREQ(catalog.Text(0xFFFFFFFFu), "");
    }
}

TEST(MessageCatalog, InstanceIsOneCatalogueCreatedEmpty) {
    MessageCatalog& first = MessageCatalog::Instance();
    EXPECT_EQ(&first, &MessageCatalog::Instance());
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_STREQ(first.Text(0), "");
    EXPECT_STREQ(first.FontName(), "Arial");
    EXPECT_EQ(first.FontSize(), 12);
}

class ShippedCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = SourcePath("src/programs/vexlaunch/lcmsg.gli");
        catalog_.Load(path.c_str());
    }
    MessageCatalog catalog_;
};

TEST_F(ShippedCatalogue, HasSeventyTwoMessagesAndTheGothicFont) {
    EXPECT_EQ(catalog_.Count(), 72u);
    EXPECT_STREQ(catalog_.FontName(), "MS Gothic");
    EXPECT_EQ(catalog_.FontSize(), 12);
    for (uint32_t i = 0; i < 72; ++i) EXPECT_STRNE(catalog_.Text(i), "") << "MSG_" << i + 1;
}

// The speed and time-left texts carry the placeholders the code fills in: a slip in one ("{n]",
// "{m}" for "{n}") would show the player the raw text.
TEST_F(ShippedCatalogue, TransferTextsTakeTheirNumbers) {
    const TransferFormats formats = {catalog_.WideText(catalogue::kKilobytesPerSecond),
                                     catalog_.WideText(catalogue::kMegabytesPerSecond),
                                     catalog_.WideText(catalogue::kSecondsLeft),
                                     catalog_.WideText(catalogue::kMinutesLeft),
                                     catalog_.WideText(catalogue::kHoursMinutesLeft)};
    const struct {
        double bytesPerSecond;
        double secondsLeft;
        const wchar_t* expected;
    } cases[] = {
        {850 * 1024.0, 20, L"map01.rez  850 KB/秒  残り約20秒"},
        {1.2 * 1024 * 1024, 300, L"map01.rez  1.2 MB/秒  残り約5分"},
        {12 * 1024 * 1024, 3900, L"map01.rez  12 MB/秒  残り約1時間5分"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadStatusText(L"map01.rez", c.bytesPerSecond, c.secondsLeft, formats),
                  c.expected);
    }
}

// The failure messages end in their error codes in ASCII, which survive any code page: each
// coded failure shows the code it is documented with.
TEST_F(ShippedCatalogue, EveryFailureMessageEndsInItsErrorCode) {
    const struct {
        uint32_t category;
        uint32_t value;
    } failures[] = {
        {8, 1},          {8, 0x10002}, {8, 0x20002}, {8, 0x30002}, {8, 0x10003}, {8, 0x20003},
        {8, 0x30003},    {8, 0x10004}, {8, 0x20004}, {8, 0x30004}, {8, 0x40004}, {8, 0x50004},
        {8, 0x60004},    {32, 1},      {32, 2},      {32, 3},      {32, 4},      {32, 5},
        {32, 6},
    };
    int expectedCode = 1;
    for (const auto& failure : failures) {
        const int index = ErrorMessageIndex(failure.category, failure.value);
        ASSERT_NE(index, kNoErrorMessage);
        const std::string text = catalog_.Text(static_cast<uint32_t>(index));
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "ERROR CODE: 0x%04X", expectedCode++);
        ASSERT_GE(text.size(), std::strlen(suffix));
        EXPECT_EQ(text.substr(text.size() - std::strlen(suffix)), suffix) << "MSG_" << index + 1;
    }
}

}  // namespace
