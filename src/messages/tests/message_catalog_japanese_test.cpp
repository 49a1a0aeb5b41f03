// The shipped catalogue on a Japanese system (ANSI code page 932): the profile functions hand the
// UTF-16 texts over as Shift-JIS, trailing spaces and embedded ASCII included.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "src/messages/message_catalog.h"
#include "tests/support/child_process.h"
#include "tests/support/test_paths.h"

namespace {

struct ShiftJisCase {
    uint32_t index;
    const char* bytes;
};

const ShiftJisCase kCases[] = {
    {1, "\x82\xF0\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB5\x82\xDC\x82\xB7\x81" "B"},  // MSG_2
    {19, "\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H     "},  // MSG_20
    {22, "\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B"},  // MSG_23
    {42, "\x83T\x81[\x83o\x81[\x90\xDA\x91\xB1\x92\x86\x82\xC9\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "BInternetOpen() methode\x82\xAA\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "BERROR CODE: 0x0003"},  // MSG_43
    {58, "\x8Am\x94" "F"},  // MSG_59
    {59, "\x8E\xE6\x8F\xC1\x82\xB5"},  // MSG_60
    {60, "\x83_\x83" "E\x83\x93\x83\x8D\x81[\x83h\x82\xB5\x82\xBD\x83" "f\x81[\x83^\x82\xAA\x94z\x95z\x8C\xB3\x82\xCC\x8F\x90\x96\xBC\x82\xC6\x88\xEA\x92v\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "BERROR CODE: 0x0013"},  // MSG_61
    {61, "{n} KB/\x95" "b"},  // MSG_62
    {65, "\x8E" "c\x82\xE8\x96\xF1{h}\x8E\x9E\x8A\xD4{m}\x95\xAA"},  // MSG_66
};

TEST(ShippedCatalogueInJapanese, ArrivesAsShiftJis) {
    ASSERT_EQ(GetACP(), 932u) << "this program must run with the Japanese code page";
    const std::string path = SourcePath("src/programs/vexlaunch/lcmsg.gli");
    MessageCatalog catalog;
    catalog.Load(path.c_str());
    ASSERT_EQ(catalog.Count(), 72u);
    EXPECT_STREQ(catalog.FontName(), "MS Gothic");
    for (const ShiftJisCase& c : kCases) EXPECT_EQ(std::string(catalog.Text(c.index)), c.bytes)
        << "MSG_" << c.index + 1;
}

}  // namespace
