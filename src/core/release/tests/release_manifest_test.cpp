/*
 * Tests for the release manifest parser and its two companions, the sequence-number reader and the
 * publisher key list reader. Each manifest is built as text from a fixed header line, a body of
 * fields and file lines, and a final signature line, then passed to ReleaseManifest::Parse as
 * bytes. Accepted texts are checked field by field and through the two name lookups. Refused texts
 * must leave the object unloaded with a reason set, and a failed second Parse must drop what the
 * first one loaded. Key lists and sequence numbers are checked from tables, each case giving the
 * expected count or value.
 */
#include "src/core/release/release_manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sixty-four hex digits, the length a hash must have. Downloads may share this hash, since only
// their names have to be unique.
const std::string kHash(64, 'a');
// Its first and last bytes differ, so the test can tell the hex is read in order: sha256[0] is
// 0x00 and sha256[31] is 0xff.
const std::string kOtherHash = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// 128 hex digits, read as 64 bytes of 0x77, which Signature()[0] and [63] confirm. Cutting two
// digits gives the short signature case.
const std::string kSignature(128, '7');

// A whole manifest from its lines between the header and the signature.
std::string Manifest(const std::string& body, const std::string& signature = kSignature) {
    // The signature line comes last and ends in a line feed. The signed bytes are everything
    // before it, which the first test compares with the header plus the body.
    return "vexlaunch manifest 1\n" + body + "signature " + signature + "\n";
}

// The sizes cover zero, one past 32 bits (4294967296) and a seventeen-digit value. The names
// include a space and backslash folders. The same name appears as a download with .cab and as an
// installed file without it, which shows that the two lists are searched apart.
const std::string kGameBody =
    "kind game\nsequence 12\nversion 1050\nsigned 1797465600\n"
    "download " + kHash + " 0 gvi.dat\n"
    "download " + kOtherHash + " 4294967296 full.cab\n"
    "download " + kHash + " 10 data\\read me.txt.cab\n"
    "installed " + kHash + " 7 data\\read me.txt\n"
    "installed " + kOtherHash + " 18446744073709551 game\\maps\\a.txt\n";

// Parses into the caller's object when one is given; otherwise it uses a throwaway object, so only
// the result counts.
bool Parses(const std::string& text, ReleaseManifest* manifest = nullptr) {
    ReleaseManifest local;
    ReleaseManifest& target = manifest != nullptr ? *manifest : local;
    return target.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(ReleaseManifestTest, ReadsEveryFieldOfAGameRelease) {
    const std::string text = Manifest(kGameBody);
    ReleaseManifest manifest;
    ASSERT_TRUE(Parses(text, &manifest));
    EXPECT_EQ(manifest.Kind(), ManifestKind::Game);
    EXPECT_EQ(manifest.Sequence(), 12u);
    EXPECT_EQ(manifest.Version(), 1050);
    EXPECT_EQ(manifest.SignedAt(), 1797465600u);
    EXPECT_FALSE(manifest.HasExpiry());
    // The signature covers every byte up to its own line.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(manifest.SignedBytes()),
                          manifest.SignedSize()),
              "vexlaunch manifest 1\n" + kGameBody);
    EXPECT_EQ(manifest.Signature()[0], 0x77);
    EXPECT_EQ(manifest.Signature()[63], 0x77);

    const ManifestFile* full = manifest.FindDownload("FULL.CAB");  // names match without case
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->size, 4294967296u);  // sizes beyond 32 bits
    EXPECT_EQ(full->sha256[0], 0x00);
    EXPECT_EQ(full->sha256[31], 0xff);
    ASSERT_NE(manifest.FindDownload("data\\read me.txt.cab"), nullptr);  // spaces in names
    ASSERT_NE(manifest.FindInstalled("Game\\Maps\\A.txt"), nullptr);
    EXPECT_EQ(manifest.FindInstalled("game\\maps\\a.txt")->size, 18446744073709551u);
    EXPECT_EQ(manifest.FindInstalled("gvi.dat"), nullptr);  // downloads and installed files apart
    EXPECT_EQ(manifest.FindDownload("data\\read me.txt"), nullptr);
    EXPECT_EQ(manifest.Downloads().size(), 3u);
    EXPECT_EQ(manifest.Installed().size(), 2u);
}

