#pragma once

#include <cstddef>

// Replacing a file so that a cut at any moment (a kill, a crash, a power cut) leaves either the
// old file or the new one whole, never a truncated mix: the new bytes are written beside the
// target under its side name, flushed to the disk, and moved over the target in one step.

// The side name of `target`: the target's own path with ".vexnew" appended. Always the same for
// one target, so a side file that a cut run left behind is simply written again and moved by the
// next run that replaces the same file. False (and `out` empty) when it does not fit.
bool SideFileName(const char* target, char* out, size_t outSize);

// Flushes the finished file `written` to the disk and moves it over `target` (replacing it,
// write-through). On failure `written` is deleted and `target` is left as it was.
bool MoveWrittenFileOver(const char* written, const char* target);

// Copies `source` over `target` the safe way: copied to the target's side name, flushed, moved.
// On failure `target` is left as it was and no side file stays.
bool CopyFileOver(const char* source, const char* target);

// Writes `bytes` over `target` the same way: to the side name, flushed, moved. For a file the
// launcher checked in memory, so that what lands is exactly what was checked.
bool WriteBytesOver(const void* bytes, size_t size, const char* target);
