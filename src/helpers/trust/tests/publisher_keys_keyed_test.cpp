// A program built with the test key list (vex_add_test KEYED) finds that key in its own module.
#include "src/helpers/trust/publisher_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/helpers/trust/signature_check.h"
#include "src/helpers/trust/tests/crypto_fixture.h"

namespace {

TEST(BuiltInKeys, AKeyedProgramCarriesTheBuildsKey) {
    EXPECT_TRUE(LauncherIsKeyed());
    ASSERT_EQ(BuiltInPublisherKeys().size(), 1u);
    const PublisherKey& carried = BuiltInPublisherKeys()[0];
    EXPECT_EQ(Hex(carried.xy, sizeof carried.xy),
              FirstLine(BuildPath("test-keys/publisher_keys.txt")));
    // Read once: the second call hands out the same list.
    EXPECT_EQ(&BuiltInPublisherKeys(), &BuiltInPublisherKeys());

    // The carried key checks what the build's private key signed.
    const std::string message = ReadFileBytes(CryptoCase("message.txt"));
    const std::string signature = ReadFileBytes(CryptoCase("publisher.sig"));
    ASSERT_EQ(signature.size(), 64u);
    EXPECT_TRUE(VerifyP256Signature(carried, reinterpret_cast<const uint8_t*>(message.data()),
                                    message.size(),
                                    reinterpret_cast<const uint8_t*>(signature.data())));
}

}  // namespace