TEST(ReleaseManifestTest, ReadsALauncherReleaseWithExpiryAndANegativeVersion) {
    ReleaseManifest manifest;
    // Version is signed here, and expires comes straight after signed. The refused cases show it
    // may not follow a file line. A launcher release needs no installed lines.
    ASSERT_TRUE(Parses(Manifest("kind launcher\nsequence 1\nversion -3\nsigned 0\nexpires 99\n"
                                "download " + kHash + " 5 launcher.gli\n"),
                       &manifest));
    EXPECT_EQ(manifest.Kind(), ManifestKind::Launcher);
    EXPECT_EQ(manifest.Version(), -3);
    EXPECT_TRUE(manifest.HasExpiry());
    EXPECT_EQ(manifest.ExpiresAt(), 99u);
    ASSERT_NE(manifest.FindDownload("launcher.gli"), nullptr);
}

// One text the parser must refuse, with a label that is printed when the check fails.
struct Refused {
    const char* what;
    std::string text;
};

// Anything but the exact format is refused as a whole: what the launcher does not understand
// it must not half-use.
TEST(ReleaseManifestTest, RefusesEverythingButTheExactFormat) {
    const std::string head = "kind game\nsequence 12\nversion 1050\nsigned 1797465600\n";
    const std::string file = "download " + kHash + " 1 gvi.dat\n";
    // Each case breaks one rule in an otherwise valid text. The cases cover framing (header,
    // signature, line ends, trailing text), field order, number spelling, hash and signature
    // length and case, and file names that climb, are rooted, carry a drive, name a device, end a
    // folder with a dot, or repeat without regard to case.
    const Refused cases[] = {
        {"empty", ""},
        {"no signature", "vexlaunch manifest 1\n" + head + file},
        {"other header", "vexlaunch manifest 2\n" + head + "signature " + kSignature + "\n"},
        {"CRLF line ends", Manifest("kind game\r\nsequence 12\nversion 1\nsigned 1\n")},
        {"last line without LF", Manifest(head).substr(0, Manifest(head).size() - 1)},
        {"text after the signature", Manifest(head) + file},
        {"two signatures", Manifest(head + "signature " + kSignature + "\n")},
        {"unknown kind", Manifest("kind patch\nsequence 12\nversion 1\nsigned 1\n")},
        {"fields out of order", Manifest("sequence 12\nkind game\nversion 1\nsigned 1\n")},
        {"sequence 0", Manifest("kind game\nsequence 0\nversion 1\nsigned 1\n")},
        {"leading zero", Manifest("kind game\nsequence 012\nversion 1\nsigned 1\n")},
        {"twenty digits", Manifest("kind game\nsequence 10000000000000000000\nversion 1\nsigned 1\n")},
        {"plus sign", Manifest("kind game\nsequence +1\nversion 1\nsigned 1\n")},
        {"minus zero", Manifest("kind game\nsequence 1\nversion -0\nsigned 1\n")},
        {"two spaces", Manifest("kind game\nsequence  1\nversion 1\nsigned 1\n")},
        {"expires after a file", Manifest(head + file + "expires 5\n")},
        {"short hash", Manifest(head + "download " + kHash.substr(1) + " 1 gvi.dat\n")},
        {"capital hex", Manifest(head + "download " + std::string(64, 'A') + " 1 gvi.dat\n")},
        {"short signature", Manifest(head, kSignature.substr(2))},
        {"no name", Manifest(head + "download " + kHash + " 1 \n")},
        {"climbing name", Manifest(head + "download " + kHash + " 1 ..\\x.cab\n")},
        {"rooted name", Manifest(head + "download " + kHash + " 1 \\x.cab\n")},
        {"drive", Manifest(head + "download " + kHash + " 1 c:\\x.cab\n")},
        {"slash", Manifest(head + "download " + kHash + " 1 a/b.cab\n")},
        {"control byte", Manifest(head + "download " + kHash + " 1 a\tb.cab\n")},
        {"device name", Manifest(head + "download " + kHash + " 1 game\\aux.wav.cab\n")},
        {"final dot", Manifest(head + "download " + kHash + " 1 data.\\x.cab\n")},
        {"zero byte", Manifest(head + "download " + kHash + " 1 a" + std::string(1, '\0') + "b\n")},
        {"name twice", Manifest(head + file + "download " + kHash + " 2 GVI.DAT\n")},
        {"unknown line", Manifest(head + "comment hello\n")},
        {"blank line", Manifest(head + "\n")},
        {"long line", Manifest(head + "download " + kHash + " 1 " + std::string(1000, 'n') + "\n")},
    };
    for (const Refused& c : cases) {
        ReleaseManifest manifest;
        const char* why = nullptr;
        // The third argument receives a reason, and every refusal must set one.
        EXPECT_FALSE(manifest.Parse(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(),
                                    &why))
            << c.what;
        EXPECT_FALSE(manifest.IsLoaded()) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        // Many cases append a gvi.dat line, so finding that name would show a partly kept file
        // list.
        EXPECT_EQ(manifest.FindDownload("gvi.dat"), nullptr) << c.what;
    }
}

