// ECDSA P-256 signatures made by openssl (as the publisher makes them) checked with the
// platform's cryptography: only the right key over the very bytes signed passes.
#include "src/helpers/trust/signature_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/helpers/trust/tests/crypto_fixture.h"

namespace {

struct SignedCase {
    const char* what;
    const char* key;        // "publisher" or "other": whose public key checks
    const char* signature;  // "publisher.sig", "other.sig", or "zeros"
    int messageByte;        // a byte of the message turned, or -1
    int signatureByte;      // a byte of the signature turned, or -1 (r: 0..31, s: 32..63)
    bool keyOffCurve;       // the key's X changed, so that it is no point of the curve
    bool valid;
};

TEST(SignatureCheck, OnlyTheSignersKeyOverTheSignedBytesPasses) {
    const std::string message = ReadFileBytes(CryptoCase("message.txt"));
    ASSERT_FALSE(message.empty());
    const SignedCase cases[] = {
        {"good", "publisher", "publisher.sig", -1, -1, false, true},
        {"the other key's own signature", "other", "other.sig", -1, -1, false, true},
        {"first byte of the message changed", "publisher", "publisher.sig", 0, -1, false, false},
        {"last byte of the message changed", "publisher", "publisher.sig",
         static_cast<int>(message.size()) - 1, -1, false, false},
        {"a byte of r changed", "publisher", "publisher.sig", -1, 7, false, false},
        {"a byte of s changed", "publisher", "publisher.sig", -1, 40, false, false},
        {"signed by the other key", "publisher", "other.sig", -1, -1, false, false},
        {"all-zero signature", "publisher", "zeros", -1, -1, false, false},
        {"key that is no point of the curve", "publisher", "publisher.sig", -1, -1, true, false},
    };
    for (const SignedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = message;
        if (c.messageByte >= 0) bytes[c.messageByte] ^= 0x01;
        uint8_t signature[64] = {};
        if (std::strcmp(c.signature, "zeros") != 0) {
            const std::string made = ReadFileBytes(CryptoCase(c.signature));
            ASSERT_EQ(made.size(), sizeof signature);
            std::memcpy(signature, made.data(), sizeof signature);
        }
        if (c.signatureByte >= 0) signature[c.signatureByte] ^= 0x80;
        PublisherKey key = TestKey(c.key);
        if (c.keyOffCurve) key.xy[31] ^= 0x01;

        EXPECT_EQ(VerifyP256Signature(key, reinterpret_cast<const uint8_t*>(bytes.data()),
                                      bytes.size(), signature),
                  c.valid);
    }
}

}  // namespace
