// The bounded join: a path is handed out whole or not at all.
#include "src/core/base/path_join.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct JoinCase {
    const char* name;
    size_t size;
    const char* folder;
    const char* file;
    bool joined;
    const char* expected;  // what the buffer holds afterwards
};

TEST(JoinPathTest, HandsOutWholePathsOnly) {
    const JoinCase cases[] = {
        {"room to spare", 32, "C:\\game", "gvi.dat", true, "C:\\game\\gvi.dat"},
        {"exactly fits with its zero", 16, "C:\\game", "gvi.dat", true, "C:\\game\\gvi.dat"},
        // Cut, this would be "C:\game\gvi.da": another file.
        {"one byte short", 15, "C:\\game", "gvi.dat", false, ""},
        {"far too long", 8, "C:\\game", "gvi.dat", false, ""},
        {"a one-byte buffer", 1, "C:\\game", "gvi.dat", false, ""},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer(c.size + 4, '#');
        EXPECT_EQ(JoinPath(buffer.data(), c.size, "%s\\%s", c.folder, c.file), c.joined);
        EXPECT_STREQ(buffer.c_str(), c.expected);
        EXPECT_EQ(buffer.substr(c.size), "####");  // nothing written past the buffer
    }
}

TEST(JoinPathTest, AnEmptyPathOrNoBufferIsNoPath) {
    char buffer[8] = "x";
    EXPECT_FALSE(JoinPath(buffer, sizeof buffer, "%s", ""));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(JoinPath(nullptr, 0, "%s", "a"));
    EXPECT_FALSE(JoinPath(buffer, 0, "%s", "a"));
}

}  // namespace
