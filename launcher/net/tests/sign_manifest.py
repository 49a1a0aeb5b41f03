#!/usr/bin/env python3
"""Signs a release manifest for the tests, as the publisher's tool does.

    sign_manifest.py KEY.pem BODY OUT

BODY holds every line of the manifest before its signature; OUT gets BODY followed by the line
"signature <r||s as 128 lowercase hex digits>". openssl signs (ECDSA P-256 over SHA-256) and
writes DER, which is turned into the raw r||s form the launcher verifies. OUT appears whole (it is
written beside and renamed), so a test under Wine may wait for it to exist.
"""
import os
import subprocess
import sys


def der_integers(der: bytes) -> list[int]:
    """The two INTEGERs of a DER SEQUENCE (short lengths: a P-256 signature is at most 72 bytes)."""
    if der[0] != 0x30 or der[1] != len(der) - 2:
        raise ValueError("not a DER signature")
    values, at = [], 2
    while at < len(der):
        if der[at] != 0x02:
            raise ValueError("not an INTEGER")
        length = der[at + 1]
        values.append(int.from_bytes(der[at + 2:at + 2 + length], "big"))
        at += 2 + length
    return values


def main(key: str, body_path: str, out: str) -> int:
    with open(body_path, "rb") as f:
        body = f.read()
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key], input=body,
                         capture_output=True, check=True).stdout
    r, s = der_integers(der)
    signature = r.to_bytes(32, "big") + s.to_bytes(32, "big")
    part = out + ".part"
    with open(part, "wb") as f:
        f.write(body + b"signature " + signature.hex().encode() + b"\n")
    os.replace(part, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
