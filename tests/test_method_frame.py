"""The road of every method call: argument matching, conversion errors and the borrow."""

import pytest

from tovra_runtime import MetadataCore


def _implemented(call):
    try:
        call(MetadataCore())
    except NotImplementedError:
        return False
    except Exception:  # noqa: BLE001 - anything else is the method's own answer
        pass
    return True


needs_add_record = pytest.mark.skipif(
    not _implemented(lambda core: core.add_record("c", "n", "p", {})), reason="add_record is not implemented yet"
)
needs_filter = pytest.mark.skipif(not _implemented(lambda core: core.filter({})), reason="filter is not implemented yet")
needs_get = pytest.mark.skipif(not _implemented(lambda core: core.get("c")), reason="get is not implemented yet")


def assert_unborrowed(core):
    """A shared and an exclusive call both get past the borrow."""
    for call in (lambda: core.get("absent"), core.build):
        try:
            call()
        except NotImplementedError:
            pass


def raised_by(call):
    try:
        call()
    except Exception as error:  # noqa: BLE001
        return error
    return None


class OnStr:
    """A value that runs Python code when the engine takes its str()."""

    def __init__(self, action, text="v"):
        self.action = action
        self.text = text

    def __str__(self):
        self.action()
        return self.text


# --- argument matching and conversion ---------------------------------------------------

F = "MetadataCore."
TYPE_ERRORS = [
    # too many positional arguments
    ("get-too-many", lambda c: c.get("a", "b"), f"{F}get() takes 1 positional arguments but 2 were given"),
    ("load-too-many", lambda c: c.load_snapshot("a", "b", "c"),
     f"{F}load_snapshot() takes 2 positional arguments but 3 were given"),
    ("add-record-too-many", lambda c: c.add_record(1, 2, 3, 4, 5, 6),
     f"{F}add_record() takes from 4 to 5 positional arguments but 6 were given"),
    ("save-too-many", lambda c: c.save_snapshot("a", "b", "c", "d"),
     f"{F}save_snapshot() takes from 2 to 3 positional arguments but 4 were given"),
    ("too-many-before-keyword", lambda c: c.get("a", "b", "c", bogus=1),
     f"{F}get() takes 1 positional arguments but 3 were given"),
    # keywords
    ("unexpected-keyword", lambda c: c.find(txt="a"), f"{F}find() got an unexpected keyword argument 'txt'"),
    ("unexpected-non-ascii-keyword", lambda c: c.get(**{"cöde": "a"}),
     f"{F}get() got an unexpected keyword argument 'cöde'"),
    ("unexpected-before-missing", lambda c: c.add_record(code="a", bogus=1),
     f"{F}add_record() got an unexpected keyword argument 'bogus'"),
    ("multiple-values", lambda c: c.get("a", code="b"), f"{F}get() got multiple values for argument 'code'"),
    ("first-offending-keyword-multiple", lambda c: c.add_record("a", code="b", bogus=1),
     f"{F}add_record() got multiple values for argument 'code'"),
    ("first-offending-keyword-unexpected", lambda c: c.add_record("a", bogus=1, code="b"),
     f"{F}add_record() got an unexpected keyword argument 'bogus'"),
    ("multiple-values-optional", lambda c: c.save_snapshot("a", "b", "c", manifest_file_path="d"),
     f"{F}save_snapshot() got multiple values for argument 'manifest_file_path'"),
    # missing
    ("missing-one", lambda c: c.get(), f"{F}get() missing 1 required positional argument: 'code'"),
    ("missing-two", lambda c: c.save_snapshot(),
     f"{F}save_snapshot() missing 2 required positional arguments: 'full_file_path' and 'index_file_path'"),
    ("missing-three", lambda c: c.add_record(code="a"),
     f"{F}add_record() missing 3 required positional arguments: 'name', 'pinyin', and 'fields'"),
    ("missing-four", lambda c: c.add_record(payload={}),
     f"{F}add_record() missing 4 required positional arguments: 'code', 'name', 'pinyin', and 'fields'"),
    ("missing-by-keyword-gap", lambda c: c.load_snapshot(index_file_path="b"),
     f"{F}load_snapshot() missing 1 required positional argument: 'full_file_path'"),
    # wrong types, with the parameter's prefix
    ("str-got-int", lambda c: c.get(5), "argument 'code': 'int' object is not an instance of 'str'"),
    ("str-got-bytes", lambda c: c.find(b"x"), "argument 'text': 'bytes' object is not an instance of 'str'"),
    ("str-got-None", lambda c: c.get(None), "argument 'code': 'None' is not an instance of 'str'"),
    ("dict-got-None", lambda c: c.add_record("c", "n", "p", None),
     "argument 'fields': 'None' is not an instance of 'dict'"),
    ("dict-got-list", lambda c: c.filter([]), "argument 'filters': 'list' object is not an instance of 'dict'"),
    ("payload-got-list", lambda c: c.add_record("c", "n", "p", {}, []),
     "argument 'payload': 'list' object is not an instance of 'dict'"),
    ("record-got-str", lambda c: c.add_record_payload("{}"),
     "argument 'record': 'str' object is not an instance of 'dict'"),
    ("keyword-argument-converted", lambda c: c.get(code=1.5),
     "argument 'code': 'float' object is not an instance of 'str'"),
    ("second-path", lambda c: c.load_snapshot("a", 1), "argument 'index_file_path': 'int' object is not an instance of 'str'"),
    ("first-failure-only", lambda c: c.add_record("c", 1, "p", []),
     "argument 'name': 'int' object is not an instance of 'str'"),
    ("later-arguments-unseen", lambda c: c.add_record(1, None, None, None),
     "argument 'code': 'int' object is not an instance of 'str'"),
]


