"""Names as players' Windows takes them (tools/windows_names.py): the fold the publisher and the
launcher's core share, the core's generated table, and the publisher's refusal of names that
Windows would take as one, of device names and of names ending in a dot or a space.

Run by ctest (native) with VEX_SOURCE_DIR naming the source tree.
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("VEX_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))

import make_name_fold_table  # noqa: E402
import windows_names  # noqa: E402

PUBLISH_GAME = os.path.join(SOURCE, "tools", "publish_game.py")
TABLE = os.path.join(SOURCE, "src", "core", "text", "shift_jis_fold_table.cpp")


class WindowsNamesTest(unittest.TestCase):
    def test_the_checked_in_table_is_what_the_generator_makes(self):
        with open(TABLE, encoding="ascii", newline="") as f:
            self.assertEqual(f.read(), make_name_fold_table.table_source(),
                             "run tools/make_name_fold_table.py")

    def test_names_fold_as_windows_takes_them(self):
        # (a, b, one name to Windows)
        cases = [
            ("A.txt", "a.TXT", True),
            ("\uff21.txt", "\uff41.txt", True),          # fullwidth A, a
            ("\uff21", "A", False),                       # fullwidth and ASCII
            ("\u0391\u03a9", "\u03b1\u03c9", True),       # Greek
            ("\u0416\u0401", "\u0436\u0451", True),       # Cyrillic, io outside the run
            ("\u2160", "\u2170", True),                   # Roman numeral one
            ("\u30a2", "\u30a1", False),                  # katakana have no case
            ("\uff71", "\uff67", False),                  # nor half-width ones
            ("data/\uff21/x", "DATA/\uff41/X", True),
        ]
        for a, b, same in cases:
            with self.subTest(a=a, b=b):
                self.assertEqual(windows_names.folded(a) == windows_names.folded(b), same)
        # The code page's duplicate encodings are one name: the NEC and IBM Roman numeral one, the
        # IBM small one, and a kanji of the NEC-selected IBM row and the IBM row.
        for codes in ((0x8754, 0xFA4A, 0xEEEF, 0xFA40), (0xED40, 0xFA5C), (0x81E6, 0x879A, 0xFA5B)):
            with self.subTest(codes=[hex(c) for c in codes]):
                names = {windows_names.folded(c.to_bytes(2, "big").decode("cp932")) for c in codes}
                self.assertEqual(len(names), 1)

    def test_device_names_in_any_case_with_any_extension(self):
        cases = [("aux.txt", True), ("CON", True), ("nul.tar.gz", True), ("Com1.dat", True),
                 ("lpt9", True), ("con .txt", True), ("COM\u00b9", True), ("com0", False),
                 ("com10", False), ("auxiliary", False), ("xnul", False), ("console.txt", False)]
        for name, device in cases:
            with self.subTest(name):
                self.assertEqual(windows_names.is_device_name(name), device)

    def publish(self, files):
        """Runs the publisher on a game of `files` ("/"-separated names); (exit code, stderr)."""
        with tempfile.TemporaryDirectory() as folder:
            game = os.path.join(folder, "game")
            for name in files:
                path = os.path.join(game, *name.split("/"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(name.encode("utf-8"))
            config = os.path.join(folder, "launcher.gli")
            with open(config, "wb") as f:
                f.write(b'[LAUNCHER]\r\nVERSION = 1\r\nCDN_GAME_NAME = "vt"\r\nPATH1 = "p"\r\n')
            result = subprocess.run(
                [sys.executable, PUBLISH_GAME, game, os.path.join(folder, "host"),
                 "--launcher-gli", config, "--lcmsg", config, "--version", "1",
                 "--vexrez", "/nonexistent/vexrez"],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            self.assertFalse(os.path.exists(os.path.join(folder, "host", "p", "vt_patch")))
            return result.returncode, result.stderr

    def test_the_publisher_refuses_names_windows_would_not_keep_apart_or_open(self):
        # (files of the game, words the refusal must hold)
        cases = [
            (["data/Readme.txt", "data/README.TXT"], ["data/README.TXT and data/Readme.txt"]),
            (["data/\uff21.txt", "data/\uff41.txt"], ["data/\uff21.txt and data/\uff41.txt"]),
            (["game/Maps/a.dat", "game/maps/b.dat"], ["game/Maps and game/maps"]),
            (["Data/a.txt", "data"], ["Data and data"]),
            (["data/aux.txt"], ["data/aux.txt", "device"]),
            (["game/Sound/CON.wav"], ["game/Sound/CON.wav", "device"]),
            (["nul"], ["nul", "device"]),
            (["lpt1/x.txt"], ["lpt1/x.txt", "device"]),
            (["data/readme."], ["data/readme.", "end with a dot or a space"]),
            (["data./readme.txt"], ["data./readme.txt", "end with a dot or a space"]),
            (["data/readme "], ["data/readme ", "end with a dot or a space"]),
        ]
        for files, words in cases:
            with self.subTest(files=files):
                code, error = self.publish(files)
                self.assertNotEqual(code, 0)
                for word in words:
                    self.assertIn(word, error)


if __name__ == "__main__":
    unittest.main()
