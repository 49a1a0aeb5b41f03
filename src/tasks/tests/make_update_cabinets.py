#!/usr/bin/env python3
"""Makes the per-file cabinets that the update tests publish, with gcab.

    make_update_cabinets.py OUTPUT_FOLDER

Each cabinet holds one file under its plain name; it lands in OUTPUT_FOLDER at the path the
version document gives it after its leading ".\\" (for example game/Maps/town.dat.cab), as the
download host lays them out below "<path>/<game>_patch/". The file contents are
"<name> v<stamp>", so a test can tell old from new.

Japanese names (JAPANESE_FILES) are stored in the cabinet in code page 932, as the publisher
stores them, and so are they in the contents; the cabinet itself lies at the name's path on this host, where a test under Wine
with the Japanese code page finds it.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tools"))
import publish_game  # noqa: E402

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

# A release that respells an installed file, and an archive member, with the small form of a
# fullwidth letter.
JAPANESE_FILES = [
    ("data/\uff41.txt", 2),
    ("game/Maps/\uff41.dat", 2),
]


# A cabinet named for one file that holds another too ("<out>/extra/<name>.cab"), as a swapped or
# forged one would: the updater beside the file.
EXTRA_MEMBER_CABINETS = [("data/new.txt", 1, "RazuRa.vte")]


def main():
    out = sys.argv[1]
    for name, stamp, extra in EXTRA_MEMBER_CABINETS:
        cabinet = os.path.join(out, "extra", name + ".cab")
        os.makedirs(os.path.dirname(cabinet), exist_ok=True)
        base = os.path.basename(name)
        with tempfile.TemporaryDirectory() as root:
            for member, text in ((base, f"{base} v{stamp}"), (extra, "planted")):
                with open(os.path.join(root, member), "wb") as f:
                    f.write(text.encode())
            subprocess.run(["gcab", "-c", "-z", os.path.abspath(cabinet), base, extra], cwd=root,
                           check=True)
    for name, stamp in JAPANESE_FILES:
        base = os.path.basename(name)
        with tempfile.TemporaryDirectory() as root:
            member = os.path.join(root, base)
            with open(member, "wb") as f:
                f.write(f"{base} v{stamp}".encode(publish_game.CODE_PAGE))
            publish_game.make_file_cabinet(os.path.join(out, name + ".cab"), member, base)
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
