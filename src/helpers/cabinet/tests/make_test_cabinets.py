#!/usr/bin/env python3
"""Makes the cabinets that the extraction and installation tests read, with gcab.

    make_test_cabinets.py OUTPUT_FOLDER

gcab refuses to store a name that climbs out of its folder, so the hostile cabinets are made with
harmless names of the same length that are then overwritten in place. A cabinet keeps each entry
name zero-terminated in its file table, outside the checksummed data blocks, so the result is a
well-formed cabinet that a real host could serve.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile


def write(root, name, data):
    path = os.path.join(root, *name.split("\\"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def make_cabinet(cabinet, files, compress):
    """files: list of (name with "\\" separators, bytes), stored in this order."""
    with tempfile.TemporaryDirectory() as root:
        for name, data in files:
            write(root, name, data)
        args = ["gcab", "-c"] + (["-z"] if compress else []) + [os.path.abspath(cabinet)]
        args += [name.replace("\\", "/") for name, _ in files]
        subprocess.run(args, cwd=root, check=True)


def rename_entries(cabinet, renames):
    with open(cabinet, "rb") as f:
        data = f.read()
    for old, new in renames:
        assert len(old) == len(new), (old, new)
        stored = old.encode() + b"\0"
        assert data.count(stored) == 1, old
        data = data.replace(stored, new.encode() + b"\0")
    with open(cabinet, "wb") as out:
        out.write(data)


def text(seed, size):
    """Compressible but not trivial content, as game text and tables are."""
    rng = random.Random(seed)
    words = [b"vantorel", b"lobby", b"sound", b"map", b"texture", b"0123", b"\r\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    nested = [("top.txt", b"top level"), ("a\\b\\c.txt", b"nested file")]
    make_cabinet(os.path.join(out, "nested_plain.cab"), nested, False)
    make_cabinet(os.path.join(out, "nested_mszip.cab"), nested, True)
    make_cabinet(os.path.join(out, "sizes.cab"),
                 [("ten.txt", b"x" * 10), ("twenty.txt", b"y" * 20), ("thirty.txt", b"z" * 30)],
                 False)
    # Enough data blocks that a cabinet cut in half still holds whole files before the cut.
    make_cabinet(os.path.join(out, "many_mszip.cab"),
                 [(f"data\\file{i:02d}.dat", text(i, 40000 + 997 * i)) for i in range(24)], True)
    # The version document first, then enough data that a cut in half leaves it whole before the
    # cut: what an installation cut part-way leaves behind.
    make_cabinet(os.path.join(out, "gvi_first_mszip.cab"),
                 [("gvi.dat", text(200, 300))] +
                 [(f"data\\file{i:02d}.dat", text(i, 40000 + 997 * i)) for i in range(24)], True)
    # Many small files: an extraction that lasts long enough to be stopped part-way.
    make_cabinet(os.path.join(out, "many_small_mszip.cab"),
                 [(f"data\\{i % 7}\\file{i:03d}.dat", text(1000 + i, 3000)) for i in range(400)],
                 True)
    # A small game package for the installation: folders, a binary file, compressed.
    make_cabinet(os.path.join(out, "game_mszip.cab"),
                 [("gvi.dat", text(100, 300)),
                  ("Vantorel.exe", bytes(random.Random(101).randrange(256) for _ in range(5000))),
                  ("game\\base.rez", text(102, 70000)),
                  ("game\\Sound\\theme.wav", text(103, 9000))], True)

    hostile = [
        ("climb", "xx\\evil.txt", "..\\evil.txt"),
        ("climb_deep", "a\\xx\\yy\\evil.txt", "a\\..\\..\\evil.txt"),
        ("root", "Xevil.txt", "\\evil.txt"),
        ("drive", "Cx\\evil.txt", "C:\\evil.txt"),
        # Windows opens a device for "aux.txt" and drops a final dot ("evil.txt." is evil.txt).
        ("device", "sub\\aux.txt", "sub\\aux.txt"),
        ("final_dot", "evil.txt.", "evil.txt."),
    ]
    for label, harmless, name in hostile:
        cabinet = os.path.join(out, f"hostile_{label}.cab")
        make_cabinet(cabinet, [("good.txt", b"good"), (harmless, b"evil"), ("after.txt", b"after")],
                     False)
        rename_entries(cabinet, [(harmless, name)])


if __name__ == "__main__":
    if shutil.which("gcab") is None:
        sys.exit("make_test_cabinets.py: gcab is missing (tools/setup.sh installs it)")
    main()