@pytest.mark.parametrize("call, message", [case[1:] for case in TYPE_ERRORS], ids=[case[0] for case in TYPE_ERRORS])
def test_type_error_messages(core, call, message):
    error = raised_by(lambda: call(core))
    assert type(error) is TypeError
    assert str(error) == message
    assert error.__cause__ is None
    assert error.__context__ is None
    assert_unborrowed(core)


def test_wrong_type_names_the_qualname(core):
    class Local:
        pass

    with pytest.raises(TypeError) as raised:
        core.get(Local())
    assert str(raised.value) == (
        "argument 'code': 'test_wrong_type_names_the_qualname.<locals>.Local' object is not an instance of 'str'"
    )


def test_mapping_that_is_no_dict_is_refused(core):
    from collections import OrderedDict, UserDict

    with pytest.raises(TypeError, match="^argument 'filters': 'UserDict' object is not an instance of 'dict'$"):
        core.filter(UserDict())
    # OrderedDict is a dict subclass and passes
    assert not isinstance(raised_by(lambda: core.filter(OrderedDict())), TypeError)


def test_str_and_dict_subclasses_pass_conversion(core):
    class Text(str):
        def __str__(self):
            raise AssertionError("no str() of a str argument")

    class Fields(dict):
        pass

    for call in (
        lambda: core.get(Text("a")),
        lambda: core.find(text=Text("a")),
        lambda: core.add_record(Text("c"), Text("n"), Text("p"), Fields(), Fields()),
        lambda: core.add_record_payload(Fields(code="c")),
        lambda: core.filter(Fields()),
    ):
        error = raised_by(call)
        assert error is None or isinstance(error, NotImplementedError), error
    assert_unborrowed(core)


def test_keywords_in_any_order_pass_matching(core):
    error = raised_by(lambda: core.add_record(fields={}, pinyin="p", payload=None, name="n", code="c"))
    assert error is None or isinstance(error, NotImplementedError), error


@pytest.mark.parametrize(
    "call",
    [lambda c: c.get("\ud800"), lambda c: c.add_record("c", "n\udfff", "p", {}), lambda c: c.find(text="x\ud800y")],
    ids=["get", "add-record-name", "find-keyword"],
)
def test_lone_surrogate_raises_unicode_encode_error_without_prefix(core, call):
    with pytest.raises(UnicodeEncodeError) as raised:
        call(core)
    assert not str(raised.value).startswith("argument")
    assert "surrogates not allowed" in str(raised.value)
    assert_unborrowed(core)


def test_descriptor_checks_self_before_the_frame():
    with pytest.raises(TypeError, match="descriptor 'get'"):
        MetadataCore.get(object(), "a")
    with pytest.raises(TypeError, match="descriptor 'build'"):
        MetadataCore.build("x")


