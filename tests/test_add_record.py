"""add_record: records with pre-flattened fields, added whole or not at all."""

import pytest

from tovra_runtime import MetadataCore


def snapshot_of(core, codes=("c", "d")):
    """What a caller can see of an engine: every code in doc-id order and the payloads."""
    return core.filter({}), [core.get(code) for code in codes]


def test_fields_are_indexed_as_converted():
    core = MetadataCore()
    core.add_record("c", "name", "pin|yin", {"f": ["x", "y", "x"], "n": [1, "1", True], "t": (1, 2),
                                            "nested": [["a", "b"]], "bar": "p|q"})
    for field, value in [("f", "x"), ("f", "y"), ("n", "1"), ("n", "True"), ("t", "(1, 2)"),
                         ("nested", "['a', 'b']"), ("bar", "p"), ("bar", "q"), ("code", "c"), ("name", "name")]:
        assert core.filter({field: value}) == ["c"], (field, value)
    assert core.filter({"pinyin": "pin"}) == []  # pinyin is no field
    assert core.filter({"bar": "p|q"}) == []  # no key holds "|"


def test_an_empty_fields_dict_indexes_code_and_name_only():
    core = MetadataCore()
    core.add_record("601.SH", "银行", "", {})
    assert core.filter({"code": "601"}) == ["601.SH"]
    assert core.filter({"name": "银行"}) == ["601.SH"]


def test_payload_none_and_omitted_store_the_minimal_payload_and_empty_dict_stays_empty():
    core = MetadataCore()
    core.add_record("a", "n", "p", {})
    core.add_record("b", "n", "p", {}, None)
    core.add_record("c", "n", "p", {}, payload={})
    assert core.get("a") == dict(core.get("b"), code="a")
    assert list(core.get("a")) == ["asset_type", "attributes", "categories", "code", "market", "name", "pinyin", "region"]
    assert core.get("c") == {}


def test_a_code_added_again_gets_a_new_doc_id():
    core = MetadataCore()
    core.add_record("c", "old", "", {"f": "x"}, {"v": 1})
    core.add_record("d", "other", "", {"f": "x"})
    core.add_record("c", "new", "", {"f": "y"}, {"v": 2})
    assert core.filter({}) == ["c", "d", "c"]
    assert core.filter({"f": "x"}) == ["c", "d"]  # the older record keeps its values
    assert core.filter({"name": "old"}) == ["c"]
    assert core.get("c") == {"v": 2}


def test_texts_are_stored_verbatim():
    core = MetadataCore()
    core.add_record(" X1 ", "", "", {})
    assert core.get(" X1 ")["code"] == " X1 "
    # The index holds the code as given, while filter trims what it looks up.
    assert core.filter({"code": " X1 "}) == [] and core.filter({"code": "X1"}) == []
    assert core.get("X1") is None


class Bad:
    def __str__(self):
        raise ValueError("no str")


def failing_calls():
    lone = "\ud800"
    return [
        (lambda c: c.add_record("c", "n", "", {1: "x"}), TypeError, "'int' object is not an instance of 'str'"),
        (lambda c: c.add_record("c", "n", "", {None: "x"}), TypeError, "'None' is not an instance of 'str'"),
        (lambda c: c.add_record("c", "n", "", {"f": ["ok", Bad()]}), ValueError, "no str"),
        (lambda c: c.add_record("c", "n", "", {"f": "x"}, {"p": Bad()}), ValueError, "no str"),
        (lambda c: c.add_record("c", "n", "", {}, {1: 2}), TypeError, "'int' object is not an instance of 'str'"),
        (lambda c: c.add_record("c", "n", "", {}, []), TypeError,
         "argument 'payload': 'list' object is not an instance of 'dict'"),
        (lambda c: c.add_record("c", 1, "", []), TypeError, "argument 'name': 'int' object is not an instance of 'str'"),
        (lambda c: c.add_record(lone, "n", "", {}), UnicodeEncodeError, None),
        (lambda c: c.add_record("c", "n", "", {lone: 1}), UnicodeEncodeError, None),
    ]


@pytest.mark.parametrize("call, error, message", failing_calls(),
                         ids=["int key", "None key", "value str raises", "payload str raises",
                              "payload int key", "payload list", "name int", "code surrogate", "key surrogate"])
def test_a_failed_add_changes_nothing(call, error, message):
    core = MetadataCore()
    core.add_record("d", "n", "", {"f": "x"})
    before = snapshot_of(core)
    with pytest.raises(error) as raised:
        call(core)
    if message is not None:
        assert str(raised.value) == message
    assert snapshot_of(core) == before
    assert core.filter({"f": "x"}) == ["d"] and core.filter({"name": "n"}) == ["d"]
    core.add_record("e", "n", "", {})  # the borrow was released
    assert core.filter({}) == ["d", "e"]


def test_fields_changed_during_the_walk_fail_the_call():
    core = MetadataCore()
    fields = {"a": None, "b": "x"}

    class Shrink:
        def __str__(self):
            fields.pop("b", None)
            return "v"

    fields["a"] = Shrink()
    with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
        core.add_record("c", "n", "", fields)

    swapped = {"a": None}

    class Swap:
        def __str__(self):
            swapped.pop("a", None)
            swapped["z"] = "w"
            return "v"

    swapped["a"] = Swap()
    with pytest.raises(RuntimeError, match="^dictionary keys changed during iteration$"):
        core.add_record("c", "n", "", swapped)
    assert core.filter({}) == []


def test_a_list_value_shrunk_during_its_walk_stops_at_its_current_length():
    core = MetadataCore()
    values = []

    class Shrink:
        def __str__(self):
            del values[1:]
            values.append("late")  # appended during the walk: never visited
            return "first"

    values.extend([Shrink(), "second", "third"])
    core.add_record("c", "n", "", {"f": values})
    assert core.filter({"f": "first"}) == ["c"]
    assert core.filter({"f": ["second", "third"]}) == []
    assert core.filter({"f": "late"}) == ["c"]  # position 1 now holds it, below both lengths


def test_subclasses_of_str_and_dict_are_accepted():
    class S(str):
        pass

    class D(dict):
        pass

    core = MetadataCore()
    core.add_record(S("c"), S("n"), S("p"), D(f=S(" v ")), D(k=1))
    assert core.filter({"f": "v"}) == ["c"] and core.get("c") == {"k": 1}
