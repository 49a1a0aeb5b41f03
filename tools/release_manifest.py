"""The signed release manifests that tools/publish_game.py writes beside what it publishes, so a
keyed launcher can tell the publisher's files from anybody else's.

A manifest is plain text, one field a line, each line ending in LF:

    vexlaunch manifest 1
    kind game                       (or launcher)
    sequence 12                     raised by every publish; launchers refuse a lower one
    version 1050                    CURR of gvi.dat, or VERSION of launcher.gli
    signed 1797465600               Unix seconds, UTC
    expires 1800057600              optional: refused from then on
    download <sha256> <size> <name>     a file the launcher downloads
    installed <sha256> <size> <name>    a file of the installed game (plain file or archive member)
    signature <r||s>                ECDSA P-256 over SHA-256 of every byte before this line

The signature is made by the openssl program with the publisher's PEM key (no cryptographic
library is needed here): openssl writes it in DER, which the launcher's platform does not read,
so it is turned into the raw r||s form, and checked once with openssl before it is written.
"""
import hashlib
import os
import subprocess
import tempfile

HEADER = b"vexlaunch manifest 1\n"
# What a launcher reads: a name of at most this many bytes, a line of at most 1024.
NAME_LIMIT = 259
LINE_LIMIT = 1024
SIGNATURE_HALF = 32


class ManifestError(Exception):
    pass


def sha256_and_size(path):
    digest, size = hashlib.sha256(), 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
            size += len(block)
    return digest.hexdigest(), size


def entry_line(kind, path, name):
    """A download or installed line for the file at `path`, named by the bytes `name`."""
    if not 1 <= len(name) <= NAME_LIMIT:
        raise ManifestError(f"{name!r}: a name must have 1 to {NAME_LIMIT} bytes")
    digest, size = sha256_and_size(path)
    line = f"{kind} {digest} {size} ".encode() + name + b"\n"
    if len(line) > LINE_LIMIT:
        raise ManifestError(f"{name!r}: the manifest line is longer than {LINE_LIMIT} bytes")
    return line


def unsigned_text(kind, sequence, version, signed_at, expires_at, entries):
    """Every byte the signature covers. `entries` are lines from entry_line."""
    lines = [HEADER, f"kind {kind}\n".encode(), f"sequence {sequence}\n".encode(),
             f"version {version}\n".encode(), f"signed {signed_at}\n".encode()]
    if expires_at is not None:
        lines.append(f"expires {expires_at}\n".encode())
    return b"".join(lines + list(entries))


def published_sequence(path):
    """The sequence number of the manifest at `path`, or 0 when there is none."""
    try:
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
    except FileNotFoundError:
        return 0
    for line in lines[:4]:
        if line.startswith(b"sequence ") and line[9:].isdigit():
            return int(line[9:])
    raise ManifestError(f"{path} holds no sequence number: mend or remove it before publishing")


# -- signing with the openssl program ------------------------------------------------------------

def openssl(arguments, data=None):
    result = subprocess.run(["openssl"] + arguments, input=data, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    if result.returncode != 0:
        words = result.stderr.decode("utf-8", "replace").strip()
        raise ManifestError(f"openssl {' '.join(arguments)} failed: {words}")
    return result.stdout


def public_key_line(key):
    """The key's public point as launchers hold it: 128 hex digits, X then Y. Refuses a key that
    is not a P-256 private key."""
    text = openssl(["ec", "-in", key, "-noout", "-text"]).decode("utf-8", "replace")
    if "prime256v1" not in text and "P-256" not in text:
        raise ManifestError(f"{key} is not a P-256 key (make one with "
                            f"openssl ecparam -name prime256v1 -genkey -noout -out KEY.pem)")
    spki = openssl(["ec", "-in", key, "-pubout", "-outform", "DER"])
    # The SubjectPublicKeyInfo of a P-256 key ends in the uncompressed point: 04, X, Y.
    point = spki[-65:]
    if point[0] != 4:
        raise ManifestError(f"{key}: its public point is not in the uncompressed form")
    return point[1:].hex()


def der_length(data, at):
    """(length, offset of the contents) of the DER length at `at`."""
    first = data[at]
    if first < 0x80:
        return first, at + 1
    count = first & 0x7F
    if count == 0 or count > 2:
        raise ManifestError("openssl's signature has a length form it should not have")
    return int.from_bytes(data[at + 1:at + 1 + count], "big"), at + 1 + count


def der_to_raw(der):
    """r||s, 32 bytes each, big-endian, of an ECDSA-Sig-Value SEQUENCE { INTEGER r, INTEGER s }."""
    if len(der) < 8 or der[0] != 0x30:
        raise ManifestError("openssl's signature is not a DER sequence")
    length, at = der_length(der, 1)
    if at + length != len(der):
        raise ManifestError("openssl's signature has bytes past its sequence")
    halves = []
    for _ in range(2):
        if at >= len(der) or der[at] != 0x02:
            raise ManifestError("openssl's signature does not hold two integers")
        length, at = der_length(der, at + 1)
        number = der[at:at + length]
        at += length
        # DER puts a zero byte before a number whose top bit is set; P-256 numbers fit 32 bytes.
        number = number.lstrip(b"\0")
        if len(number) > SIGNATURE_HALF:
            raise ManifestError("openssl's signature holds a number longer than 32 bytes")
        halves.append(number.rjust(SIGNATURE_HALF, b"\0"))
    if at != len(der):
        raise ManifestError("openssl's signature has bytes past its two integers")
    return halves[0] + halves[1]


def raw_to_der(raw):
    """The DER form of r||s, for openssl to check what the launcher will check."""
    def integer(half):
        number = half.lstrip(b"\0") or b"\0"
        if number[0] & 0x80:
            number = b"\0" + number
        return bytes([0x02, len(number)]) + number
    body = integer(raw[:SIGNATURE_HALF]) + integer(raw[SIGNATURE_HALF:])
    return bytes([0x30, len(body)]) + body


def sign(text, key):
    """The signature line for `text` (every byte before it), made with the PEM key `key` and
    checked, in the form the launcher reads, against the key's public half."""
    with tempfile.TemporaryDirectory() as folder:
        signed = os.path.join(folder, "signed")
        with open(signed, "wb") as f:
            f.write(text)
        raw = der_to_raw(openssl(["dgst", "-sha256", "-sign", key, signed]))
        # Checking the DER made back from r||s checks the conversion too.
        der, public = (os.path.join(folder, name) for name in ("signature.der", "public.pem"))
        with open(der, "wb") as f:
            f.write(raw_to_der(raw))
        with open(public, "wb") as f:
            f.write(openssl(["ec", "-in", key, "-pubout"]))
        result = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public, "-signature",
                                 der, signed], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0 or b"Verified OK" not in result.stdout:
            raise ManifestError("the signature just made does not verify: nothing was published")
    return f"signature {raw.hex()}\n".encode()


def signed_manifest(kind, sequence, version, signed_at, expires_at, entries, key):
    text = unsigned_text(kind, sequence, version, signed_at, expires_at, entries)
    return text + sign(text, key)
