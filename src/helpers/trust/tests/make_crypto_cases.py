#!/usr/bin/env python3
"""make_crypto_cases.py OUT KEYS

Fixtures of the hashing and signature tests, made at build time with hashlib and openssl:
  big.bin          a file of several megabytes (not a multiple of any read size)
  big.sha256       its digest as hashlib computes it, in hex
  message.txt      a text to sign (shaped like a manifest's signed part)
  publisher.sig    its signature by KEYS/publisher.pem, r||s (64 bytes)
  other.sig        its signature by KEYS/other.pem
"""
import hashlib
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "tools"))
import publisher_key  # noqa: E402

BIG_SIZE = 5 * 1024 * 1024 + 333


def main(arguments):
    if len(arguments) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, keys = pathlib.Path(arguments[0]), pathlib.Path(arguments[1])
    out.mkdir(parents=True, exist_ok=True)
    big = random.Random(18).randbytes(BIG_SIZE)
    (out / "big.bin").write_bytes(big)
    (out / "big.sha256").write_text(hashlib.sha256(big).hexdigest() + "\n")
    message = (b"vexlaunch manifest 1\nkind game\nsequence 12\nversion 1050\n"
               b"signed 1797465600\ndownload " + hashlib.sha256(big).hexdigest().encode() +
               b" 5243213 full.cab\n")
    (out / "message.txt").write_bytes(message)
    for name in ("publisher", "other"):
        (out / f"{name}.sig").write_bytes(publisher_key.sign(str(keys / f"{name}.pem"), message))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
