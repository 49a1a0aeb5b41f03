#!/usr/bin/env python3
"""The publisher's signing key: makes one, and prints the public line the launcher is built with.

A release is signed with an ECDSA P-256 key. The private key stays with the publisher (never in
the repository); its public half is written, one key per line as 128 lowercase hex digits (X then
Y of the curve point), into the file named by the CMake cache variable VEX_PUBLISHER_KEYS, which
the launcher carries.

    tools/publisher_key.py new KEY.pem        make a private key (mode 600; never overwrites)
    tools/publisher_key.py public KEY.pem     print the key's public line
    tools/publisher_key.py sign KEY.pem FILE  print the signature of FILE as r||s in 128 hex

All cryptography is openssl's command line tool.
"""
import os
import subprocess
import sys

# The DER form of a P-256 public key (SubjectPublicKeyInfo) ends in the uncompressed point:
# 0x04, then X and Y of 32 bytes each.
_POINT_SIZE = 65
_COORDINATE_SIZE = 32


class KeyProblem(Exception):
    pass


def _openssl(arguments, stdin=None):
    try:
        done = subprocess.run(["openssl", *arguments], input=stdin, capture_output=True)
    except FileNotFoundError:
        raise KeyProblem("openssl is not installed")
    if done.returncode != 0:
        raise KeyProblem(done.stderr.decode(errors="replace").strip() or "openssl failed")
    return done.stdout


def new_key(path):
    """Writes a new P-256 private key in PEM to `path`, readable by its owner only."""
    pem = _openssl(["ecparam", "-name", "prime256v1", "-genkey", "-noout"])
    # O_EXCL: an existing key is never replaced, however the file came to be there.
    try:
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    except FileExistsError:
        raise KeyProblem(f"{path} exists already; it is not overwritten")
    with os.fdopen(descriptor, "wb") as file:
        file.write(pem)
    os.chmod(path, 0o600)  # whatever the umask let through


def public_line(path):
    """The 128 lowercase hex digits of the key's public point, X then Y."""
    der = _openssl(["ec", "-in", path, "-pubout", "-outform", "DER"])
    point = der[-_POINT_SIZE:]
    if len(der) < _POINT_SIZE or point[0] != 0x04:
        raise KeyProblem(f"{path} is not a P-256 key")
    curve = _openssl(["ec", "-in", path, "-noout", "-text"])
    if b"prime256v1" not in curve and b"P-256" not in curve:
        raise KeyProblem(f"{path} is not a P-256 key")
    return point[1:].hex()


def _der_length(der, at):
    length = der[at]
    at += 1
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(der[at:at + count], "big")
        at += count
    return length, at


def der_to_raw(der):
    """An ECDSA signature as openssl writes it (DER SEQUENCE of two INTEGERs) as r||s."""
    if len(der) < 8 or der[0] != 0x30:
        raise KeyProblem("not a DER signature")
    _, at = _der_length(der, 1)
    raw = b""
    for _ in range(2):
        if der[at] != 0x02:
            raise KeyProblem("not a DER signature")
        length, at = _der_length(der, at + 1)
        number = int.from_bytes(der[at:at + length], "big")
        at += length
        raw += number.to_bytes(_COORDINATE_SIZE, "big")
    return raw


def sign(path, message):
    """The r||s signature (64 bytes) of `message` with the private key at `path`."""
    return der_to_raw(_openssl(["dgst", "-sha256", "-sign", path], stdin=message))


def main(arguments):
    try:
        if len(arguments) == 2 and arguments[0] == "new":
            new_key(arguments[1])
            print(f"made {arguments[1]}; keep it private, and keep a copy in a safe place")
            return 0
        if len(arguments) == 2 and arguments[0] == "public":
            print(public_line(arguments[1]))
            return 0
        if len(arguments) == 3 and arguments[0] == "sign":
            with open(arguments[2], "rb") as file:
                print(sign(arguments[1], file.read()).hex())
            return 0
    except (KeyProblem, OSError) as problem:
        print(f"publisher_key: {problem}", file=sys.stderr)
        return 1
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
