#!/usr/bin/env python3
"""cmake/check-layers.py on small trees: the product's real tree passes it in every build, so these
cases show what it refuses (each changes one thing of a good tree)."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(os.environ.get("VEX_SOURCE_DIR", Path(__file__).resolve().parents[2]))
CHECK = SOURCE / "cmake" / "check-layers.py"


def good_tree():
    """Two layers: a core library and a helpers library that links it. Targets map to
    (layer, folder, links, {file: text})."""
    return {
        "vex_base": ("core", "src/core/base", [], {
            "path_join.cpp": '#include "src/core/base/path_join.h"\n',
            "path_join.h": "#pragma once\n",
        }),
        "vex_text": ("core", "src/core/text", [], {"code_page.cpp": "int CodePage();\n"}),
        "vex_download": ("helpers", "src/helpers/download", ["vex_base"], {
            "http_downloader.cpp": '#include "src/core/base/path_join.h"\n',
        }),
    }


def run_check(tree):
    with tempfile.TemporaryDirectory() as root:
        lines = ["layers\tcore;helpers"]
        for name, (layer, folder, links, files) in tree.items():
            for file, text in files.items():
                path = Path(root, folder, file)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            sources = ";".join(files)
            lines.append(f"target\t{name}\t{layer}\tSTATIC_LIBRARY\t{root}/{folder}\t"
                         f"{';'.join(links)}\t{sources}")
        report = Path(root, "layers.txt")
        report.write_text("\n".join(lines) + "\n")
        result = subprocess.run([sys.executable, str(CHECK), str(report), root],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return result.returncode, result.stdout


def moved_file(tree):
    # A file of the downloader put into the core's base folder, still listed by its target.
    layer, folder, links, files = tree["vex_download"]
    files["../../core/base/stray.cpp"] = "int Stray();\n"


def wrong_layer_folder(tree):
    layer, folder, links, files = tree["vex_text"]
    tree["vex_text"] = (layer, "src/helpers/text", links, files)


def shared_folder(tree):
    tree["vex_more"] = ("core", "src/core/base", [], {"more.cpp": "int More();\n"})


def library_and_library_folders(tree):
    tree["vex_helpers"] = ("helpers", "src/helpers", [], {"helper.cpp": "int Helper();\n"})


def upward_include(tree):
    tree["vex_text"][3]["code_page.cpp"] = '#include "src/helpers/download/http_downloader.cpp"\n'


def no_layer_folder(tree):
    layer, folder, links, files = tree["vex_base"]
    tree["vex_base"] = (layer, "src/base", links, files)


class CheckLayersTest(unittest.TestCase):
    def test_a_good_tree_passes(self):
        status, output = run_check(good_tree())
        self.assertEqual(status, 0, output)
        self.assertIn("every dependency points down", output)

    def test_each_fault_is_refused_and_named(self):
        cases = [
            (moved_file, "src/core/base/stray.cpp belongs to vex_download of "
                         "src/helpers/download but lies in the folder of vex_base"),
            (wrong_layer_folder, "vex_text (core) lies in src/helpers/text, not in src/core"),
            (no_layer_folder, "vex_base (core) lies in src/base, not in src/core"),
            (shared_folder, "src/core/base holds two targets"),
            (library_and_library_folders, "src/helpers is the library vex_helpers and holds "
                                          "library folders too"),
            (upward_include, "a target of the higher layer helpers"),
        ]
        for change, problem in cases:
            with self.subTest(change.__name__):
                tree = good_tree()
                change(tree)
                status, output = run_check(tree)
                self.assertEqual(status, 1, output)
                self.assertIn(problem, output)
                self.assertIn("layering: FAILED", output)


if __name__ == "__main__":
    unittest.main()
