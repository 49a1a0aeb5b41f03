#include "src/core/release/object_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

ManifestFile FileOf(const uint8_t (&sha256)[32], uint64_t size) {
    ManifestFile file{};
    std::memcpy(file.sha256, sha256, sizeof file.sha256);
    file.size = size;
    file.name = "data\\read me.txt.cab";
    return file;
}

// The path the publisher writes: every digit lowercase and two per byte (a leading zero kept),
// the folder from the first byte, the name and size of the download playing no part.
TEST(ObjectPathTest, NamesTheObjectByItsHashAlone) {
    const uint8_t counting[32] = {0x00, 0x01, 0x0a, 0xf0, 0xff, 0x10, 0x20, 0x30,
                                  0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0,
                                  0xc0, 0xd0, 0xe0, 0xab, 0xcd, 0xef, 0x12, 0x34,
                                  0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf1, 0x23, 0x45};
    uint8_t leadingAb[32] = {};
    leadingAb[0] = 0xab;
    leadingAb[31] = 0x01;
    const struct {
        const char* what;
        const char* hostPath;
        const char* game;
        ManifestFile file;
        std::string path;
    } cases[] = {
        {"leading zero byte", "vt", "vantorel", FileOf(counting, 7),
         "vt/vantorel_objects/00/"
         "00010af0ff102030405060708090a0b0c0d0e0abcdef123456789abcdef12345"},
        {"deeper host path, other size", "games/vt", "vantorel", FileOf(counting, 0),
         "games/vt/vantorel_objects/00/"
         "00010af0ff102030405060708090a0b0c0d0e0abcdef123456789abcdef12345"},
        {"folder from the first byte", "vt", "other-game", FileOf(leadingAb, 1),
         "vt/other-game_objects/ab/"
         "ab00000000000000000000000000000000000000000000000000000000000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char out[512];
        ASSERT_TRUE(ObjectPath(c.hostPath, c.game, c.file, out, sizeof out));
        EXPECT_EQ(std::string(out), c.path);
    }
}

// A path that would be cut names nothing: refused whole, never handed out short.
TEST(ObjectPathTest, APathThatDoesNotFitIsRefused) {
    const uint8_t zero[32] = {};
    const ManifestFile file = FileOf(zero, 1);
    const std::string whole = "vt/g_objects/00/" + std::string(64, '0');
    char out[128];
    for (size_t size : {whole.size(), size_t{16}, size_t{1}}) {
        SCOPED_TRACE(size);
        std::memset(out, 'x', sizeof out);
        EXPECT_FALSE(ObjectPath("vt", "g", file, out, size));
        EXPECT_EQ(out[0], '\0');
    }
    EXPECT_TRUE(ObjectPath("vt", "g", file, out, whole.size() + 1));
    EXPECT_EQ(std::string(out), whole);
}

}  // namespace
