/*
 * Checks the on-disk encoding helpers directly. Type codes convert between text and a 32-bit code,
 * with the code stored little-endian. A header survives an encode and decode round trip, with its
 * padding length masked and its signature checked. A listing parser reports success only when the
 * bytes end on an entry boundary, and hands out each complete entry before a cut.
 */
#include "src/core/rez/rez_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/rez/rez_archive.h"
#include "src/core/rez/tests/rez_test_helpers.h"

namespace {

using rez_test::Word;

TEST(RezTypeCode, TextAndCodeConvertBothWaysWithTheFirstCharacterMostSignificant) {
    struct Case {
        const char* text;
        uint32_t code;
        const char* diskBytes;  // the code as little-endian bytes in the file
    };
    // ABCD is 0x41424344, with A in the top byte. Written little-endian, the bytes come out
    // reversed as DCBA, and shorter texts leave the high bytes zero.
    const Case cases[] = {
        {"DTX", 0x00445458, "XTD\0"},
        {"X", 0x58, "X\0\0\0"},
        {"ABCD", 0x41424344, "DCBA"},
        {"", 0, "\0\0\0\0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RezArchive::TypeCodeFromText(c.text), c.code);
        EXPECT_EQ(Word(c.code), std::string(c.diskBytes, 4));
        char text[5] = "????";
        RezArchive::TypeCodeToText(c.code, text);
        EXPECT_STREQ(text, c.text);
    }
    // A null text gives code 0, the same as the empty text.
    EXPECT_EQ(RezArchive::TypeCodeFromText(nullptr), 0u);
}

TEST(RezHeader, PaddingLengthIsStoredMaskedAndSignatureIsChecked) {
    rez_format::Header header;
    header.endOfData = 0x01020304;
    header.rootPosition = 77;
    header.rootSize = 12;
    header.sorted = 1;
    header.paddingLength = 200;
    uint8_t bytes[rez_format::kHeaderSize];
    // The lambda supplies whatever bytes the encoder asks it for. A constant keeps the encoded
    // header identical on every run.
    rez_format::EncodeHeader(header, bytes, [] { return uint8_t{0x55}; });
    // Byte 59 holds the padding length XORed with the mask, so 200 is not stored as is, while byte
    // 58 holds the sorted flag unmasked.
    EXPECT_EQ(bytes[59], 200 ^ rez_format::kPaddingLengthMask);
    EXPECT_EQ(bytes[58], 1);

    rez_format::Header decoded;
    ASSERT_TRUE(rez_format::DecodeHeader(bytes, decoded));
    EXPECT_EQ(decoded.endOfData, 0x01020304u);
    EXPECT_EQ(decoded.rootPosition, 77u);
    EXPECT_EQ(decoded.rootSize, 12u);
    EXPECT_EQ(decoded.paddingLength, 200);

    // Flipping any one of these bytes must make decoding refuse the header.
    for (int signatureByte : {0, 19, 20, 21}) {
        uint8_t damaged[rez_format::kHeaderSize];
        std::copy(bytes, bytes + rez_format::kHeaderSize, damaged);
        damaged[signatureByte] ^= 0xFF;
        EXPECT_FALSE(rez_format::DecodeHeader(damaged, decoded)) << signatureByte;
    }
}

// Every cut through a listing, at any byte, must be noticed and must not hand out the entry that
// was cut.
TEST(RezListing, AListingCutAnywhereGivesOnlyTheCompleteEntries) {
    const std::string first = rez_test::SubdirectoryEntry(100, 20, "SUB");
    // The 2 is followed by two extra words, 7 and 8. The damaged-archive test sets this same
    // argument to 0xFFFFFFFF to make key words run past the listing.
    const std::string second = rez_test::ResourceEntry(60, 5, 0x545854, "NAME", 2) + Word(7) + Word(8);
    const std::string listing = first + second;
    for (size_t cut = 1; cut < listing.size(); ++cut) {
        std::vector<std::string> names;
        const bool complete = rez_format::ParseListing(
            reinterpret_cast<const uint8_t*>(listing.data()), cut,
            [&](const rez_format::ListingEntry& entry) { names.emplace_back(entry.name); });
        // Only a cut exactly at the end of the first entry is a clean boundary. A cut anywhere
        // else, even inside the second entry, must report incomplete.
        if (cut == first.size()) {
            EXPECT_TRUE(complete);
        } else {
            EXPECT_FALSE(complete) << cut;
        }
        // Entries finished before the cut are still passed to the callback, so any cut past the
        // first entry yields exactly one name.
        EXPECT_EQ(names.size(), cut < first.size() ? 0u : 1u) << cut;
    }
    std::vector<rez_format::ListingEntry> entries;
    ASSERT_TRUE(rez_format::ParseListing(reinterpret_cast<const uint8_t*>(listing.data()),
                                         listing.size(),
                                         [&](const auto& entry) { entries.push_back(entry); }));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].isSubdirectory);
    EXPECT_EQ(entries[1].name, "NAME");
    EXPECT_EQ(entries[1].type, 0x545854u);
}

}  // namespace
