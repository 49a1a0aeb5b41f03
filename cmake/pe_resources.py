"""The resources of a Windows program (PE32 or PE32+), read from the file alone: what the static
checks of the product look at. Every offset read from the file is checked against the file's
bounds, so a damaged program is reported as Malformed, never read past its end.
"""
import struct

RESOURCE_TABLE = 2  # index of the resource directory among the optional header's directories
RT_RCDATA = 10


class Malformed(Exception):
    pass


class Image:
    def __init__(self, data):
        self.data = data
        if self.read(0, 2) != b"MZ":
            raise Malformed("no MZ header")
        pe = self.u32(0x3C)
        if self.read(pe, 4) != b"PE\0\0":
            raise Malformed("no PE signature")
        sections, optional_size = self.u16(pe + 6), self.u16(pe + 20)
        optional = pe + 24
        magic = self.u16(optional)
        if magic == 0x10B:
            directories = optional + 96
        elif magic == 0x20B:
            directories = optional + 112
        else:
            raise Malformed("unknown optional header 0x%x" % magic)
        if self.u32(directories - 4) <= RESOURCE_TABLE:
            raise Malformed("no resource directory")
        self.sections = []
        table = optional + optional_size
        for index in range(sections):
            header = table + 40 * index
            virtual_size, address, raw_size, raw_offset = struct.unpack_from(
                "<IIII", self.read(header + 8, 16))
            self.sections.append((address, min(virtual_size or raw_size, raw_size), raw_offset))
        rva, size = struct.unpack_from("<II", self.read(directories + 8 * RESOURCE_TABLE, 8))
        if rva == 0 or size == 0:
            raise Malformed("the program has no resources")
        self.resources = self.offset(rva, size)
        self.resources_size = size

    def read(self, offset, size):
        if offset < 0 or size < 0 or offset + size > len(self.data):
            raise Malformed("offset 0x%x+%d lies outside the file" % (offset, size))
        return self.data[offset:offset + size]

    def u16(self, offset):
        return struct.unpack_from("<H", self.read(offset, 2))[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.read(offset, 4))[0]

    def offset(self, rva, size):
        """File offset of `size` bytes at address `rva`, which must lie in one section's data."""
        for address, length, raw in self.sections:
            if address <= rva and rva + size <= address + length:
                return raw + rva - address
        raise Malformed("address 0x%x+%d is in no section's data" % (rva, size))

    def directory(self, relative):
        """Entries of the resource directory at `relative`: (id or name, is_directory, target)."""
        if relative + 16 > self.resources_size:
            raise Malformed("resource directory 0x%x outside the resource data" % relative)
        start = self.resources + relative
        named, numbered = self.u16(start + 12), self.u16(start + 14)
        entries = []
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", self.read(start + 16 + 8 * index, 8))
            key = self.name(name & 0x7FFFFFFF) if name & 0x80000000 else name
            entries.append((key, bool(target & 0x80000000), target & 0x7FFFFFFF))
        return entries

    def name(self, relative):
        if relative + 2 > self.resources_size:
            raise Malformed("resource name 0x%x outside the resource data" % relative)
        length = self.u16(self.resources + relative)
        return self.read(self.resources + relative + 2, 2 * length).decode("utf-16-le")

    def leaf(self, relative):
        if relative + 16 > self.resources_size:
            raise Malformed("resource data entry 0x%x outside the resource data" % relative)
        rva, size = struct.unpack_from("<II", self.read(self.resources + relative, 8))
        return self.read(self.offset(rva, size), size)


def resource_data(image, kind, name):
    """The data of resource `name` of type `kind` (numbers, or strings compared without regard to
    case as the resource compiler keeps them), one entry per language."""
    def same(key, wanted):
        if isinstance(key, str) and isinstance(wanted, str):
            return key.upper() == wanted.upper()
        return key == wanted
    found = []
    for type_key, is_directory, names in image.directory(0):
        if not same(type_key, kind) or not is_directory:
            continue
        for key, is_directory, languages in image.directory(names):
            if not same(key, name) or not is_directory:
                continue
            for _, is_directory, leaf in image.directory(languages):
                if not is_directory:
                    found.append(image.leaf(leaf))
    return found
