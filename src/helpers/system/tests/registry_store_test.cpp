// Registry values in the prefix's real registry, below a key of the tests' own.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "src/helpers/system/registry_store.h"
#include "tests/support/test_registry.h"

namespace {

// Every call below opens this key under HKEY_LOCAL_MACHINE; SetUp and TearDown delete it, so each
// test starts with no key and leaves none behind.
constexpr char kTestKey[] = "Software\\Ostrelle\\VexRegistryStoreTest";

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { test_registry::DeleteKey(kTestKey); }
    void TearDown() override { test_registry::DeleteKey(kTestKey); }

    // The test key in one registry view.
    using Stored = test_registry::Value;
    // Reads go through test_registry rather than the code under test, so each write is checked on
    // its own terms; the view picks the 32-bit or 64-bit registry view.
    static Stored Query(REGSAM view, const char* name) {
        return test_registry::Read(kTestKey, name, view);
    }
};

TEST_F(RegistryStoreTest, ReadingAMissingKeyCreatesItEmpty) {
    char buffer[260] = "untouched";
    // A missing value reads as 0, yet the key is created; the next steps count its values to show
    // that the read added none.
    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, kTestKey, "ForceSetting", buffer, sizeof buffer),
              0);
    const test_registry::OpenedKey key(kTestKey);
    ASSERT_NE(key, nullptr) << "the read creates the key";
    // The count starts at 99 so that a query which fills nothing cannot pass as zero.
    DWORD values = 99;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    EXPECT_EQ(values, 0u);
}

TEST_F(RegistryStoreTest, TextsAreStoredWithTheirTerminatorAndReadBackWhole) {
    EXPECT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kTestKey, "Empty", ""), 1);
    const Stored empty = Query(KEY_WOW64_32KEY, "Empty");
    ASSERT_TRUE(empty.present);
    EXPECT_EQ(empty.type, static_cast<DWORD>(REG_SZ));
    // An empty text is stored as one byte, its terminator alone.
    EXPECT_EQ(empty.size, 1u);

    EXPECT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kTestKey, "ForceSetting", "12345"), 1);
    char buffer[260];
    // The 'x' fill shows that the terminator at index 5 comes from the read and is not left over.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, kTestKey, "ForceSetting", buffer, sizeof buffer),
              1);
    EXPECT_EQ(std::string(buffer, 6), std::string("12345\0", 6));

    // "12345" with its terminator needs 6 bytes, so a 4-byte buffer makes the read fail instead of
    // cutting the text short.
    char small[4];
    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, kTestKey, "ForceSetting", small, sizeof small),
              0)
        << "a value larger than the buffer is a failed read";
}

// Only a REG_SZ that fits the buffer is a text; whatever else a value holds is told apart.
TEST_F(RegistryStoreTest, TextsAreToldApartFromOtherTypesAndFromTooLongOnes) {
    struct Case {
        const char* what;
        DWORD type;  // REG_NONE: no value stored
        std::string stored;
        RegistryText result;
        const char* read;  // the buffer's text when read
    };
    // The buffer holds 8 bytes, so seven characters and a terminator fit but eight do not; a
    // stored text without a terminator still reads as a terminated string, because the buffer
    // starts filled with 'x'.
    const Case cases[] = {
        {"a text", REG_SZ, std::string("12", 3), RegistryText::Read, "12"},
        {"a text without its terminator", REG_SZ, "12", RegistryText::Read, "12"},
        {"an empty text", REG_SZ, std::string(1, '\0'), RegistryText::Read, ""},
        {"seven characters fill the buffer of eight", REG_SZ, std::string("1234567", 8),
         RegistryText::Read, "1234567"},
        {"eight characters do not fit", REG_SZ, std::string("12345678", 9), RegistryText::TooLong,
         nullptr},
        {"forty digits", REG_SZ, std::string(40, '9') + '\0', RegistryText::TooLong, nullptr},
        {"a DWORD", REG_DWORD, std::string("\x0c\0\0\0", 4), RegistryText::NotText, nullptr},
        {"an expandable text", REG_EXPAND_SZ, std::string("12", 3), RegistryText::NotText, nullptr},
        {"a long binary value", REG_BINARY, std::string(64, '1'), RegistryText::NotText, nullptr},
        {"no value", REG_NONE, "", RegistryText::Missing, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_registry::DeleteKey(kTestKey);
        if (c.type != REG_NONE) test_registry::SetRaw(kTestKey, "Sequence", c.type, c.stored);
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, kTestKey, "Sequence", buffer, sizeof buffer),
                  c.result);
        // Where a read fails, the buffer's contents are left unchecked.
        if (c.read != nullptr) {
            EXPECT_STREQ(buffer, c.read);
        }
    }
}

