"""Containers whose len() lies: a length reported by Python code never sizes an allocation
and never changes an answer. Each entry point gets containers whose __len__ says something
else than what they hold; the answer must be the one that plain containers of the same
items give."""

import pytest

from tovra_runtime import MetadataCore


class LenError(Exception):
    pass


# What __len__ reports: huge (2**62 once aborted the process, 2**40 raised MemoryError),
# large, none, more than len() accepts, or an exception.
LIES = [2**62, 2**40, 10**8, 0, 2**63, -1, LenError]
LIE_IDS = ["2**62", "2**40", "10**8", "0", "2**63", "-1", "raises"]


def lying(base, lie):
    """A subclass of base whose __len__ reports lie (or raises it)."""

    def __len__(self):
        if lie is LenError:
            raise LenError("no length")
        return lie

    return type(f"Lying{base.__name__.title()}", (base,), {"__len__": __len__})


class LyingSequence:
    """A sequence by __getitem__ alone (iterated until IndexError), with a lying __len__."""

    def __init__(self, items, lie):
        self.items, self.lie = items, lie

    def __getitem__(self, i):
        return self.items[i]

    def __len__(self):
        if self.lie is LenError:
            raise LenError("no length")
        return self.lie


@pytest.fixture
def core():
    core = MetadataCore()
    core.add_record("A1", "甲", "", {"market": "SH|SZ", "ind": "fin.bank"}, {"v": 1})
    core.add_record("B2", "乙", "", {"market": "HK", "ind": "fin.ins"}, {"v": 2})
    core.add_record("C3", "丙", "", {"market": "SZ", "ind": "tech"}, {"v": 3})
    return core


@pytest.mark.parametrize("lie", LIES, ids=LIE_IDS)
@pytest.mark.parametrize("base", [list, tuple], ids=["list", "tuple"])
def test_get_many_takes_the_length_as_a_hint_only(core, base, lie):
    codes = ["C3", "X", "A1", "C3"]
    want = core.get_many(list(codes))
    assert [p["v"] for p in want] == [3, 1, 3]
    assert core.get_many(lying(base, lie)(codes)) == want
    assert core.get_many(LyingSequence(codes, lie)) == want


@pytest.mark.parametrize("lie", LIES, ids=LIE_IDS)
def test_get_many_iterates_what_the_sequence_yields(core, lie):
    class Yields(lying(list, lie)):
        def __iter__(self):
            return iter(["B2", "A1"])

    assert [p["v"] for p in core.get_many(Yields(["C3"] * 5))] == [2, 1]


@pytest.mark.parametrize("lie", LIES, ids=LIE_IDS)
def test_filter_values_and_keys_ignore_their_length(core, lie):
    cases = [
        ({"market": ["HK", "SH"]}, lying(list, lie)(["HK", "SH"])),
        ({"market": ("SZ",)}, lying(tuple, lie)(("SZ",))),
        ({"market": {"HK", "SZ"}}, lying(set, lie)({"HK", "SZ"})),
        ({"ind__not": ["fin"]}, lying(list, lie)(["fin"])),
    ]
    for plain, value in cases:
        key = next(iter(plain))
        want = core.filter(plain)
        assert want, plain
        assert core.filter({key: value}) == want
        assert core.filter(lying(dict, lie)({key: value})) == want
        assert core.filter({lying(str, lie)(key): value}) == want


@pytest.mark.parametrize("lie", LIES, ids=LIE_IDS)
def test_add_record_fields_payload_and_texts_ignore_their_length(lie):
    plain, lied = MetadataCore(), MetadataCore()
    Str, Dict, List = lying(str, lie), lying(dict, lie), lying(list, lie)
    payload = {"t": (1, 2), "s": {"x"}, "l": [1, {"k": "v"}], "d": {"a": None}}
    plain.add_record("K.1", "name", "p|q", {"f": ["a", "b.c"], "g": "x"}, payload)
    lied.add_record(
        Str("K.1"), Str("name"), Str("p|q"),
        Dict({"f": List(["a", "b.c"]), Str("g"): Str("x")}),
        Dict({
            "t": lying(tuple, lie)((1, 2)), "s": lying(set, lie)({"x"}),
            "l": List([1, Dict({"k": "v"})]), "d": Dict({"a": None}),
        }),
    )
    plain.add_record_payload({"code": "P", "market": "SH", "categories": {"c": ["x.y"]}})
    lied.add_record_payload(Dict({"code": Str("P"), "market": "SH", "categories": Dict({"c": List(["x.y"])})}))
    for engine in (plain, lied):
        engine.build()
    assert lied.get("K.1") == plain.get("K.1") == {"d": {"a": None}, "l": [1, {"k": "v"}], "s": ["x"], "t": [1, 2]}
    assert lied.get("P") == plain.get("P")
    for filters in ({}, {"f": "b"}, {"g": "x"}, {"code": "K"}, {"c": "x"}, {"market": "SH"}):
        assert lied.filter(filters) == plain.filter(filters), filters
    for text in ("K.1 and q", "name P", Str("pq")):
        assert lied.find(text) == plain.find(text)
    assert lied.get_many(List(["P", Str("K.1")])) == plain.get_many(["P", "K.1"])
