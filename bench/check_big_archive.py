"""check_big_archive.py FOLDER SUMS WHO: whether FOLDER, the large archive unpacked after an
update, holds exactly the members that SUMS (sums.txt of bench/make_big_update_game.py) lists,
with those bytes, paths compared in lower case. Exits non-zero with a line naming WHO and the
first wrong member otherwise.
"""
import argparse
import hashlib
import os
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder")
    parser.add_argument("sums")
    parser.add_argument("who")
    args = parser.parse_args()
    folder = args.folder
    with open(args.sums) as sums:
        expected = dict(reversed(line.split()) for line in sums)
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder).lower()] = hashlib.sha256(f.read()).hexdigest()
    wrong = sorted(set(expected) ^ set(found)) + sorted(
        p for p in expected if p in found and found[p] != expected[p])
    if wrong:
        sys.exit(f"{args.who}: Big.rez differs from the new version in {len(wrong)} members, "
                 f"first {wrong[0]}")


if __name__ == "__main__":
    main()
