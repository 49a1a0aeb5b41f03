"""make_update_manifest.py WORK PRISTINE: the body of the signed release (game.manifest without
its signature line) for the update benchmark's published version, in WORK/game.manifest.body.

It lists, as the publisher's tool does, what a keyed launcher may fetch (gvi.dat, that is
WORK/latest.dat, and every cabinet below WORK/site/vt/vantorel_patch) and every file the game
holds after the update: the files below WORK/source, taken from WORK/new/game where they
changed, and the two plain files of PRISTINE.
"""
import argparse
import hashlib
import os


def entry(kind, name, path):
    with open(path, "rb") as f:
        data = f.read()
    return f"{kind} {hashlib.sha256(data).hexdigest()} {len(data)} {name}\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("work")
    parser.add_argument("pristine")
    args = parser.parse_args()
    work, pristine = args.work, args.pristine
    lines = ["vexlaunch manifest 1\n", "kind game\n", "sequence 2\n", "version 1001\n",
             "signed 1797465600\n", entry("download", "gvi.dat", os.path.join(work, "latest.dat"))]
    site = os.path.join(work, "site", "vt", "vantorel_patch")
    for root, _, names in os.walk(site):
        for name in names:
            path = os.path.join(root, name)
            lines.append(entry("download", os.path.relpath(path, site).replace("/", "\\"), path))
    for root, _, names in os.walk(os.path.join(work, "source")):
        for name in names:
            relative = os.path.relpath(os.path.join(root, name), os.path.join(work, "source"))
            new = os.path.join(work, "new", "game", relative)
            path = new if os.path.exists(new) else os.path.join(root, name)
            lines.append(entry("installed", "game\\" + relative.replace("/", "\\"), path))
    for name in ("Vantorel.exe", "data\\config.ini"):
        lines.append(entry("installed", name, os.path.join(pristine, *name.split("\\"))))
    with open(os.path.join(work, "game.manifest.body"), "w", newline="\n") as out:
        out.write("".join(lines))


if __name__ == "__main__":
    main()
