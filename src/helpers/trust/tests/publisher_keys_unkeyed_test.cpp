// Programs without a usable key list: built without one (unkeyed: releases are not checked), and
// built with a list that does not parse (keyed, but with no key: every release is refused).
#include "src/helpers/trust/publisher_keys.h"

#include <gtest/gtest.h>

namespace {

#ifdef VEX_MALFORMED_KEYS
TEST(BuiltInKeys, AKeyListThatDoesNotParseLeavesTheProgramKeyedWithNoKey) {
    EXPECT_TRUE(LauncherIsKeyed());
    EXPECT_TRUE(BuiltInPublisherKeys().empty());
}
#else
TEST(BuiltInKeys, AProgramBuiltWithoutKeysIsUnkeyed) {
    EXPECT_FALSE(LauncherIsKeyed());
    EXPECT_TRUE(BuiltInPublisherKeys().empty());
}
#endif

}  // namespace
