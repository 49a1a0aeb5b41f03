#!/usr/bin/env python3
"""Makes a signed release manifest (and, on request, the cabinet it vouches for) for the tests of
the keyed installation and update, the way the publisher does: SHA-256 and size of every file,
signed with ECDSA P-256 over SHA-256 by tools/publisher_key.py (openssl, r||s).

    sign_release.py KEY.pem INSTRUCTIONS OUT

INSTRUCTIONS holds one instruction a line, fields separated by tabs, done in order:
    line    <text>                   a header line of the manifest ("kind game", "sequence 5")
    cabinet <cabinet> <folder>       packs every file below <folder> into <cabinet> with gcab
    download|installed <name> <file> an entry: <name> as the manifest writes it, <file> hashed
Paths are the host's. The manifest is written to OUT.part and renamed to OUT when whole, so a
program that cannot wait for this one (a test under Wine) waits for OUT; a failure writes
OUT.failed with the reason.
"""
import hashlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import publisher_key  # noqa: E402  (the publisher's own signing, from the repository's tools)


def pack(cabinet, folder):
    names = []
    for root, _, files in os.walk(folder):
        for name in files:
            names.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    os.makedirs(os.path.dirname(cabinet), exist_ok=True)
    if os.path.exists(cabinet):
        os.remove(cabinet)
    subprocess.run(["gcab", "-c", "-z", cabinet] + sorted(names), cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)


def main():
    key, listing, out = sys.argv[1:4]
    text = b"vexlaunch manifest 1\n"
    with open(listing, encoding="utf-8") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            if fields[0] == "line":
                text += fields[1].encode() + b"\n"
            elif fields[0] == "cabinet":
                pack(fields[1], fields[2])
            else:
                with open(fields[2], "rb") as data:
                    content = data.read()
                text += (f"{fields[0]} {hashlib.sha256(content).hexdigest()} {len(content)} "
                         .encode() + fields[1].encode("cp932") + b"\n")
    text += b"signature " + publisher_key.sign(key, text).hex().encode() + b"\n"
    with open(out + ".part", "wb") as f:
        f.write(text)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    try:
        main()
    except Exception as failure:  # the waiting test shows the reason
        with open(sys.argv[3] + ".failed", "w") as f:
            f.write(repr(failure))
