"""filter: conditions over the inverted index."""

import pytest
from hypothesis import given, settings, strategies as st

from tovra_runtime import MetadataCore


# value stored -> the index keys it must give; `absent` are near misses it must not give.
# add_record trims a value before the index sees it and filter trims what it looks up, so
# keys with white space at their ends are shown by the C++ tests of the index.
INDEX_KEYS = [
    ("SH", ["SH"], ["sh", "S"]),
    ("A.b", ["A", "A.b"], ["a", "a.b", "b"]),
    ("a.b.c", ["a", "a.b", "a.b.c"], ["b", "b.c", "c"]),
    ("601.SH", ["601", "601.SH"], ["SH"]),
    ("SH|SZ", ["SH", "SZ"], ["SH|SZ"]),
    (" SH | SZ ", ["SH", "SZ"], ["SH | SZ", "SH |"]),
    ("SH||SZ|", ["SH", "SZ"], [""]),
    (" a.b ", ["a", "a.b"], ["b"]),
    ("a . b", ["a", "a.b"], ["a . b", "a ."]),
    ("a b.c", ["a b", "a b.c"], ["a", "b.c"]),
    ("a..b", ["a", "a.b"], ["a..b", "a."]),
    (".x", [".x"], ["x", "."]),
    (" .x", [".x"], ["x"]),
    ("..x", [".x"], ["..x", "x"]),
    (".a.b", [".a", ".a.b"], ["a", "a.b"]),
    ("x.", ["x"], ["x."]),
    ("x.y|z", ["x", "x.y", "z"], ["x.y|z"]),
    ("a.b|a", ["a", "a.b"], ["b"]),
]
NO_KEY = [" | ", "|", ".", "..", " . "]


def one_record(value, field="f"):
    core = MetadataCore()
    core.add_record("c", "n", "", {field: value})
    return core


@pytest.mark.parametrize("value, keys, absent", INDEX_KEYS, ids=[repr(v) for v, _, _ in INDEX_KEYS])
def test_index_keys_of_a_value(value, keys, absent):
    core = one_record(value)
    for key in keys:
        assert core.filter({"f": key}) == ["c"], key
    for key in absent:
        assert core.filter({"f": key}) == [], key


@pytest.mark.parametrize("value", NO_KEY, ids=repr)
def test_values_that_give_no_key(value):
    core = one_record(value)
    for key in [value, value.strip(), "", ".", "|"]:
        assert core.filter({"f": key}) == []
    assert core.filter({"f__not": value}) == ["c"]


def test_fields_are_independent_and_the_empty_name_is_a_field():
    core = MetadataCore()
    core.add_record("a", "n", "", {"market": "SH", "": "e"})
    assert core.filter({"region": "SH"}) == []
    assert core.filter({"": "e"}) == ["a"] and core.filter({"market": "e"}) == []
    assert core.filter({"__not": "e"}) == []  # '__not' excludes by the field with the empty name


@pytest.fixture
def catalogue():
    core = MetadataCore()
    core.add_record("601.SH", "浦发", "", {"market": "SH|SZ", "region": "CN", "ind": "fin.bank"})
    core.add_record("000001.SZ", "平安", "", {"market": "SZ", "region": "CN", "ind": "fin.ins", "flag": True})
    core.add_record("0700.HK", "腾讯", "", {"market": "HK", "region": "HK", "ind": "tech", "pe": 1.0})
    core.add_record("601.SH", "浦发2", "", {"market": "SH", "region": "US"})
    return core


SEMANTICS = [
    ({}, ["601.SH", "000001.SZ", "0700.HK", "601.SH"]),
    ({"market": "SH"}, ["601.SH", "601.SH"]),
    ({"market": ["SH", "HK"]}, ["601.SH", "0700.HK", "601.SH"]),
    ({"market": ("HK",)}, ["0700.HK"]),
    ({"market": {"HK"}}, ["0700.HK"]),
    ({"market__not": "SH"}, ["000001.SZ", "0700.HK"]),
    ({"market__not__not": "SZ"}, ["0700.HK", "601.SH"]),
    ({"market": "SZ", "region": "CN"}, ["601.SH", "000001.SZ"]),
    ({"market": "SH", "market__not": "SH"}, []),
    ({"market": "SH|SZ"}, []),
    ({"market": "sh"}, []),
    ({"ind": "fin"}, ["601.SH", "000001.SZ"]),
    ({"ind": "fin.bank"}, ["601.SH"]),
    ({"code": "601"}, ["601.SH", "601.SH"]),
    ({"name": "平安"}, ["000001.SZ"]),
    ({"flag": True}, ["000001.SZ"]),
    ({"pe": 1}, ["0700.HK"]),
    ({"pe": 1.0}, ["0700.HK"]),
    ({"pe": "1.0"}, []),
    ({"never": "x"}, []),
    ({"never__not": "x"}, ["601.SH", "000001.SZ", "0700.HK", "601.SH"]),
    ({"market": None}, []),
    ({"market": ""}, []),
    ({"market": []}, []),
    ({"market": ()}, []),
    ({"market": set()}, []),
    ({"market__not": [None, "", "nope"]}, ["601.SH", "000001.SZ", "0700.HK", "601.SH"]),
    ({"a__no": "x"}, []),
]


