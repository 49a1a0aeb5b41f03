#!/usr/bin/env python3
"""check-publisher-keys.py KEYS [COPY]

Checks a publisher key list before the launcher is built with it, and (with COPY) writes the
checked bytes where the resource script takes them from. The launcher reads the same list at run
time and, keyed with a list it cannot use, refuses every release: a wrong file must stop the
build instead.

The list: one key per line, 128 lowercase hex digits (X then Y of a P-256 public point), "#"
comment lines and blank lines, LF or CRLF line ends, 1 to 8 keys. Each key must be a point of
the curve (a private key's PEM, a DER dump or a cut line is caught here).
"""
import re
import sys

MAX_KEYS = 8
# The curve P-256: y^2 = x^3 - 3x + b over the prime field p.
P = 0xFFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF
B = 0x5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B
KEY_LINE = re.compile(rb"[0-9a-f]{128}")


def problems_of(data: bytes):
    problems, keys = [], 0
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if line.endswith(b"\r"):
            line = line[:-1]
        if line == b"" or line.startswith(b"#"):
            continue
        if not KEY_LINE.fullmatch(line):
            problems.append(f"line {number}: not a key (128 lowercase hex digits, X then Y)")
            continue
        x, y = int(line[:64], 16), int(line[64:], 16)
        if x >= P or y >= P or (y * y - (x * x * x - 3 * x + B)) % P != 0:
            problems.append(f"line {number}: not a point of the P-256 curve")
            continue
        keys += 1
    if keys == 0 and not problems:
        problems.append("no key in the file")
    if keys > MAX_KEYS:
        problems.append(f"{keys} keys; the launcher carries at most {MAX_KEYS}")
    return problems


def main(arguments):
    if len(arguments) not in (1, 2):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(arguments[0], "rb") as file:
            data = file.read()
    except OSError as problem:
        print(f"publisher keys {arguments[0]}: {problem.strerror}", file=sys.stderr)
        return 1
    problems = problems_of(data)
    if problems:
        for problem in problems:
            print(f"publisher keys {arguments[0]}: {problem}", file=sys.stderr)
        print("make the line of a key with: tools/publisher_key.py public KEY.pem",
              file=sys.stderr)
        return 1
    if len(arguments) == 2:
        with open(arguments[1], "wb") as file:
            file.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
