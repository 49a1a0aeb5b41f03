#!/usr/bin/env python3
"""Signs a release manifest for the tests, with the publisher's own tool (tools/publisher_key.py:
ECDSA P-256 over SHA-256 by openssl, as r||s).

    sign_manifest.py KEY.pem BODY OUT

BODY holds every line of the manifest before its signature; OUT gets BODY followed by the line
"signature <128 lowercase hex digits>". OUT appears whole (written beside, then renamed), so a
test under Wine, which cannot wait for a host process, waits for OUT to exist.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import publisher_key  # noqa: E402


def main(key: str, body_path: str, out: str) -> int:
    with open(body_path, "rb") as f:
        body = f.read()
    signature = publisher_key.sign(key, body)
    with open(out + ".part", "wb") as f:
        f.write(body + b"signature " + signature.hex().encode() + b"\n")
    os.replace(out + ".part", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
