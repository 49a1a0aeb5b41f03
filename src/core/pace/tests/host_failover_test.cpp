// Which host a file comes from as files fail on one host or the other, by a synthetic clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "src/core/pace/host_failover.h"

namespace {

using Host = HostFailover::Host;

TEST(HostFailover, AFailedFirstHostSendsTheNextFilesToTheSecondUntilItsTimeIsUp) {
    HostFailover hosts("cdn1.example", "vt", "cdn2.example", "vt2", 60000);
    ASSERT_TRUE(hosts.HasSecond());
    EXPECT_EQ(hosts.HostFor(0), HostFailover::kFirst);
    EXPECT_EQ(hosts.Failed(HostFailover::kFirst, 1000), HostFailover::kSecond);
    EXPECT_EQ(hosts.HostFor(2000), HostFailover::kSecond);
    EXPECT_EQ(hosts.HostFor(60999), HostFailover::kSecond);
    // The set time after the switch: the first host again.
    EXPECT_EQ(hosts.HostFor(61000), HostFailover::kFirst);
    EXPECT_EQ(hosts.Path(HostFailover::kSecond), "vt2");
}

TEST(HostFailover, AFileThatFailsOnTheSecondGoesBackToTheFirstWithoutMovingTheOthers) {
    HostFailover hosts("cdn1.example", "vt", "cdn2.example", "vt", 60000);
    EXPECT_EQ(hosts.Failed(HostFailover::kFirst, 0), HostFailover::kSecond);
    EXPECT_EQ(hosts.Failed(HostFailover::kSecond, 10), HostFailover::kFirst);
    EXPECT_EQ(hosts.HostFor(20), HostFailover::kSecond);
    // A second failure of the first host does not put its return off.
    hosts.Failed(HostFailover::kFirst, 30000);
    EXPECT_EQ(hosts.HostFor(60000), HostFailover::kFirst);
}

struct NoSecondCase {
    const char* what;
    const char* host;
    const char* path;
};

const NoSecondCase kNoSecondCases[] = {
    {"none set", "", ""},
    {"missing from launcher.gli", "ERROR", "ERROR"},
    {"the first host again", "cdn1.example", "vt"},
    {"no path", "cdn2.example", nullptr},
};

TEST(HostFailover, WithoutASecondHostEveryFileComesFromTheFirst) {
    for (const NoSecondCase& c : kNoSecondCases) {
        SCOPED_TRACE(c.what);
        HostFailover hosts("cdn1.example", "vt", c.host, c.path, 60000);
        EXPECT_FALSE(hosts.HasSecond());
        EXPECT_EQ(hosts.Failed(HostFailover::kFirst, 0), HostFailover::kFirst);
        EXPECT_EQ(hosts.HostFor(1), HostFailover::kFirst);
    }
}

}  // namespace
