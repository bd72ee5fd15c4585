"""Inputs that once cost the process its life, run in a child process whose address space
is limited to a few hundred MB over what it has at the start: dotted values of 64 KB and
1 MB (k levels each gave k copies of a growing prefix: 64 KB took a gigabyte), and
conversions whose copies outgrow the limit (MemoryError, and the object as it was)."""

import os
import subprocess
import sys
import textwrap

import pytest

SANITIZED = os.environ.get("TOVRA_SANITIZED") == "1"

# The child limits itself before it imports the module; under AddressSanitizer the shadow
# memory alone passes any such limit, so the limit is left out there.
PRELUDE = """
import resource, sys
if not {sanitized}:
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
    limit = size + {headroom_mb} * 2**20
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
from tovra_runtime import MetadataCore
"""


def run_limited(body, headroom_mb):
    script = PRELUDE.format(sanitized=SANITIZED, headroom_mb=headroom_mb) + textwrap.dedent(body)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-3000:]
    return done.stdout


@pytest.mark.parametrize("levels", [32000, 2**19], ids=["64KB", "1MB"])
def test_deep_dotted_values_in_every_place_cost_linear_memory(levels):
    out = run_limited(f"""
        levels = {levels}
        value = "a." * levels
        deepest = "a." * (levels - 1) + "a"
        middle = "a." * (levels // 2) + "a"
        core = MetadataCore()
        core.add_record(value, "n1", "", {{}})
        core.add_record("c2", value, "", {{}})
        core.add_record("c3", "n3", "", {{"f": value}})
        core.add_record_payload({{"code": "c4", "market": value}})
        for field, code in (("code", value), ("name", "c2"), ("f", "c3"), ("market", "c4")):
            for key in ("a", "a.a", middle, deepest):
                assert core.filter({{field: key}}) == [code], (field, len(key))
            for key in (value, deepest + ".a", "a.", "a.b"):
                assert core.filter({{field: key}}) == [], (field, len(key))
            assert core.filter({{field + "__not": deepest}}) == [c for c in (value, "c2", "c3", "c4") if c != code]
        assert core.get("c4")["market"] == value
        print("ok")
    """, headroom_mb=400)
    assert out.split() == ["ok"]


@pytest.mark.skipif(SANITIZED, reason="the address space cannot be limited under AddressSanitizer")
def test_an_allocation_that_fails_raises_memory_error_and_changes_nothing():
    # Each call copies one 16 MB str 24 times (384 MB) while it converts its argument,
    # past the limit; the str itself fits.
    out = run_limited("""
        big = "x" * 2**24
        core = MetadataCore()
        core.add_record("A", "n", "", {"f": "v"}, {"p": 1})
        calls = [
            lambda: core.get_many([big] * 24),
            lambda: core.add_record("B", "n", "", {"f": [big] * 24}),
            lambda: core.add_record("B", "n", "", {}, {"p": [big] * 24}),
            lambda: core.add_record_payload({"code": "B", "p": [big] * 24}),
            lambda: core.filter({"f": [big] * 24}),
        ]
        for call in calls:
            try:
                call()
            except MemoryError:
                pass
            else:
                raise AssertionError("no MemoryError")
            assert core.filter({}) == ["A"] and core.get("B") is None and core.get("A") == {"p": 1}
        core.add_record("B", "n", "", {"f": "w"})
        assert core.filter({"f": "w"}) == ["B"]
        print("ok")
    """, headroom_mb=300)
    assert out.split() == ["ok"]
