"""File names as Windows with the Japanese ANSI code page (932) takes them.

Players' launchers read every name in code page 932 and NTFS compares names without regard to
case over whole UTF-16 characters: fullwidth Latin, Greek and Cyrillic letters and Roman numerals
have case there just as ASCII letters do, and the code page's duplicate encodings (the NEC and
IBM extension rows) become one and the same UTF-16 name. The publisher refuses names that
Windows would take as one, and the launcher's core compares with a table generated from this
module (tools/make_name_fold_table.py), so both fold exactly alike.
"""
CODE_PAGE = "cp932"
LEAD_BYTES = tuple(range(0x81, 0xA0)) + tuple(range(0xE0, 0xFD))
SECOND_BYTES = tuple(b for b in range(0x40, 0x100) if b != 0x7F)

# Names Windows opens as devices, in any folder and with any extension ("aux.txt", "con.tar.gz").
# Windows reads the superscript digits of its Western code page as digits there (COM¹ is COM1).
DEVICE_NAMES = frozenset(
    ["CON", "PRN", "AUX", "NUL"]
    + [f"{port}{digit}" for port in ("COM", "LPT") for digit in "123456789\u00b9\u00b2\u00b3"])


def double_byte_characters():
    """(code, character) for every two-byte character of the code page, code = lead << 8 | second."""
    for lead in LEAD_BYTES:
        for second in SECOND_BYTES:
            try:
                yield lead << 8 | second, bytes([lead, second]).decode(CODE_PAGE)
            except UnicodeDecodeError:
                pass


def canonical_code(character):
    """The one two-byte code that stands for every spelling Windows takes as `character`: the
    code page's own encoding of its upper-case form (Windows compares one UTF-16 unit with one,
    so a letter whose upper-case form is longer keeps its own)."""
    upper = character.upper()
    if len(upper) != 1:
        upper = character
    return int.from_bytes(upper.encode(CODE_PAGE), "big")


def fold_table():
    """{code: canonical code} for every two-byte character whose code is not its canonical one."""
    table = {}
    for code, character in double_byte_characters():
        canonical = canonical_code(character)
        if canonical != code:
            table[code] = canonical
    return table


def folded(name):
    """The bytes by which two names compare: equal exactly when Windows takes them as one. ASCII
    letters fold to lower case, two-byte characters to their canonical code. Raises
    UnicodeEncodeError for a name the code page cannot carry."""
    out = bytearray()
    for character in name:
        encoded = character.encode(CODE_PAGE)
        if len(encoded) == 2:
            out += canonical_code(character).to_bytes(2, "big")
        else:
            out += encoded.lower()
    return bytes(out)


def is_device_name(component):
    """Whether Windows opens this file or folder name as a device: its part before the first dot,
    less trailing spaces, is a device name in any case."""
    return component.split(".", 1)[0].rstrip(" ").upper() in DEVICE_NAMES


def ends_badly(component):
    """Whether the name ends in a dot or a space, which Windows drops when it opens the file."""
    return component.endswith((".", " "))
