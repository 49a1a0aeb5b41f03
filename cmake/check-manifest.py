#!/usr/bin/env python3
"""check-manifest.py PROGRAM

Static check that a built Windows program asks for administrator rights. Windows takes a
program's manifest only from the resource of type RT_MANIFEST (24) with the numeric id 1; a
manifest under any other id or under a string name is ignored without a word, and the program
then runs unelevated, its writes to HKEY_LOCAL_MACHINE and Program Files failing or redirected.
Wine does not enforce elevation, so no test run under it can notice: only the resource directory
of the file tells. Every offset read from the file is checked against the file's bounds.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_resources import Image, Malformed  # noqa: E402

RT_MANIFEST = 24
MANIFEST_ID = 1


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
