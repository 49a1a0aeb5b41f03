#!/usr/bin/env python3
"""Makes the per-file cabinets that the update tests publish, with gcab.

    make_update_cabinets.py OUTPUT_FOLDER

Each cabinet holds one file under its plain name; it lands in OUTPUT_FOLDER at the path the
version document gives it after its leading ".\\" (for example game/Maps/town.dat.cab), as the
download host lays them out below "<path>/<game>_patch/". The file contents are
"<name> v<stamp>", so a test can tell old from new.
"""
import os
import subprocess
import sys
import tempfile

# (name in the file list, stamp) of the files the update fetches.
FILES = [
    ("data/readme.txt", 2),
    ("data/new.txt", 1),
    ("data/keep.txt", 1),
    ("game/Maps/field.dat", 1),
    ("game/Maps/town.dat", 2),
    ("game/Maps/castle.dat", 1),
    ("game/Sound/bell.wav", 1),
    ("game/intro.bik", 2),
    ("game/Maps/cave/walls.dat", 2),
    ("game/Maps/cave/deep/gem.tga", 1),
    # Plain files below game\, listed in FILES.
    ("game/Sound/extra.wav", 1),
    ("game/top.dat", 1),
]


def main():
    out = sys.argv[1]
    for name, stamp in FILES:
        cabinet = os.path.join(out, name + ".cab")
        os.makedirs(os.path.dirname(cabinet), exist_ok=True)
        base = os.path.basename(name)
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, base), "wb") as f:
                f.write(f"{base} v{stamp}".encode())
            subprocess.run(["gcab", "-c", "-z", os.path.abspath(cabinet), base], cwd=root,
                           check=True)


if __name__ == "__main__":
    main()
