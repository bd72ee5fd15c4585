"""filter and find hand out one str object per record, made once (or the caller's own),
held by the object and released with it; nested and concurrent readers see it whole."""

import gc
import sys
import threading

import pytest

from tovra_runtime import MetadataCore


def fresh(text):
    """A str equal to text that is no other object (not interned, not cached)."""
    return "".join(list(text))


class Sub(str):
    pass


def test_results_reuse_the_callers_exact_str_and_make_one_for_others():
    codes = [fresh("A.1"), fresh("B.2"), Sub("C.3"), fresh("D.4")]
    core = MetadataCore()
    core.add_record(codes[0], "甲", "jia", {"m": "x"})
    core.add_record_payload({"code": codes[1], "name": "乙", "market": "x"})
    core.add_record(codes[2], "丙", "", {"m": "x"})
    core.add_record_payload({"code": codes[3], "name": "丁", "market": "y"})
    core.build()
    first, again = core.filter({}), core.filter({"m": "x"}) + core.filter({"market": ["x", "y"]})
    assert first == ["A.1", "B.2", "C.3", "D.4"]
    assert [type(c) for c in first] == [str] * 4
    assert first[0] is codes[0] and first[1] is codes[1] and first[3] is codes[3]
    assert first[2] is not codes[2]
    by_text = {c: c for c in first}
    assert all(c is by_text[c] for c in again)
    assert all(c is by_text[c] for c in core.find("甲乙丙丁 jia"))
    assert core.filter({"code": "C"})[0] is first[2]


def test_a_code_replaced_during_the_conversion_is_not_taken():
    record = {}

    class Replaces:
        def __str__(self):
            record["code"] = "B"  # same size: the walk goes on
            return "r"

    record.update({"code": fresh("A"), "x": Replaces()})
    core = MetadataCore()
    core.add_record_payload(record)
    assert core.filter({}) == ["A"] and core.get("A")["x"] == "r"


def test_strs_are_held_once_and_released_with_the_object():
    code, sub = fresh("K.9"), Sub("S.1")
    before = sys.getrefcount(code)
    core = MetadataCore()
    core.add_record(code, "n", "", {})
    core.add_record(code, "n2", "", {})
    core.add_record(sub, "n3", "", {})
    assert sys.getrefcount(code) == before + 2  # one entry per doc id
    for _ in range(3):
        core.filter({})
        core.build()
        core.find("K.9 n2")
    assert sys.getrefcount(code) == before + 2
    made = core.filter({"code": "S"})[0]
    made_refs = sys.getrefcount(made)
    del core
    gc.collect()
    assert sys.getrefcount(code) == before
    assert sys.getrefcount(made) == made_refs - 1


def catalogue(count=300):
    core = MetadataCore()
    for i in range(count):
        # Subclass codes: their strs are made by the readers themselves, at first need.
        code = Sub(f"C{i:03d}") if i % 2 else f"C{i:03d}"
        core.add_record(code, f"N{i:03d}", "", {"m": "odd" if i % 2 else "even"})
    core.build()
    return core


def expected(count=300):
    return {
        "all": [f"C{i:03d}" for i in range(count)],
        "odd": [f"C{i:03d}" for i in range(1, count, 2)],
        "find": ["C001", "C002", "C299"],
    }


def test_readers_nested_in_a_collection_during_the_result_list():
    # On CPython 3.10 and 3.11 allocating the result list may run a collection, and so
    # __del__ code, in the middle of filter; later versions collect between bytecodes.
    core, want = catalogue(), expected()
    seen, state, everything = [], {"inside": False}, {}

    class Cycle:
        def __init__(self):
            self.me = self

        def __del__(self):
            seen.append((state["inside"], core.filter({}), core.filter({"m": "odd"}), core.find("N001 C002 N299")))

    threshold = gc.get_threshold()
    gc.collect()
    gc.set_threshold(1)
    try:
        for _ in range(20):
            Cycle()
            state["inside"] = True
            got = core.filter(everything)
            state["inside"] = False
            assert got == want["all"]
    finally:
        gc.set_threshold(*threshold)
    gc.collect()
    assert seen
    if sys.version_info < (3, 12):
        assert any(inside for inside, *_ in seen)
    for _, all_codes, odd, found in seen:
        assert (all_codes, odd, found) == (want["all"], want["odd"], want["find"])


def test_readers_nested_in_a_conversion_and_in_other_threads():
    core, want = catalogue(), expected()
    errors = []

    class Reads:
        """A filter value whose str() reads the same object and lets other threads run."""

        def __str__(self):
            if core.filter({}) != want["all"] or core.find("N001 C002 N299") != want["find"]:
                errors.append("nested")
            threading.Event().wait(0.0001)
            return "odd"

    def reader():
        for _ in range(30):
            if core.filter({"m": Reads()}) != want["odd"] or core.filter({"m": [Reads(), "even"]}) != want["all"]:
                errors.append("outer")

    threads = [threading.Thread(target=reader) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        core.filter({"m": type("Adds", (), {"__str__": lambda self: core.add_record("x", "", "", {}) or ""})()})
    assert core.filter({}) == want["all"]
