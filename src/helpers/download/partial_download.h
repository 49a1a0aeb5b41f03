#pragma once

#include <cstddef>
#include <cstdint>

// A download that a cut run can continue: the bytes received so far stay in the part file, and a
// small record beside it ("<part file>.info") keeps what the server said of the whole file when
// its first byte was written: the announced length and the validator (the ETag, else the
// Last-Modified date). A later run asks for the rest only while the server still vouches for
// the same file (If-Range with that validator); anything else starts again from the first byte.
//
// The record is read back from the disk, where a cut run or another program may have left
// anything: ReadPartialRecord is the one place that checks its bytes.

struct PartialRecord {
    static constexpr size_t kValidatorSize = 128;
    uint32_t length = 0;               // the whole file's announced length, never 0
    char validator[kValidatorSize] = {};  // printable ASCII, never empty
};

// The record's file name for `partFile`. False (and `out` empty) when it does not fit.
bool PartialRecordName(const char* partFile, char* out, size_t outSize);

// Reads the record of `partFile`. False when there is none or it is not exactly what
// WritePartialRecord writes; `record` is then zeroed.
bool ReadPartialRecord(const char* partFile, PartialRecord* record);
// Writes the record of `partFile` (a validator that is empty, too long or not printable is
// refused: nothing could vouch for the bytes then). False when it was not written.
bool WritePartialRecord(const char* partFile, const PartialRecord& record);

// How many bytes of the part file may be continued: its size when a record exists and the size
// does not pass the recorded length; else 0 (start from the first byte).
uint64_t ContinuableBytes(const char* partFile, PartialRecord* record);
// The same for a record kept elsewhere (in memory): `partFile`'s size when it does not pass
// `record`'s length; 0 when it does, when the length is 0 or when there is no such file.
uint64_t HeldSize(const char* partFile, const PartialRecord& record);

// Removes the part file and its record (either may be missing).
void RemovePartialDownload(const char* partFile);

// Reads a Content-Range value "bytes START-END/TOTAL" (decimal, no spaces inside). False when
// the text is anything else, including "*" for the range or the total.
bool ParseContentRange(const char* text, uint64_t* start, uint64_t* end, uint64_t* total);
