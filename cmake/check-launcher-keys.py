#!/usr/bin/env python3
"""check-launcher-keys.py LAUNCHER KEYS FLOOR
   check-launcher-keys.py --carried-by PATCHER KEYS FLOOR

Static check that the product's launcher is keyed: it carries the publisher key list KEYS, byte
for byte, as its RCDATA resource "PUBLISHER_KEYS", and the lowest release sequence it accepts,
FLOOR, as "SEQUENCE_FLOOR". A launcher without them checks nothing it downloads while it runs as
administrator, and nothing that runs under Wine here would tell. With --carried-by the launcher
checked is the one the patcher PATCHER carries (resource PatchFiles 107), which it installs.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_resources import RT_RCDATA, Image, Malformed, resource_data  # noqa: E402

CARRIED_TYPE = "PatchFiles"
CARRIED_LAUNCHER = 107  # IDR_CARRIED_LAUNCHER of src/programs/vexpatch/resource_ids.h


def one_resource(image, kind, name):
    found = resource_data(image, kind, name)
    if len(found) != 1:
        raise Malformed(f"it carries {len(found)} resources {name!r}, not one")
    return found[0]


def check(launcher, keys, floor, program):
    try:
        image = Image(launcher)
        carried_keys = one_resource(image, RT_RCDATA, "PUBLISHER_KEYS")
        carried_floor = one_resource(image, RT_RCDATA, "SEQUENCE_FLOOR").rstrip(b"\0")
    except Malformed as problem:
        print(f"FAIL: {program}: {problem}")
        return 1
    if carried_keys != keys:
        print(f"FAIL: {program}: its PUBLISHER_KEYS differ from the configured key list")
        return 1
    if carried_floor != floor.encode():
        print(f"FAIL: {program}: its SEQUENCE_FLOOR is {carried_floor!r}, not {floor!r}")
        return 1
    lines = [line for line in keys.splitlines() if line.strip() and not line.startswith(b"#")]
    print(f"{program}: {len(lines)} publisher key(s), lowest sequence {floor}")
    return 0


def main():
    arguments = sys.argv[1:]
    carried = arguments[:1] == ["--carried-by"]
    if carried:
        arguments = arguments[1:]
    if len(arguments) != 3:
        print(__doc__)
        return 2
    program, keys_path, floor = arguments
    with open(program, "rb") as f:
        data = f.read()
    with open(keys_path, "rb") as f:
        keys = f.read()
    try:
        if carried:
            launcher = one_resource(Image(data), CARRIED_TYPE, CARRIED_LAUNCHER)
            return check(launcher, keys, floor, f"the launcher that {program} carries")
        return check(data, keys, floor, program)
    except Malformed as problem:
        print(f"FAIL: {program}: {problem}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
