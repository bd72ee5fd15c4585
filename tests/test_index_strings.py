"""Python values as index strings: what add_record stores and filter looks up."""

import enum
import math
import re
import struct
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, settings, strategies as st

from tovra_runtime import MetadataCore


class Color(enum.IntEnum):
    RED = 3


class OwnStr(str):
    def __str__(self):
        return "not this"


def stored_under(value, text):
    """True when a record given value in a field is found by the exact text."""
    core = MetadataCore()
    core.add_record("c", "n", "", {"f": value})
    return core.filter({"f": text}) == ["c"]


@pytest.mark.parametrize(
    "value, text",
    [
        ("  ab c \n", "ab c"),
        (OwnStr(" own "), "own"),
        (True, "True"),
        (False, "False"),
        (0, "0"),
        (-7, "-7"),
        (-(2**63), "-9223372036854775808"),
        (Color.RED, "3"),
        (2**63, "9223372036854776000"),
        (12345678901234567890, "12345678901234567000"),
        (10**400, str(10**400)),
        (1.0, "1"),
        (100.0, "100"),
        (0.1, "0.1"),
        (123.456, "123.456"),
        (-2.5, "-2.5"),
        (1e-7, "0.0000001"),
        (1.5e-7, "0.00000015"),
        (1e20, "100000000000000000000"),
        (0.1 + 0.2, "0.30000000000000004"),
        (1 / 3, "0.3333333333333333"),
        (-0.0, "-0"),
        (math.nan, "NaN"),
        (-math.inf, "-inf"),
        (math.inf, "inf"),
        (Decimal("1.10"), "1.1"),
        (Fraction(1, 3), "0.3333333333333333"),
        (Decimal("sNaN"), "sNaN"),
        (b"ab", "b'ab'"),
        ((1, 2), "(1, 2)"),
        ({"a": 1}, "{'a': 1}"),
        (frozenset({5}), "frozenset({5})"),
        ("\ud800", "\ufffd\ufffd\ufffd"),
    ],
    ids=repr,
)
def test_scalar_texts(value, text):
    assert stored_under(value, text)


def test_numpy_bool_by_its_type_name():
    bool_ = type("bool_", (), {"__module__": "numpy", "__bool__": lambda self: True, "__str__": lambda self: "x"})
    not_numpy = type("bool_", (), {"__module__": "other", "__bool__": lambda self: True, "__str__": lambda self: "x"})
    assert stored_under(bool_(), "True")
    assert stored_under(not_numpy(), "x")


@pytest.mark.parametrize("blank", [None, "", "   ", "\u3000", []], ids=repr)
def test_blank_values_are_no_value(blank):
    core = MetadataCore()
    core.add_record("c", "n", "", {"f": blank})
    assert core.filter({"f": ""}) == []
    assert core.filter({"f__not": ["", " "]}) == ["c"]


def test_str_that_raises_fails_the_call_unchanged():
    class Bad:
        def __str__(self):
            raise ValueError("boom")

    core = MetadataCore()
    with pytest.raises(ValueError, match="^boom$"):
        core.add_record("c", "n", "", {"f": Bad()})
    with pytest.raises(ValueError, match="^boom$"):
        core.filter({"f": Bad()})


def python_float_text(x):
    """repr's shortest digits laid out in plain decimal form, never an exponent."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    sign = "-" if math.copysign(1, x) < 0 else ""
    return sign + format(Decimal(repr(abs(x))).normalize(), "f")


@settings(max_examples=300, deadline=None)
@given(st.integers(min_value=0, max_value=2**64 - 1))
def test_float_text_agrees_with_repr(bits):
    x = struct.unpack("<d", struct.pack("<Q", bits))[0]
    text = python_float_text(x)
    assert re.fullmatch(r"-?(\d+(\.\d+)?|NaN|inf)", text)
    if not math.isnan(x) and not math.isinf(x):
        assert float(text) == x
    assert stored_under(x, text)