// Only a REG_DWORD of four bytes is a number: any program of the player's may store another kind
// of value under the same name.
TEST_F(RegistryStoreTest, NumbersAreToldApartFromEveryOtherValue) {
    struct Case {
        const char* what;
        DWORD type;  // REG_NONE: no value stored
        std::string stored;
        RegistryNumber result;
        DWORD read;
    };
    // The bytes are little-endian: 00 04 00 00 is 0x400, which is 1024.
    const Case cases[] = {
        {"a number", REG_DWORD, std::string("\x00\x04\0\0", 4), RegistryNumber::Read, 1024},
        {"zero", REG_DWORD, std::string(4, '\0'), RegistryNumber::Read, 0},
        {"the largest", REG_DWORD, std::string(4, '\xff'), RegistryNumber::Read, 0xFFFFFFFFu},
        {"a number as text", REG_SZ, std::string("1024", 5), RegistryNumber::NotNumber, 0},
        {"four bytes of binary", REG_BINARY, std::string("\x00\x04\0\0", 4),
         RegistryNumber::NotNumber, 0},
        {"a short DWORD", REG_DWORD, std::string("\x00\x04", 2), RegistryNumber::NotNumber, 0},
        {"a long DWORD", REG_DWORD, std::string(8, '\0'), RegistryNumber::NotNumber, 0},
        {"a QWORD", REG_QWORD, std::string(8, '\0'), RegistryNumber::NotNumber, 0},
        {"no value", REG_NONE, "", RegistryNumber::Missing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_registry::DeleteKey(kTestKey);
        if (c.type != REG_NONE) test_registry::SetRaw(kTestKey, "SpeedLimit", c.type, c.stored);
        // The number starts at 77, so every result other than Read must leave it unchanged.
        DWORD number = 77;
        EXPECT_EQ(ReadRegistryNumber(HKEY_LOCAL_MACHINE, kTestKey, "SpeedLimit", &number),
                  c.result);
        EXPECT_EQ(number, c.result == RegistryNumber::Read ? c.read : 77u);
    }

    // 5120 is 0x1400, stored little-endian as 00 14 00 00.
    ASSERT_EQ(WriteRegistryNumber(HKEY_LOCAL_MACHINE, kTestKey, "SpeedLimit", 5120), 1);
    const Stored written = Query(KEY_WOW64_32KEY, "SpeedLimit");
    EXPECT_EQ(written.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(written.bytes, std::string("\x00\x14\0\0", 4));
}

// The 32-bit launcher and the 32-bit game meet in the 32-bit view; this 64-bit build must too.
TEST_F(RegistryStoreTest, ValuesLandInTheThirtyTwoBitView) {
    // No view is passed to the write, yet the value is found only through KEY_WOW64_32KEY.
    EXPECT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kTestKey, "ForceSetting", "7"), 1);
    EXPECT_TRUE(Query(KEY_WOW64_32KEY, "ForceSetting").present);
    EXPECT_FALSE(Query(KEY_WOW64_64KEY, "ForceSetting").present);
}

}  // namespace
