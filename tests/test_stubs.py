"""The type stubs the wheel installs: mypy's stubtest against the imported module, and a
typed program that uses every method (typed_usage.py) checked by mypy --strict."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

USAGE = Path(__file__).with_name("typed_usage.py")

pytestmark = pytest.mark.usefixtures("installed_wheel")


def run_mypy(module, arguments, work_dir):
    """mypy run as a user's tool would be: from a folder of its own, finding the stubs where
    the wheel put them (no MYPYPATH, no build tree on the path)."""
    environment = {key: value for key, value in os.environ.items() if not key.startswith(("MYPY", "PYTHON"))}
    environment["MYPY_CACHE_DIR"] = str(work_dir / "cache")
    return subprocess.run([sys.executable, "-m", module, *arguments], cwd=work_dir, env=environment,
                          capture_output=True, text=True)


def test_stubtest_finds_stubs_and_module_agreeing(tmp_path):
    result = run_mypy("mypy.stubtest", ["tovra_runtime"], tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "Success: no issues found in 1 module" in result.stdout


def test_typed_usage_checks_under_strict_mypy(tmp_path):
    result = run_mypy("mypy", ["--strict", "--no-error-summary", str(USAGE)], tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
