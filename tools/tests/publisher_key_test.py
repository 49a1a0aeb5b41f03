"""The publisher's key tool and the build's check of a key list, run on the build host with
openssl: a new key is private and never overwritten, its public line is what the launcher
carries, the r||s form of a signature is what openssl signed, and the key list check lets only a
usable list into a build.
"""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("VEX_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import publisher_key  # noqa: E402

TOOL = os.path.join(SOURCE, "tools", "publisher_key.py")
CHECK = os.path.join(SOURCE, "cmake", "check-publisher-keys.py")
# A point of P-256 (the curve's generator), and the same with Y changed: off the curve.
GENERATOR = ("6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
             "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5")
OFF_CURVE = GENERATOR[:-1] + "4"


def run(*arguments, stdin=None):
    return subprocess.run([sys.executable, *arguments], input=stdin, capture_output=True)


def der_integer(number):
    body = number.to_bytes(max(1, (number.bit_length() + 8) // 8), "big")  # room for the sign
    return bytes([0x02, len(body)]) + body


def der_signature(r, s):
    body = der_integer(r) + der_integer(s)
    return bytes([0x30, len(body)]) + body


class PublisherKeyTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.key = os.path.join(self.folder.name, "publisher.pem")

    def tearDown(self):
        self.folder.cleanup()

    def test_a_new_key_is_private_and_never_overwritten(self):
        made = run(TOOL, "new", self.key)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(self.key).st_mode), 0o600)
        with open(self.key, "rb") as file:
            first = file.read()
        self.assertIn(b"EC PRIVATE KEY", first)

        again = run(TOOL, "new", self.key)
        self.assertEqual(again.returncode, 1)
        self.assertIn(b"not overwritten", again.stderr)
        with open(self.key, "rb") as file:
            self.assertEqual(file.read(), first)

    def test_the_public_line_is_the_keys_point_and_a_usable_key_list(self):
        self.assertEqual(run(TOOL, "new", self.key).returncode, 0)
        line = run(TOOL, "public", self.key).stdout.decode().strip()
        self.assertRegex(line, r"^[0-9a-f]{128}$")
        text = subprocess.run(["openssl", "ec", "-in", self.key, "-noout", "-text"],
                              capture_output=True).stdout.decode()
        # openssl prints the public point as "04:" then X and Y, wrapped over lines.
        point = "".join(text.split("pub:")[1].split("ASN1")[0].split()).replace(":", "")
        self.assertEqual(point, "04" + line)
        keys = os.path.join(self.folder.name, "keys.txt")
        with open(keys, "w") as file:
            file.write(line + "\n")
        self.assertEqual(run(CHECK, keys).returncode, 0)

    def test_a_signature_in_r_s_form_verifies_with_openssl(self):
        self.assertEqual(run(TOOL, "new", self.key).returncode, 0)
        message = b"vexlaunch manifest 1\nkind game\n" * 50
        for _ in range(8):
            raw = publisher_key.sign(self.key, message)
            self.assertEqual(len(raw), 64)
            r, s = int.from_bytes(raw[:32], "big"), int.from_bytes(raw[32:], "big")
            signature = os.path.join(self.folder.name, "signature.der")
            public = os.path.join(self.folder.name, "public.pem")
            with open(signature, "wb") as file:
                file.write(der_signature(r, s))
            subprocess.run(["openssl", "ec", "-in", self.key, "-pubout", "-out", public],
                           capture_output=True, check=True)
            verified = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public,
                                       "-signature", signature], input=message,
                                      capture_output=True)
            self.assertEqual(verified.stdout.strip(), b"Verified OK")

    def test_der_signatures_of_every_integer_length_become_32_plus_32_bytes(self):
        cases = [
            ("small numbers", 1, 2),
            ("high bit set: DER adds a zero byte", 0xFF << 248, 0x80 << 248),
            ("short r: DER drops leading zeros", 0x7F << 232, (1 << 255) + 5),
            ("largest", (1 << 256) - 1, (1 << 256) - 2),
        ]
        for what, r, s in cases:
            with self.subTest(what):
                raw = publisher_key.der_to_raw(der_signature(r, s))
                self.assertEqual(raw, r.to_bytes(32, "big") + s.to_bytes(32, "big"))
        for what, der in [("not a sequence", b"\x31\x06\x02\x01\x01\x02\x01\x01"),
                          ("not an integer", b"\x30\x06\x03\x01\x01\x02\x01\x01")]:
            with self.subTest(what):
                with self.assertRaises(publisher_key.KeyProblem):
                    publisher_key.der_to_raw(der)


class KeyListCheckTest(unittest.TestCase):
    def test_only_a_usable_key_list_passes(self):
        cases = [
            ("one key", GENERATOR + "\n", 0),
            ("comments, blank lines and CRLF", f"# keys\r\n\r\n{GENERATOR}\r\n# old\r\n", 0),
            ("no line end at the end", GENERATOR, 0),
            ("eight keys", (GENERATOR + "\n") * 8, 0),
            ("nine keys", (GENERATOR + "\n") * 9, 1),
            ("empty", "", 1),
            ("only comments", "# none yet\n", 1),
            ("upper-case hex", GENERATOR.upper() + "\n", 1),
            ("a line cut short", GENERATOR[:-2] + "\n", 1),
            ("a space after the key", GENERATOR + " \n", 1),
            ("no point of the curve", OFF_CURVE + "\n", 1),
            ("a private key's PEM", "-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n", 1),
        ]
        with tempfile.TemporaryDirectory() as folder:
            keys = os.path.join(folder, "keys.txt")
            copy = os.path.join(folder, "copy.txt")
            for what, text, expected in cases:
                with self.subTest(what):
                    with open(keys, "w", newline="") as file:
                        file.write(text)
                    if os.path.exists(copy):
                        os.remove(copy)
                    checked = run(CHECK, keys, copy)
                    self.assertEqual(checked.returncode, expected, checked.stderr)
                    # Only a list that passes is handed on to the resource.
                    self.assertEqual(os.path.exists(copy), expected == 0)
                    if expected:
                        self.assertIn(b"publisher keys", checked.stderr)


if __name__ == "__main__":
    unittest.main()
