"""add_record_payload: whole payloads, flattened into indexed fields."""

import pytest

from tovra_runtime import MetadataCore

A1 = {
    "code": "A1",
    "name": "甲",
    "pinyin": "jia|j",
    "market": "SH",
    "other": {"kept": "only stored"},
    "categories": {"industry": {"level1": "A", "level2": "B"}},
    "attributes": {"tags": ["a", "b"], "pe": 12.5, "st": False, "shares": 100, "note": None},
}


@pytest.fixture
def a1():
    core = MetadataCore()
    core.add_record_payload(A1)
    return core


@pytest.mark.parametrize(
    "field, value",
    [("market", "SH"), ("industry.level1", "A"), ("industry.level2", "B"), ("tags", "a"),
     ("tags", "b"), ("pe", "12.5"), ("pe", "12"), ("st", "False"), ("st", False), ("shares", 100),
     ("code", "A1"), ("name", "甲")],
)
def test_the_worked_example_is_found_by_its_flattened_fields(a1, field, value):
    assert a1.filter({field: value}) == ["A1"]


@pytest.mark.parametrize(
    "filters",
    [{"note": "None"}, {"pinyin": "jia"}, {"industry": "A"}, {"other": "only stored"}, {"other.kept": "only stored"},
     {"kept": "only stored"}, {"categories": "A"}, {"level1": "A"}, {"tags": "a|b"}],
    ids=repr,
)
def test_nothing_else_becomes_a_field(a1, filters):
    assert a1.filter(filters) == []


def test_the_whole_payload_is_stored_and_searchable(a1):
    assert a1.get("A1") == dict(sorted(A1.items()))
    a1.build()
    assert a1.find("说甲和 j 的事") == ["A1"]


def added(*records):
    core = MetadataCore()
    for record in records:
        core.add_record_payload(record)
    return core


CASES = [
    ("top-level market with spaces alone stays untrimmed", {"code": "c", "market": " SH "}, {"market": "SH"}, []),
    ("a second value makes the index trim each part",
     {"code": "c", "market": " SH ", "categories": {"market": "SZ"}}, {"market": ["SH", "SZ"]}, ["c"]),
    ("non-string market adds nothing", {"code": "c", "market": 5, "asset_type": ["x"]}, {"market": "5"}, []),
    ("categories market joins the top-level one",
     {"code": "c", "market": "SH", "categories": {"market": "SZ"}}, {"market": "SZ"}, ["c"]),
    ("categories as a list adds nothing", {"code": "c", "categories": ["x"]}, {"categories": "x"}, []),
    ("categories as a string adds nothing", {"code": "c", "categories": "x"}, {"categories": "x"}, []),
    ("tags trimmed and de-duplicated", {"code": "c", "attributes": {"tags": ["a", " a ", "", "b"]}},
     {"tags": "a", "tags__not": "c"}, ["c"]),
    ("a|b kept whole, indexed as a and b", {"code": "c", "attributes": {"t": "A|B"}}, {"t": "B"}, ["c"]),
    ("empty member name under an object", {"code": "c", "attributes": {"": {"x": 1}}}, {"x": 1}, ["c"]),
    ("empty member name with a scalar", {"code": "c", "attributes": {"": "v"}}, {"": "v"}, ["c"]),
    ("empty member name inside a field", {"code": "c", "attributes": {"a": {"": {"x": "v"}}}}, {"a..x": "v"}, ["c"]),
    ("JSON 1.0 keeps its fraction", {"code": "c", "attributes": {"f": 1.0}}, {"f": "1.0"}, ["c"]),
    ("Python 1.0 is looked up as 1", {"code": "c", "attributes": {"f": 1.0}}, {"f": 1.0}, ["c"]),
    ("a big int becomes a float", {"code": "c", "attributes": {"f": 10**20}}, {"f": "1e+20"}, ["c"]),
    ("negative integers", {"code": "c", "attributes": {"f": -3}}, {"f": -3}, ["c"]),
    ("nested arrays share the name", {"code": "c", "attributes": {"f": [["x"], [["y"]]]}}, {"f": "y"}, ["c"]),
]


@pytest.mark.parametrize("record, filters, codes", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_flattening_cases(record, filters, codes):
    assert added(record).filter(filters) == codes


def test_a_dotted_member_and_a_nested_one_feed_one_field():
    core = added({"code": "c", "attributes": {"a.b": "second", "a": {"b": "first"}}})
    assert core.filter({"a.b": "first"}) == ["c"] and core.filter({"a.b": "second"}) == ["c"]
    # The index splits the joined "first|second" at "|": no key holds both.
    assert core.filter({"a.b": "first|second"}) == []


def test_a_record_without_code_is_stored_under_the_empty_code():
    core = added({"name": "n", "code": 7}, {})
    assert core.filter({}) == ["", ""]
    assert core.get("") == {}
    assert core.filter({"name": "n"}) == [""]


def test_a_record_is_added_whole_or_not_at_all():
    class Bad:
        def __str__(self):
            raise ValueError("no str")

    core = added({"code": "ok", "market": "SH"})
    for record, error in [([], TypeError), (None, TypeError), ({"code": "x", "attributes": {1: 2}}, TypeError),
                          ({"code": "x", "a": [{"b": {None: 1}}]}, TypeError), ({"code": "x", "v": Bad()}, ValueError)]:
        with pytest.raises(error):
            core.add_record_payload(record)
    assert core.filter({}) == ["ok"] and core.get("x") is None
    assert core.filter({"market": "SH"}) == ["ok"]


@pytest.mark.parametrize(
    "record, message",
    [([], "argument 'record': 'list' object is not an instance of 'dict'"),
     (None, "argument 'record': 'None' is not an instance of 'dict'")],
    ids=["list", "None"],
)
def test_argument_errors(record, message):
    with pytest.raises(TypeError) as raised:
        MetadataCore().add_record_payload(record)
    assert str(raised.value) == message


def test_a_dict_subclass_is_accepted_and_other_mappings_are_not():
    import types

    class D(dict):
        pass

    core = MetadataCore()
    core.add_record_payload(D(code="c"))
    assert core.filter({}) == ["c"]
    with pytest.raises(TypeError, match="'mappingproxy' object is not an instance of 'dict'"):
        core.add_record_payload(types.MappingProxyType({"code": "d"}))


def test_a_code_given_again_adds_a_record():
    core = added({"code": "c", "market": "SH"}, {"code": "c", "market": "SZ"})
    assert core.filter({}) == ["c", "c"]
    assert core.filter({"market": "SH"}) == ["c"]
    assert core.get("c")["market"] == "SZ"
