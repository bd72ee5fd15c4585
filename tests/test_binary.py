"""The built library: one exported symbol, an abi3 file name, and a clean abi3 audit of the wheel."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tovra_runtime

LIBRARY = Path(tovra_runtime.__file__)
# The linker's own entry points, should a toolchain export them.
TOOLCHAIN_SYMBOLS = {"_init", "_fini"}


def test_library_file_name_is_abi3():
    assert LIBRARY.name == "tovra_runtime.abi3.so"


@pytest.mark.skipif(shutil.which("nm") is None, reason="nm is not installed")
def test_only_the_module_entry_is_exported():
    listing = subprocess.run(
        ["nm", "-D", "--defined-only", str(LIBRARY)], check=True, capture_output=True, text=True
    ).stdout
    symbols = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    assert "PyInit_tovra_runtime" in symbols
    assert symbols - TOOLCHAIN_SYMBOLS == {"PyInit_tovra_runtime"}


def test_abi3audit_passes_on_the_wheel():
    wheel = os.environ.get("TOVRA_WHEEL")
    if not wheel:
        pytest.skip("TOVRA_WHEEL names no wheel")
    assert "-cp310-abi3-" in Path(wheel).name
    result = subprocess.run(
        [sys.executable, "-m", "abi3audit", "--strict", wheel], capture_output=True, text=True
    )
    assert result.returncode == 0, result.stdout + result.stderr
