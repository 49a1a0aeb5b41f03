#!/usr/bin/env python3
"""make-test-keys.py FOLDER

Makes the test build's own key pairs (never committed, made anew in each build folder):
  publisher.pem        the key the test releases are signed with
  publisher_keys.txt   its public line: the key list the test launcher carries
  other.pem            a second key, for releases signed by someone else
  other_keys.txt       its public line
"""
import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
import publisher_key  # noqa: E402


def main(arguments):
    if len(arguments) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = pathlib.Path(arguments[0])
    folder.mkdir(parents=True, exist_ok=True)
    try:
        for name in ("publisher", "other"):
            key = folder / f"{name}.pem"
            # A key left by a run that stopped half-way is replaced with the rest of the set.
            key.unlink(missing_ok=True)
            publisher_key.new_key(str(key))
            line = publisher_key.public_line(str(key))
            (folder / f"{name}_keys.txt").write_text(f"{line}\n")
    except publisher_key.KeyProblem as problem:
        print(f"make-test-keys: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
