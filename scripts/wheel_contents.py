"""Prints a repaired wheel's tags and vendored libraries; fails when a part is missing.

    python scripts/wheel_contents.py dist/tovra_runtime-*.whl
"""

import sys
import zipfile
from pathlib import PurePosixPath

# What every wheel of the project holds besides its metadata.
REQUIRED = ["tovra_runtime.abi3.so", "tovra_runtime/__init__.pyi", "tovra_runtime/py.typed"]
VENDORED_DIR = "tovra_runtime.libs/"


def main(path):
    with zipfile.ZipFile(path) as wheel:
        names = wheel.namelist()
        dist_info = next((n.split("/")[0] for n in names if n.endswith(".dist-info/WHEEL")), None)
        missing = [n for n in REQUIRED if n not in names]
        if dist_info is None:
            missing.append("*.dist-info/WHEEL")
        else:
            missing += [f"{dist_info}/{n}" for n in ("METADATA", "RECORD", "licenses/LICENSE") if f"{dist_info}/{n}" not in names]
        if missing:
            sys.exit(f"{path}: incomplete wheel, missing {', '.join(missing)}")
        wheel_info = wheel.read(f"{dist_info}/WHEEL").decode()
        vendored = [(PurePosixPath(i.filename).name, i.file_size) for i in wheel.infolist()
                    if i.filename.startswith(VENDORED_DIR) and not i.is_dir()]
    tags = [line.split(":", 1)[1].strip() for line in wheel_info.splitlines() if line.startswith("Tag:")]
    print(f"wheel: {PurePosixPath(path).name}")
    print(f"tags: {' '.join(tags)}")
    print(f"vendored libraries ({VENDORED_DIR}):")
    for name, size in sorted(vendored):
        print(f"  {name}  {size} bytes")
    if not vendored:
        print("  none")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
