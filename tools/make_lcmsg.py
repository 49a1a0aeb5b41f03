#!/usr/bin/env python3
"""Builds the shipped message catalogue lcmsg.gli from its UTF-8 source text.

The launcher reads lcmsg.gli with the Windows profile functions, which take a UTF-16LE file
with a byte-order mark and hand its texts over in the system's ANSI code page. The source is
kept as UTF-8 so that it can be edited and reviewed; this script is the only writer of the
shipped file.

    tools/make_lcmsg.py                 rewrite src/programs/vexlaunch/lcmsg.gli
    tools/make_lcmsg.py --check         exit 1 when the shipped file is out of date
    tools/make_lcmsg.py SOURCE TARGET   convert another catalogue
"""
import pathlib
import sys

RESOURCES = pathlib.Path(__file__).resolve().parent.parent / "src" / "programs" / "vexlaunch"


def catalogue_bytes(source: pathlib.Path) -> bytes:
    text = source.read_text(encoding="utf-8")
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return b"\xff\xfe" + "".join(line + "\r\n" for line in lines).encode("utf-16-le")


def main(arguments: list[str]) -> int:
    check = "--check" in arguments
    paths = [a for a in arguments if a != "--check"]
    if len(paths) == 2:
        source, target = map(pathlib.Path, paths)
    elif not paths:
        source, target = RESOURCES / "lcmsg.utf8.txt", RESOURCES / "lcmsg.gli"
    else:
        print(__doc__, file=sys.stderr)
        return 2
    wanted = catalogue_bytes(source)
    if check:
        if not target.exists() or target.read_bytes() != wanted:
            print(f"{target} is out of date: run tools/make_lcmsg.py", file=sys.stderr)
            return 1
        return 0
    target.write_bytes(wanted)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