@pytest.mark.parametrize("filters, codes", SEMANTICS, ids=[repr(f) for f, _ in SEMANTICS])
def test_filter_semantics(catalogue, filters, codes):
    assert catalogue.filter(filters) == codes
    assert catalogue.filter(dict(reversed(list(filters.items())))) == codes


def test_results_are_in_doc_id_order_not_code_order():
    core = MetadataCore()
    for code in ["b", "a", "c"]:
        core.add_record(code, "n", "", {"f": "x"})
    assert core.filter({"f": "x"}) == ["b", "a", "c"]


class Bad:
    def __str__(self):
        raise ZeroDivisionError("bad value")


def test_an_empty_engine():
    core = MetadataCore()
    assert core.filter({}) == [] and core.filter({"x": "y"}) == []
    with pytest.raises(ZeroDivisionError):
        core.filter({"x": Bad()})


def test_value_errors_of_examined_conditions_only(catalogue):
    with pytest.raises(ZeroDivisionError):
        catalogue.filter({"region": ["CN", "HK", "US"], "b": Bad()})
    try:  # which condition comes first is unspecified: either outcome is right
        assert catalogue.filter({"a": "no-such-value", "b": Bad()}) == []
    except ZeroDivisionError:
        pass


@pytest.mark.parametrize(
    "filters, message",
    [
        (None, "argument 'filters': 'None' is not an instance of 'dict'"),
        ([("a", 1)], "argument 'filters': 'list' object is not an instance of 'dict'"),
        ({1: "x"}, "argument 'filters': 'int' object is not an instance of 'str'"),
        ({None: "x"}, "argument 'filters': 'None' is not an instance of 'str'"),
        ({"market": "SH", 2.5: "x"}, "argument 'filters': 'float' object is not an instance of 'str'"),
    ],
    ids=["None", "list", "int key", "None key", "key after a good one"],
)
def test_argument_errors(catalogue, filters, message):
    with pytest.raises(TypeError) as raised:
        catalogue.filter(filters)
    assert str(raised.value) == message and raised.value.__cause__ is None


def test_a_bad_key_fails_even_when_another_condition_empties_the_result(catalogue):
    with pytest.raises(TypeError):
        catalogue.filter({"never": "x", 5: Bad()})
    with pytest.raises(UnicodeEncodeError):
        catalogue.filter({"never": "x", "\ud800": "y"})


def test_value_containers():
    core = MetadataCore()
    core.add_record("c", "n", "", {"f": ["frozenset({1})", "a"]})
    assert core.filter({"f": frozenset({1})}) == ["c"]

    class Raising(set):
        def __iter__(self):
            raise KeyError("iteration")

    with pytest.raises(KeyError):
        core.filter({"f": Raising({"a"})})

    items = []

    class Shrink:
        def __str__(self):
            del items[1:]
            items.append("late")
            return "nothing"

    items.extend([Shrink(), "a", "b"])
    assert core.filter({"f": items}) == []  # stops at the current length: 'late' is never read
    assert items == [items[0], "late"]


def test_dict_and_str_subclasses_are_accepted(catalogue):
    class D(dict):
        pass

    class S(str):
        pass

    assert catalogue.filter(D({S("market"): S("HK")})) == ["0700.HK"]


def test_equal_key_texts_keep_the_later_value(catalogue):
    class S(str):
        pass

    assert catalogue.filter({"market": "SH", S("market"): "HK"}) == ["0700.HK"]


@settings(max_examples=120, deadline=None)
@given(
    records=st.lists(st.dictionaries(st.sampled_from("fgh"), st.lists(st.sampled_from("abcd"), max_size=3), max_size=3),
                     max_size=12),
    conditions=st.dictionaries(st.sampled_from(["f", "g", "h", "f__not", "g__not", "x"]),
                               st.lists(st.sampled_from("abcde"), max_size=3), max_size=3),
)
def test_filter_agrees_with_set_algebra(records, conditions):
    core = MetadataCore()
    for i, fields in enumerate(records):
        core.add_record(f"r{i}", f"n{i}", "", fields)
    selected = set(range(len(records)))
    for key, values in conditions.items():
        field = key.removesuffix("__not")
        carrying = {i for i, fields in enumerate(records) if set(fields.get(field, [])) & set(values)}
        selected = selected - carrying if key.endswith("__not") else selected & carrying
    assert core.filter(conditions) == [f"r{i}" for i in sorted(selected)]
