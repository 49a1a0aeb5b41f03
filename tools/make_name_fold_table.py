#!/usr/bin/env python3
"""Writes the core's table of two-byte characters that code page 932 folds for name comparison.

    make_name_fold_table.py [OUTPUT]    (default: src/core/text/shift_jis_fold_table.cpp)

The table comes from the code page's own mapping (Python's cp932 codec, through
tools/windows_names.py, which the publisher uses too): every two-byte character whose code is not
the canonical one of its UTF-16 name without regard to case, with that canonical code. The output
is checked in; tools/tests/windows_names_test.py checks that it is what this script makes.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import windows_names  # noqa: E402

DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "core",
                              "text", "shift_jis_fold_table.cpp")
PER_LINE = 5


def table_source():
    pairs = sorted(windows_names.fold_table().items())
    cells = [f"{{0x{code:04X}, 0x{canonical:04X}}}," for code, canonical in pairs]
    lines = ["    " + " ".join(cells[at:at + PER_LINE]) for at in range(0, len(cells), PER_LINE)]
    return "\n".join([
        "// Made by tools/make_name_fold_table.py from the cp932 codec; do not edit by hand.",
        "// Two-byte characters of code page 932 that Windows takes as another code's character when",
        "// it compares names: the cased letters (fullwidth Latin, Greek, Cyrillic, Roman numerals)",
        "// and the duplicate encodings of the NEC and IBM rows. Each code maps to its canonical one.",
        '#include "src/core/text/shift_jis_fold_table.h"',
        "",
        "const ShiftJisFold kShiftJisFolds[] = {",
        *lines,
        "};",
        "",
        f"const size_t kShiftJisFoldCount = {len(pairs)};",
        "",
    ])


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write(table_source())


if __name__ == "__main__":
    main()
