// SHA-256 through the platform's cryptography: known digests, files read whole, the same bytes
// fed in any pieces, and several threads at once.
#include "src/helpers/trust/sha256_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "src/helpers/trust/tests/crypto_fixture.h"

namespace fs = std::filesystem;

namespace {

// The expected digest of big.bin, taken as the first line of its fixture without the line end, so
// it compares directly with what Hex spells.
std::string BigDigest() { return FirstLine(CryptoCase("big.sha256")); }

// One input with its expected digest in lowercase hex, the spelling Hex gives; `what` names the
// case in failure traces.
struct KnownText {
    const char* what;
    std::string bytes;
    const char* sha256;
};

// The standard's own examples, and a text longer than one of its 64-byte blocks.
std::vector<KnownText> KnownTexts() {
    // HashFileGivesTheDigestAndTheLength picks entries by position (0, 1 and 3), so this list must
    // keep its order.
    return {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

// The empty case passes size 0, so Add's loop never runs, and Finish still gives the digest of no
// bytes.
TEST(Sha256, HashBytesGivesTheKnownDigests) {
    for (const KnownText& c : KnownTexts()) {
        SCOPED_TRACE(c.what);
        Sha256Digest digest = {};
        ASSERT_TRUE(HashBytes(c.bytes.data(), c.bytes.size(), &digest));
        EXPECT_EQ(Hex(digest), c.sha256);
    }
}

TEST(Sha256, HashFileGivesTheDigestAndTheLength) {
    struct Case {
        const char* what;
        std::string bytes;  // written to a scratch file; empty `fixture` only
        std::string fixture;
        std::string sha256;
        uint64_t size;
    };
    const std::vector<KnownText> known = KnownTexts();
    // With the 1 MiB read buffer, the 5 * 1024 * 1024 + 333 byte fixture takes five full reads,
    // then one of 333 bytes, then a read of 0 that ends the loop. Small files get a buffer one
    // byte longer than themselves: "abc" reads 3 bytes and then 0, and the empty file reads 0 at
    // once.
    const Case cases[] = {
        {"empty file", known[0].bytes, "", known[0].sha256, 0},
        {"abc", known[1].bytes, "", known[1].sha256, 3},
        {"a million a", known[3].bytes, "", known[3].sha256, 1000000},
        // Several read buffers, the last one part full: its digest comes from hashlib.
        {"several megabytes", "", CryptoCase("big.bin"), BigDigest(), 5 * 1024 * 1024 + 333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        std::string path = c.fixture;
        if (path.empty()) {
            path = (scratch / "file.bin").string();
            WriteFileBytes(path, c.bytes);
        }
        Sha256Digest digest = {};
        // Size starts at a value no case has, so a HashFile that never set it would fail the
        // length check.
        uint64_t size = 12345;
        ASSERT_TRUE(HashFile(path.c_str(), &digest, &size));
        EXPECT_EQ(Hex(digest), c.sha256);
        EXPECT_EQ(size, c.size);
    }
}

TEST(Sha256, TheSameBytesFedInAnyPiecesGiveOneDigest) {
    const std::string big = ReadFileBytes(CryptoCase("big.bin"));
    ASSERT_FALSE(big.empty());
    // Pieces that straddle the 64-byte blocks in every way, and one piece of everything.
    const size_t pieceSizes[] = {1, 3, 63, 65, 4093, 65537, 1048579, big.size()};
    for (size_t pieceSize : pieceSizes) {
        SCOPED_TRACE(pieceSize);
        Sha256Stream stream;
        ASSERT_TRUE(stream.IsReady());
        // The last piece is the remainder. For example, 65537-byte pieces over 5243213 bytes make
        // 80 full pieces and then one of 253 bytes.
        for (size_t at = 0; at < big.size(); at += pieceSize) {
            const size_t left = big.size() - at;
            ASSERT_TRUE(stream.Add(big.data() + at, left < pieceSize ? left : pieceSize));
        }
        ASSERT_TRUE(stream.Add(big.data(), 0));  // an empty piece changes nothing
        Sha256Digest digest = {};
        ASSERT_TRUE(stream.Finish(&digest));
        EXPECT_EQ(Hex(digest), BigDigest());
    }
}

// Finish clears the hash handle, so the later Add and Finish return false before touching
// `digest`.
TEST(Sha256, AFinishedStreamTakesNoMoreBytes) {
    Sha256Stream stream;
    Sha256Digest digest = {};
    ASSERT_TRUE(stream.Add("abc", 3));
    ASSERT_TRUE(stream.Finish(&digest));
    EXPECT_FALSE(stream.IsReady());
    EXPECT_FALSE(stream.Add("d", 1));
    EXPECT_FALSE(stream.Finish(&digest));
    EXPECT_EQ(Hex(digest), KnownTexts()[1].sha256);  // the first digest stands
}

// A folder fails at CreateFileA, which opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, and
// HashFile does not pass that flag. Every failure returns before `size` is written.
TEST(Sha256, HashFileFailsOnWhatIsNotAReadableFile) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "folder");
    const std::string cases[] = {
        (scratch / "missing.bin").string(),
        (scratch / "no_folder" / "missing.bin").string(),
        (scratch / "folder").string(),
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        Sha256Digest digest = {};
        uint64_t size = 7;
        EXPECT_FALSE(HashFile(path.c_str(), &digest, &size));
        EXPECT_EQ(size, 7u);  // left alone
    }
}

// The threads share the one provider and each hash with their own stream. A thread whose HashFile
// fails returns with its string still empty, which fails the check below.
TEST(Sha256, SeveralThreadsHashAtOnce) {
    const std::string expected = BigDigest();
    const std::string path = CryptoCase("big.bin");
    constexpr int kThreads = 4;
    std::string digests[kThreads];
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                Sha256Digest digest = {};
                uint64_t size = 0;
                if (!HashFile(path.c_str(), &digest, &size)) return;
                // Round 0 records the digest, and later rounds keep it only while they agree. Once
                // the marker is set it stays, because it never equals a hex digest.
                if (round == 0 || digests[i] == Hex(digest)) digests[i] = Hex(digest);
                else digests[i] = "rounds differ";
            }
        });
    }
    // The threads write `digests` through a reference, so all of them are joined before it is
    // read.
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(digests[i], expected) << "thread " << i;
}

}  // namespace
