#!/usr/bin/env python3
"""check-manifest.py PROGRAM

Static check that a built Windows program asks for administrator rights. Windows takes a
program's manifest only from the resource of type RT_MANIFEST (24) with the numeric id 1; a
manifest under any other id or under a string name is ignored without a word, and the program
then runs unelevated, its writes to HKEY_LOCAL_MACHINE and Program Files failing or redirected.
Wine does not enforce elevation, so no test run under it can notice: only the resource directory
of the file tells. Every offset read from the file is checked against the file's bounds.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
MANIFEST_ID = 1
RESOURCE_TABLE = 2  # index of the resource directory among the optional header's directories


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


def manifests(image):
    """The manifest texts of type 24, id 1 (one per language), and every other type-24 name."""
    texts, others = [], []
    for kind, is_directory, names in image.directory(0):
        if kind != RT_MANIFEST:
            continue
        if not is_directory:
            raise Malformed("type 24 is not a directory")
        for key, is_directory, languages in image.directory(names):
            if key != MANIFEST_ID:
                others.append(key)
                continue
            if not is_directory:
                raise Malformed("manifest 1 is not a directory")
            for _, is_directory, leaf in image.directory(languages):
                if is_directory:
                    raise Malformed("manifest 1 has a directory where its data belongs")
                texts.append(image.leaf(leaf))
    return texts, others


def requested_level(text):
    levels = [element.get("level") for element in ElementTree.fromstring(text).iter()
              if element.tag.rsplit("}", 1)[-1] == "requestedExecutionLevel"]
    return levels[0] if len(levels) == 1 else None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    with open(program, "rb") as file:
        data = file.read()
    try:
        texts, others = manifests(Image(data))
        if others:
            print("%s: manifest resources Windows ignores (not id 1): %s"
                  % (program, ", ".join(repr(key) for key in others)))
        if not texts:
            print("FAIL: %s has no manifest of type 24 with the numeric id 1" % program)
            return 1
        for text in texts:
            level = requested_level(text)
            if level != "requireAdministrator":
                print("FAIL: %s: its manifest requests %r, not requireAdministrator"
                      % (program, level))
                return 1
    except (Malformed, ElementTree.ParseError) as problem:
        print("FAIL: %s: %s" % (program, problem))
        return 1
    print("%s: manifest (type 24, id 1) requests requireAdministrator" % program)
    return 0


if __name__ == "__main__":
    sys.exit(main())
