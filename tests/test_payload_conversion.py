"""Payloads through add_record and get: Python objects to stored values and back."""

import json
import math
import sys
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, settings, strategies as st

from tovra_runtime import MetadataCore


def round_trip(payload):
    core = MetadataCore()
    core.add_record("c", "n", "", {}, payload)
    return core.get("c")


class Opaque:
    def __str__(self):
        return "opaque!"


class StrA(str):
    pass


class StrB(str):
    pass


@pytest.mark.parametrize(
    "value, expected",
    [
        ((1, "a"), [1, "a"]),
        ({3}, [3]),
        (frozenset({1}), "frozenset({1})"),
        (b"ab", "b'ab'"),
        (Opaque(), "opaque!"),
        (True, True),
        (False, False),
        (1, 1),
        (-1, -1),
        (1.0, 1.0),
        (-0.0, -0.0),
        (2**63, 9223372036854775808.0),
        (-(2**63), -(2**63)),
        (2**64 - 1, float(2**64 - 1)),
        (10**400, str(10**400)),
        (Decimal("1.5"), 1.5),
        (Fraction(1, 3), 1 / 3),
        (math.nan, None),
        (math.inf, None),
        (-math.inf, None),
        (Decimal("nan"), None),
        (Decimal("snan"), "sNaN"),
        (" a ", " a "),
        ("\ud800x", "\ufffd\ufffd\ufffdx"),
        ("甲乙", "甲乙"),
        ({}, {}),
        ([], []),
        (None, None),
    ],
    ids=repr,
)
def test_values_come_back_as_json_sees_them(value, expected):
    got = round_trip({"v": value})["v"]
    assert got == expected and type(got) is type(expected)
    if isinstance(expected, float):
        assert math.copysign(1, got) == math.copysign(1, expected)


def test_members_are_held_in_key_byte_order():
    got = round_trip({"b": 1, "a": 2, "B": 3, "é": 4, "z": {"y": 1, "x": 2}})
    assert list(got) == ["B", "a", "b", "z", "é"]
    assert list(got["z"]) == ["x", "y"]


def test_equal_key_texts_keep_the_later_value():
    assert round_trip({StrA("k"): 1, StrB("k"): 2}) == {"k": 2}


def test_a_non_str_key_at_any_depth_fails_without_adding():
    core = MetadataCore()
    for payload in ({1: "x", "a": 1}, {"a": [{"b": {None: 1}}]}):
        with pytest.raises(TypeError) as raised:
            core.add_record("c", "n", "", {}, payload)
        assert str(raised.value).endswith("is not an instance of 'str'")
        assert not str(raised.value).startswith("argument")
    assert core.filter({}) == [] and core.get("c") is None


def test_a_str_key_with_a_lone_surrogate_raises_unicode_encode_error():
    with pytest.raises(UnicodeEncodeError):
        round_trip({"\udc80": 1})


def test_str_that_raises_passes_unchanged():
    class Bad:
        def __str__(self):
            raise ZeroDivisionError("no text")

    with pytest.raises(ZeroDivisionError, match="no text"):
        round_trip({"v": Bad()})


def test_failed_scalar_tests_are_discarded():
    class Index:
        def __index__(self):
            return 7

    class FloatOnly:
        def __float__(self):
            return 2.5

    class Broken:
        def __index__(self):
            raise ValueError("ignored")

        def __float__(self):
            raise ValueError("ignored")

        def __str__(self):
            return "broken"

    assert round_trip({"a": Index(), "b": FloatOnly(), "c": Broken()}) == {"a": 7, "b": 2.5, "c": "broken"}


def test_nesting_is_bounded():
    def nested(depth):
        value = 0
        for _ in range(depth - 1):  # the payload dict itself is one level
            value = [value]
        return value

    assert round_trip({"v": nested(127)}) is not None
    with pytest.raises(ValueError, match="recursion limit exceeded"):
        round_trip({"v": nested(128)})
    looped = []
    looped.append(looped)
    with pytest.raises(ValueError, match="recursion limit exceeded"):
        round_trip({"v": looped})


def test_a_dict_changed_while_walked_fails():
    payload = {"a": None, "b": None}

    class Shrink:
        def __str__(self):
            del payload["b"]
            return "x"

    payload["a"] = Shrink()
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        round_trip(payload)

    swapped = {"a": None}

    class Swap:
        def __str__(self):  # same size, but the walk now meets one entry more than it began with
            del swapped["a"]
            swapped["c"] = 2
            return "x"

    swapped["a"] = Swap()
    with pytest.raises(RuntimeError, match="dictionary keys changed during iteration"):
        round_trip(swapped)


def test_get_returns_a_new_object_each_time():
    core = MetadataCore()
    core.add_record("c", "n", "", {}, {"list": [1]})
    first = core.get("c")
    first["list"].append(2)
    first["new"] = 1
    assert core.get("c") == {"list": [1]}


def test_get_uses_the_json_module_of_the_moment(monkeypatch):
    class FakeJson:
        @staticmethod
        def loads(text):
            return ("loaded", text)

    core = MetadataCore()
    core.add_record("c", "n", "", {}, {"b": [1.0, None, True, "\n"]})
    monkeypatch.setitem(sys.modules, "json", FakeJson)
    assert core.get("c") == ("loaded", '{"b":[1.0,null,true,"\\n"]}')


json_scalars = (
    st.none()
    | st.booleans()
    | st.integers(min_value=-(2**63), max_value=2**64 - 1)
    | st.floats(allow_nan=False, allow_infinity=False)
    | st.text()
)
json_values = st.recursive(
    json_scalars,
    lambda children: st.lists(children, max_size=4) | st.dictionaries(st.text(max_size=6), children, max_size=4),
    max_leaves=20,
)


def expected_after_round_trip(value):
    """What the engine gives back: dicts in key byte order, big ints as doubles."""
    if isinstance(value, dict):
        return {k: expected_after_round_trip(value[k]) for k in sorted(value, key=lambda k: k.encode())}
    if isinstance(value, list):
        return [expected_after_round_trip(v) for v in value]
    if isinstance(value, int) and not isinstance(value, bool) and value >= 2**63:
        return float(value)
    return value


@settings(max_examples=150, deadline=None)
@given(st.dictionaries(st.text(max_size=6), json_values, max_size=5))
def test_round_trip_matches_json_oracle(payload):
    got = round_trip(payload)
    expected = expected_after_round_trip(payload)
    assert got == expected
    assert json.dumps(got) == json.dumps(expected)  # key order and float text included
