"""Gives a rez archive that vexrez packed the bytes it would have for the same files on any day.

vexrez writes what the game's own tools wrote: random filler in the header, a random padding of
0 to 255 bytes before the data, and time stamps (the packing time, each file's modification
time). A published archive sits inside full.cab, and full.cab is an object named by its hash:
the same game must make the same bytes, or every publish would store and send it anew. So the
publisher rewrites each archive it packed: no filler, no padding (every position moves down by
its length) and one fixed time everywhere. The launcher reads none of these.

The layout (src/core/rez/rez_format.cpp): a 60-byte header (filler at 2..17, end of data at 22,
root listing position and size at 26 and 30, root and modification times at 34 and 38, padding
length XOR 0xA7 at 59), the padding, the data, then the listings. A listing entry starts with
its kind (1 a subdirectory: position, size, time, name; else a resource: position, size, time,
ID, type, key count, name, description, keys).
"""
import struct

HEADER_SIZE = 60
PADDING_MASK = 0xA7
SUBDIRECTORY = 1
# 2000-01-01 00:00 UTC: a fixed time that every tool reading archives takes as a plain date.
FIXED_TIME = 946684800


class RezError(Exception):
    pass


def _c_string_end(data, at, limit):
    end = data.find(b"\0", at, limit)
    if end < 0:
        raise RezError("a listing name runs past its listing")
    return end + 1


def _rewrite_listing(data, position, size, shift):
    """Moves every position in the listing at `position` down by `shift`, fixes every time, and
    walks the subdirectories it names."""
    at, end = position, position + size
    if end > len(data):
        raise RezError("a listing lies past the end of the archive")
    while at < end:
        kind, entry_position, entry_size = struct.unpack_from("<III", data, at)
        if entry_position >= shift + HEADER_SIZE:
            struct.pack_into("<I", data, at + 4, entry_position - shift)
        struct.pack_into("<I", data, at + 12, FIXED_TIME)
        if kind == SUBDIRECTORY:
            _rewrite_listing(data, entry_position, entry_size, shift)
            at = _c_string_end(data, at + 16, end)
        else:
            key_count, = struct.unpack_from("<I", data, at + 24)
            at = _c_string_end(data, _c_string_end(data, at + 28, end), end) + 4 * key_count
    if at != end:
        raise RezError("a listing ends inside an entry")


def canonical(archive):
    """The bytes of the archive `archive` (bytes) without filler, padding or times of its own."""
    data = bytearray(archive)
    if len(data) < HEADER_SIZE or data[0] != 0x3F or data[19:22] != b"\x0a\x37\x4a":
        raise RezError("not a rez archive")
    shift = data[59] ^ PADDING_MASK
    end_of_data, root_position, root_size = struct.unpack_from("<III", data, 22)
    _rewrite_listing(data, root_position, root_size, shift)
    data[2:18] = bytes(16)
    struct.pack_into("<III", data, 22, end_of_data - shift, root_position - shift, root_size)
    struct.pack_into("<II", data, 34, FIXED_TIME, FIXED_TIME)
    data[59] = PADDING_MASK  # no padding
    return bytes(data[:HEADER_SIZE] + data[HEADER_SIZE + shift:])


def make_canonical(path):
    with open(path, "rb") as f:
        data = canonical(f.read())
    with open(path, "wb") as f:
        f.write(data)
