"""tools/publish_game.py --signing-key: the two manifests it writes name every file a launcher
downloads and every installed file with their true hashes and sizes, line for line in the format
launchers read; the signature is the raw r||s that a P-256 verifier takes; every publish raises
the sequence number, and a lower one is refused unless a test asks for it.

Run by ctest (native); VEX_VEXREZ names a vexrez built for the build host.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))

import release_manifest  # noqa: E402
from sample_game import launcher_config, make_sample_game  # noqa: E402

PUBLISH_GAME = os.path.join(SOURCE, "tools", "publish_game.py")
CATALOGUE = os.path.join(SOURCE, "src", "programs", "vexlaunch", "lcmsg.gli")
VEXREZ = os.environ.get("VEX_VEXREZ", "vexrez")
HEX64 = "[0-9a-f]{64}"
NUMBER = "(0|[1-9][0-9]{0,18})"
ENTRY = re.compile(rb"^(download|installed) ([0-9a-f]{64}) (0|[1-9][0-9]{0,18}) ([^\x00-\x1f\x7f/]{1,259})$")
HEADER_LINES = [re.compile(p.encode()) for p in (
    r"^vexlaunch manifest 1$", r"^kind (game|launcher)$", rf"^sequence [1-9][0-9]{{0,18}}$",
    rf"^version -?{NUMBER}$", rf"^signed {NUMBER}$")]
EXPIRES = re.compile(rf"^expires {NUMBER}$".encode())
SIGNATURE = re.compile(rb"^signature ([0-9a-f]{128})$")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read_manifest(path):
    """{field: text}, [(kind, hash, size, name bytes)], signature bytes and the signed bytes of a
    manifest, each line checked against the format."""
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\n") and b"\r" not in data and b"\n\n" not in data, data
    lines = data[:-1].split(b"\n")
    fields = {}
    for pattern, line in zip(HEADER_LINES, lines):
        assert pattern.match(line), line
        key, _, value = line.partition(b" ")
        fields[key.decode()] = value.decode()
    rest = lines[len(HEADER_LINES):]
    if rest and EXPIRES.match(rest[0]):
        fields["expires"] = rest[0].split(b" ")[1].decode()
        rest = rest[1:]
    signature = SIGNATURE.match(rest[-1])
    assert signature, rest[-1]
    entries = []
    for line in rest[:-1]:
        match = ENTRY.match(line)
        assert match, line
        entries.append((match[1].decode(), match[2].decode(), int(match[3]), match[4]))
    signed = data[:data.rindex(b"signature ")]
    return fields, entries, bytes.fromhex(signature[1].decode()), signed


def der_integer(number):
    body = number.to_bytes((number.bit_length() + 8) // 8 or 1, "big")
    return bytes([2, len(body)]) + body


class SignedPublishTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.work = self.folder.name
        self.key = os.path.join(self.work, "publisher.pem")
        # The very command the README gives (the key file starts with the curve's parameters).
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-out", self.key],
                       check=True, stdout=subprocess.DEVNULL)
        self.host = os.path.join(self.work, "host")
        self.published = os.path.join(self.host, "vantorel", "patch")
        self.source = os.path.join(self.work, "source")
        make_sample_game(self.source, 1, sys.executable)
        self.config = os.path.join(self.work, "launcher.gli")
        with open(self.config, "wb") as f:
            f.write(launcher_config(207, "127.0.0.9"))

    def tearDown(self):
        self.folder.cleanup()

    def publish(self, *options, check=True):
        result = subprocess.run(
            [sys.executable, PUBLISH_GAME, self.source, self.host, "--launcher-gli", self.config,
             "--lcmsg", CATALOGUE, "--version", "3", "--vexrez", VEXREZ, *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check:
            self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result

    def published_bytes(self):
        found = {}
        for folder, _, files in os.walk(self.host):
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    found[os.path.join(folder, name)] = f.read()
        return found

    def manifest(self, relative):
        return read_manifest(os.path.join(self.published, *relative.split("/")))

    def assert_signature_verifies(self, signed, signature):
        """Checks r||s with openssl, through a DER form made here, apart from the publisher's."""
        r, s = (int.from_bytes(signature[i:i + 32], "big") for i in (0, 32))
        body = der_integer(r) + der_integer(s)
        paths = {name: os.path.join(self.work, name) for name in ("signed", "der", "public")}
        with open(paths["signed"], "wb") as f:
            f.write(signed)
        with open(paths["der"], "wb") as f:
            f.write(bytes([0x30, len(body)]) + body)
        subprocess.run(["openssl", "ec", "-in", self.key, "-pubout", "-out", paths["public"]],
                       check=True, stderr=subprocess.DEVNULL)
        result = subprocess.run(["openssl", "dgst", "-sha256", "-verify", paths["public"],
                                 "-signature", paths["der"], paths["signed"]],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(result.returncode, 0, result.stdout.decode())

    def test_the_manifests_vouch_for_every_published_file_in_the_launchers_format(self):
        package = os.path.join(self.work, "RazuRa.vte")
        with open(package, "wb") as f:
            f.write(b"updater")
        self.publish("--signing-key", self.key, "--launcher-package", package, CATALOGUE)

        fields, entries, signature, signed = self.manifest("vt_patch/game.manifest")
        self.assertEqual((fields["kind"], fields["sequence"], fields["version"]),
                         ("game", "1", "3"))
        self.assert_signature_verifies(signed, signature)
        found = {(kind, name): (digest, size) for kind, digest, size, name in entries}
        self.assertEqual(len(found), len(entries), "a name comes twice")
        expected = {("download", b"gvi.dat"): os.path.join(self.published, "vt_patch", "gvi.dat"),
                    ("download", b"full.cab"): os.path.join(self.published, "vt_full",
                                                            "full.cab")}
        for folder, _, files in os.walk(self.source):
            for name in files:
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, self.source)
                listed = relative.replace(os.sep, "\\").encode()
                expected[("installed", listed)] = path
                expected[("download", listed + b".cab")] = os.path.join(
                    self.published, "vt_patch", relative + ".cab")
        self.assertEqual(sorted(found), sorted(expected))
        for entry, path in expected.items():
            self.assertEqual(found[entry], (sha256(path), os.path.getsize(path)), entry)

        fields, entries, signature, signed = self.manifest("launcher.manifest")
        self.assertEqual((fields["kind"], fields["sequence"], fields["version"]),
                         ("launcher", "1", "207"))
        self.assert_signature_verifies(signed, signature)
        self.assertEqual(entries, [
            ("download", sha256(os.path.join(self.published, name)),
             os.path.getsize(os.path.join(self.published, name)), name.encode())
            for name in ("launcher.gli", "launcher.cab")])

    def test_each_publish_raises_the_sequence_and_a_lower_one_is_refused(self):
        def sequences():
            return [self.manifest(name)[0]["sequence"]
                    for name in ("launcher.manifest", "vt_patch/game.manifest")]
        steps = [
            # (options, accepted, sequences afterwards)
            ([], True, ["1", "1"]),
            ([], True, ["2", "2"]),
            (["--sequence", "2"], False, ["2", "2"]),
            (["--sequence", "1"], False, ["2", "2"]),
            (["--sequence", "9"], True, ["9", "9"]),
            (["--sequence", "4", "--allow-lower-sequence"], True, ["4", "4"]),
            ([], True, ["5", "5"]),
        ]
        for options, accepted, after in steps:
            with self.subTest(options=options):
                before = self.published_bytes()
                result = self.publish("--signing-key", self.key, *options, check=False)
                self.assertEqual(result.returncode == 0, accepted, result.stderr.decode())
                self.assertEqual(sequences(), after)
                if not accepted:
                    # Refused before anything was written.
                    self.assertEqual(self.published_bytes(), before)

    def test_an_expiry_is_signed_at_the_time_given_or_so_many_days_after_signing(self):
        self.publish("--signing-key", self.key, "--expires-in", "2")
        fields = self.manifest("vt_patch/game.manifest")[0]
        self.assertEqual(int(fields["expires"]), int(fields["signed"]) + 2 * 86400)
        self.publish("--signing-key", self.key, "--expires-at", "1900000000")
        for name in ("launcher.manifest", "vt_patch/game.manifest"):
            self.assertEqual(self.manifest(name)[0]["expires"], "1900000000")
        self.publish("--signing-key", self.key)
        self.assertNotIn("expires", self.manifest("vt_patch/game.manifest")[0])

    def test_the_floor_for_the_next_launchers_is_printed_and_no_expiry_is_warned_of(self):
        steps = [
            # (options, the floor printed or None, whether the missing expiry is warned of)
            (["--signing-key", self.key], "1", True),
            (["--signing-key", self.key, "--expires-in", "30"], "2", False),
            (["--signing-key", self.key, "--sequence", "40", "--expires-at", "4102444800"], "40",
             False),
            ([], None, False),
        ]
        for options, floor, warned in steps:
            with self.subTest(options=options):
                result = self.publish(*options)
                output, errors = result.stdout.decode(), result.stderr.decode()
                floors = re.findall(r"-DVEX_SEQUENCE_FLOOR=(\S+)", output)
                self.assertEqual(floors, [floor] if floor else [], output)
                self.assertEqual("never expires" in errors, warned, errors)
                if floor:
                    sequence = self.manifest("vt_patch/game.manifest")[0]["sequence"]
                    self.assertEqual(sequence, floor, "the floor is the release just published")

    def test_without_a_key_no_manifest_is_written_and_a_key_must_be_p256(self):
        self.publish()
        written = [name for _, _, files in os.walk(self.host) for name in files]
        self.assertEqual([name for name in written if name.endswith(".manifest")], [])
        self.assertNotEqual(self.publish("--sequence", "3", check=False).returncode, 0)
        other = os.path.join(self.work, "p384.pem")
        subprocess.run(["openssl", "ecparam", "-name", "secp384r1", "-genkey", "-noout", "-out",
                        other], check=True)
        result = self.publish("--signing-key", other, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"not a P-256 key", result.stderr)

    def test_der_signatures_of_every_length_become_r_and_s_of_32_bytes(self):
        cases = [
            # (r, s): numbers with the top bit set (DER puts a zero before them), short numbers
            # (DER drops their leading zero bytes), the smallest and the largest.
            (2**255 + 7, 2**256 - 1),
            (0x7F << 248, 1),
            (0x1234, 2**200),
            (1, 1),
        ]
        for r, s in cases:
            with self.subTest(r=hex(r), s=hex(s)):
                body = der_integer(r) + der_integer(s)
                raw = release_manifest.der_to_raw(bytes([0x30, len(body)]) + body)
                self.assertEqual(raw, r.to_bytes(32, "big") + s.to_bytes(32, "big"))
                self.assertEqual(release_manifest.raw_to_der(raw), bytes([0x30, len(body)]) + body)
        body = der_integer(1) + der_integer(2**256)
        malformed = [b"", b"\x30\x00", bytes([0x30, len(body)]) + body,
                     bytes([0x30, 6]) + der_integer(1) + der_integer(1) + b"\0"]
        for der in malformed:
            with self.subTest(der=der.hex()):
                with self.assertRaises(release_manifest.ManifestError):
                    release_manifest.der_to_raw(der)


if __name__ == "__main__":
    unittest.main(verbosity=2)
