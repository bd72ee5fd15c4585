"""get and get_many: payloads by code."""

import pytest

from tovra_runtime import MetadataCore


@pytest.fixture
def core():
    core = MetadataCore()
    core.add_record("A1", "甲", "jia", {}, {"v": 1})
    core.add_record("B2", "乙", "yi", {})
    return core


def test_get_finds_exact_codes_only(core):
    assert core.get("A1") == {"v": 1}
    assert core.get("X") is None
    assert core.get(" A1") is None
    assert core.get("") is None
    core.add_record("", "empty", "", {}, {"e": True})
    assert core.get("") == {"e": True}


def test_a_record_without_payload_returns_the_minimal_payload(core):
    assert core.get("B2") == {
        "asset_type": "", "attributes": {}, "categories": {}, "code": "B2",
        "market": "", "name": "乙", "pinyin": "yi", "region": "",
    }


def test_the_newest_record_of_a_code_wins(core):
    core.add_record("A1", "甲2", "", {}, {"v": 2})
    assert core.get("A1") == {"v": 2}
    assert core.get_many(["A1"]) == [{"v": 2}]


def test_get_many_keeps_the_order_asked_and_skips_unknown_codes(core):
    got = core.get_many(["A1", "X", "B2", "A1"])
    assert [p.get("v", p.get("code")) for p in got] == [1, "B2", 1]
    assert got[0] == got[2] and got[0] is not got[2]


@pytest.mark.parametrize("codes", [[], (), b"", range(0)], ids=repr)
def test_get_many_of_empty_sequences(core, codes):
    assert core.get_many(codes) == []


def test_get_many_takes_any_sequence_of_str(core):
    class Codes:
        def __getitem__(self, i):
            if i >= 2:
                raise IndexError
            return ["B2", "A1"][i]

    assert [p["code"] if "code" in p else p["v"] for p in core.get_many(Codes())] == ["B2", 1]
    assert len(core.get_many(("A1", "B2"))) == 2


def iterator():
    return iter(["A1"])


def generator():
    yield "A1"


@pytest.mark.parametrize(
    "codes, message",
    [
        ("A1", "argument 'codes': Can't extract `str` to a list"),
        (5, "argument 'codes': 'int' object is not an instance of 'Sequence'"),
        (None, "argument 'codes': 'None' is not an instance of 'Sequence'"),
        ({"A1": 1}, "argument 'codes': 'dict' object is not an instance of 'Sequence'"),
        ({"A1"}, "argument 'codes': 'set' object is not an instance of 'Sequence'"),
        (generator(), "argument 'codes': 'generator' object is not an instance of 'Sequence'"),
        (iterator(), "argument 'codes': 'list_iterator' object is not an instance of 'Sequence'"),
        (["A1", 5], "argument 'codes': 'int' object is not an instance of 'str'"),
        (["A1", None], "argument 'codes': 'None' is not an instance of 'str'"),
        (range(2), "argument 'codes': 'int' object is not an instance of 'str'"),
        (b"ab", "argument 'codes': 'int' object is not an instance of 'str'"),
    ],
    ids=["str", "int", "None", "dict", "set", "generator", "iterator", "int-item", "None-item", "range", "bytes"],
)
def test_get_many_argument_errors(core, codes, message):
    with pytest.raises(TypeError) as raised:
        core.get_many(codes)
    assert str(raised.value) == message
    assert raised.value.__cause__ is None


def test_get_many_errors_of_the_sequence_itself():
    class Raises(list):
        def __init__(self, error):
            super().__init__(["A1"])
            self.error = error

        def __iter__(self):
            raise self.error

    core = MetadataCore()
    with pytest.raises(TypeError, match=r"^argument 'codes': bad iteration$"):
        core.get_many(Raises(TypeError("bad iteration")))
    with pytest.raises(ValueError, match=r"^bad iteration$"):
        core.get_many(Raises(ValueError("bad iteration")))
    with pytest.raises(UnicodeEncodeError):
        core.get_many(["\ud800"])


def test_get_argument_errors(core):
    with pytest.raises(TypeError, match=r"^argument 'code': 'int' object is not an instance of 'str'$"):
        core.get(5)
    with pytest.raises(UnicodeEncodeError):
        core.get("\ud800")
