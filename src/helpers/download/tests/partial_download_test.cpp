// The record beside a part file is read back from a disk where anything may lie: only exactly
// what was written passes, and a Content-Range only in its one form.
#include "src/helpers/download/partial_download.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

// Each case writes raw bytes as the record and states whether reading succeeds and what length
// follows; the record is a decimal length line and a validator line, each ended by a bare newline
// and nothing after.
TEST(PartialRecord, OnlyAWellFormedRecordIsRead) {
    struct Case {
        const char* label;
        std::string bytes;
        bool read;
        uint32_t length;
        const char* validator;
    };
    // The limits sit side by side: 4294967295 is read and 4294967296 is refused rather than
    // wrapped, a validator of 127 bytes passes and one of 128 does not, and a zero length, a sign,
    // a carriage return, a control byte or a byte above ASCII each refuse the whole record.
    const Case cases[] = {
        {"an ETag", "300000\n\"5f-493e0\"\n", true, 300000, "\"5f-493e0\""},
        {"a date", "1\nWed, 16 Dec 2026 20:00:00 GMT\n", true, 1,
         "Wed, 16 Dec 2026 20:00:00 GMT"},
        {"the largest length", "4294967295\n\"a\"\n", true, 4294967295u, "\"a\""},
        {"a length past 32 bits", "4294967296\n\"a\"\n", false, 0, ""},
        {"length 0", "0\n\"a\"\n", false, 0, ""},
        {"no length", "\n\"a\"\n", false, 0, ""},
        {"a sign", "-5\n\"a\"\n", false, 0, ""},
        {"no validator", "5\n\n", false, 0, ""},
        {"no final line end", "5\n\"a\"", false, 0, ""},
        {"a third line", "5\n\"a\"\nmore\n", false, 0, ""},
        {"a carriage return in the validator", "5\n\"a\"\r\n", false, 0, ""},
        {"a control byte", std::string("5\n\"a\x01\"\n"), false, 0, ""},
        {"a byte above ASCII", "5\n\"\xe9\"\n", false, 0, ""},
        {"a validator of 128 bytes", "5\n" + std::string(128, 'v') + "\n", false, 0, ""},
        {"a validator of 127 bytes", "5\n" + std::string(127, 'v') + "\n", true, 5, nullptr},
        {"empty", "", false, 0, ""},
    };
    ScratchFolder scratch;
    const std::string part = (scratch / "full.cab.part").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the record beside the part path is written, under the part's name plus ".info"; the
        // part file itself never exists here.
        WriteFileBytes(scratch / "full.cab.part.info", c.bytes);
        PartialRecord record;
        // Preset to 77 so a refusal shows that it resets the length: every refused case expects 0,
        // not 77.
        record.length = 77;
        ASSERT_EQ(ReadPartialRecord(part.c_str(), &record), c.read);
        EXPECT_EQ(record.length, c.length);
        // The 127-byte case passes nullptr, so only its success and length are checked.
        if (c.validator != nullptr) {
            EXPECT_STREQ(record.validator, c.validator);
        }
    }
}

TEST(PartialRecord, WhatIsWrittenIsReadBackAndBadValidatorsAreRefused) {
    ScratchFolder scratch;
    const std::string part = (scratch / "p").string();
    PartialRecord record;
    record.length = 123456;
    // snprintf bounds the copy by the buffer and always ends it with a terminator.
    std::snprintf(record.validator, sizeof record.validator, "%s", "\"abc-1e240\"");
    ASSERT_TRUE(WritePartialRecord(part.c_str(), record));
    PartialRecord back;
    ASSERT_TRUE(ReadPartialRecord(part.c_str(), &back));
    EXPECT_EQ(back.length, 123456u);
    EXPECT_STREQ(back.validator, "\"abc-1e240\"");

    // An empty validator and one holding CR LF are both refused on write, so the second can never
    // put a line such as "X-Injected: 1" into a file that is later read back.
    for (const char* validator : {"", "a\r\nX-Injected: 1"}) {
        SCOPED_TRACE(validator);
        PartialRecord bad;
        bad.length = 5;
        std::snprintf(bad.validator, sizeof bad.validator, "%s", validator);
        EXPECT_FALSE(WritePartialRecord(part.c_str(), bad));
    }
}

// Only "bytes start-end/total" is read, with start no greater than end and end below total:
// 300-299/300 and 100-300/300 both fail, as do a '*' in either part, a trailing space, another
// unit, a sign and a total past 64 bits.
TEST(PartialRecord, ContentRangeIsReadInItsOneForm) {
    struct Case {
        const char* text;
        bool read;
        uint64_t start, end, total;
    };
    const Case cases[] = {
        {"bytes 100-299/300", true, 100, 299, 300},
        {"bytes 0-0/1", true, 0, 0, 1},
        {"bytes 100-299/*", false, 0, 0, 0},
        {"bytes */300", false, 0, 0, 0},
        {"bytes 100-299/300 ", false, 0, 0, 0},
        {"bytes 300-299/300", false, 0, 0, 0},
        {"bytes 100-300/300", false, 0, 0, 0},
        {"items 100-299/300", false, 0, 0, 0},
        {"bytes -1-299/300", false, 0, 0, 0},
        {"bytes 100-299/99999999999999999999999", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t start = 0, end = 0, total = 0;
        ASSERT_EQ(ParseContentRange(c.text, &start, &end, &total), c.read);
        // The outputs are checked only after success; nothing is asserted about them on refusal.
        if (c.read) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
            EXPECT_EQ(total, c.total);
        }
    }
}

}  // namespace