// After a good Parse, a refused one must clear the files and the sequence number, leaving the
// object as empty as a fresh one.
TEST(ReleaseManifestTest, ARefusedTextLeavesNothingOfAnEarlierOne) {
    ReleaseManifest manifest;
    ASSERT_TRUE(Parses(Manifest(kGameBody), &manifest));
    const std::string bad = "vexlaunch manifest 1\n";
    EXPECT_FALSE(manifest.Parse(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()));
    EXPECT_EQ(manifest.FindDownload("gvi.dat"), nullptr);
    EXPECT_EQ(manifest.Sequence(), 0u);
}

struct KeyCase {
    const char* what;
    std::string text;
    // Zero means the list must be refused and the output vector left empty.
    size_t keys;  // 0: refused
};

// The one spelling of a sequence number: what the launcher records and carries is read back only
// in that spelling, so a damaged or foreign value is never mistaken for one.
TEST(ReleaseManifestTest, SequenceNumbersHaveOneSpelling) {
    struct Case {
        const char* text;
        bool read;
        uint64_t value;
    };
    // Plain decimal without a leading zero is read, from 0 up to the nineteen-digit
    // 9999999999999999999. The twenty-digit 10000000000000000000 is refused even though it fits in
    // 64 bits, and so are signs, spaces and trailing characters. Here 0 is readable, though a
    // manifest refuses sequence 0.
    const Case cases[] = {
        {"0", true, 0},
        {"12", true, 12},
        {"9999999999999999999", true, 9999999999999999999ull},
        {"", false, 0},
        {"012", false, 0},
        {"12a", false, 0},
        {" 12", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"10000000000000000000", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 77 marks an untouched output: a refused text must leave the value as it was.
        uint64_t value = 77;
        EXPECT_EQ(ParseSequenceNumber(c.text, &value), c.read);
        EXPECT_EQ(value, c.read ? c.value : 77u);
    }
}

TEST(ReleaseManifestTest, ReadsPublisherKeyLists) {
    const std::string key(128, 'c');
    std::string nine;
    // Nine copies of the 128-digit key, each followed by a line feed. Dropping the first 129
    // characters leaves eight.
    for (int i = 0; i < 9; ++i) nine += key + "\n";
    // A list is refused if it has more than eight keys, no key at all, or any key line that is not
    // exactly 128 hex digits. Lines starting with '#', blank lines, CR before LF and a missing
    // final line end are all accepted.
    const KeyCase cases[] = {
        {"one key", key + "\n", 1},
        {"no final line end", key, 1},
        {"comments, blanks, CRLF", "# current\r\n\r\n" + key + "\r\n# next\n" + key + "\n", 2},
        {"eight keys", nine.substr(129), 8},
        {"nine keys", nine, 0},
        {"none", "# nothing here\n", 0},
        {"short key", key.substr(2) + "\n", 0},
        {"not hex", std::string(128, 'g') + "\n", 0},
        {"trailing space", key + " \n", 0},
        {"PEM instead", "-----BEGIN PUBLIC KEY-----\n", 0},
    };
    for (const KeyCase& c : cases) {
        std::vector<PublisherKey> keys;
        EXPECT_EQ(ParsePublisherKeys(c.text.data(), c.text.size(), &keys), c.keys != 0) << c.what;
        EXPECT_EQ(keys.size(), c.keys) << c.what;
    }
}

}  // namespace