@pytest.mark.skip(reason="the frame's own self check cannot be reached: method descriptors test self first")
def test_frame_self_check():
    pass


def test_build_takes_no_arguments(core):
    with pytest.raises(TypeError, match=r"build\(\) takes no arguments"):
        core.build(1)
    with pytest.raises(TypeError):
        core.build(x=1)
    assert_unborrowed(core)


# --- the borrow, provoked from Python code run inside a call ----------------------------


@needs_add_record
def test_reading_during_add_record_meets_mutable_borrow(core):
    value = OnStr(lambda: core.get("c"))
    with pytest.raises(RuntimeError) as raised:
        core.add_record("c", "n", "p", {"field": value})
    assert str(raised.value) == "Already mutably borrowed"
    assert_unborrowed(core)
    core.add_record("c2", "n", "p", {})


@needs_filter
@needs_add_record
def test_mutating_during_filter_meets_borrow(core):
    value = OnStr(lambda: core.add_record("x", "n", "p", {}))
    with pytest.raises(RuntimeError) as raised:
        core.filter({"field": value})
    assert str(raised.value) == "Already borrowed"
    assert_unborrowed(core)
    assert core.filter({"code": "x"}) == []


@needs_filter
@needs_get
@needs_add_record
def test_reading_during_filter_succeeds(core):
    core.add_record("c", "n", "p", {"field": "v"})
    seen = []
    value = OnStr(lambda: seen.extend([core.get("c"), core.filter({"field": "v"})]))
    assert core.filter({"field": value}) == ["c"]
    assert seen[0] is not None and seen[0]["code"] == "c"
    assert seen[1] == ["c"]
    assert_unborrowed(core)


@needs_add_record
def test_nested_calls_during_add_record(core):
    # The borrow is taken after matching and before conversion: a conflict hides a wrong
    # type, a wrong count does not.
    nested = {
        "wrong-type": lambda: core.get(5),
        "wrong-type-exclusive": lambda: core.add_record(1, 2, 3, 4),
        "too-many": lambda: core.get("a", "b"),
        "missing": lambda: core.get(),
        "build": core.build,
    }
    seen = {}
    value = OnStr(lambda: seen.update({name: raised_by(call) for name, call in nested.items()}))
    core.add_record("c", "n", "p", {"field": value})
    described = {name: (type(error).__name__, str(error)) for name, error in seen.items()}
    assert described == {
        "wrong-type": ("RuntimeError", "Already mutably borrowed"),
        "wrong-type-exclusive": ("RuntimeError", "Already borrowed"),
        "too-many": ("TypeError", "MetadataCore.get() takes 1 positional arguments but 2 were given"),
        "missing": ("TypeError", "MetadataCore.get() missing 1 required positional argument: 'code'"),
        "build": ("RuntimeError", "Already borrowed"),
    }
    assert_unborrowed(core)


@needs_filter
def test_nested_calls_during_filter(core):
    nested = {
        "wrong-type-exclusive": lambda: core.add_record(1, 2, 3, 4),
        "wrong-type-shared": lambda: core.get(5),
        "unexpected-keyword": lambda: core.add_record(bogus=1),
    }
    seen = {}
    value = OnStr(lambda: seen.update({name: raised_by(call) for name, call in nested.items()}))
    assert core.filter({"field": value}) == []
    described = {name: (type(error).__name__, str(error)) for name, error in seen.items()}
    assert described == {
        "wrong-type-exclusive": ("RuntimeError", "Already borrowed"),
        "wrong-type-shared": ("TypeError", "argument 'code': 'int' object is not an instance of 'str'"),
        "unexpected-keyword": ("TypeError", "MetadataCore.add_record() got an unexpected keyword argument 'bogus'"),
    }
    assert_unborrowed(core)


@needs_filter
@needs_add_record
def test_other_objects_are_not_borrowed(core):
    # One flag per object: a call held on one object leaves another free.
    other = MetadataCore()
    seen = []
    value = OnStr(lambda: seen.append(raised_by(lambda: other.add_record("x", "n", "p", {}))))
    core.filter({"field": value})
    assert seen and not isinstance(seen[0], RuntimeError)
