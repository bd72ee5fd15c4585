"""filter and find hand out one str object per record, made at its first result, held by
the object and released with it; nested and concurrent readers see it whole."""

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


def test_each_record_has_one_str_made_at_its_first_result():
    codes = [fresh("A.1"), fresh("B.2"), Sub("C.3"), fresh("A.1")]
    core = MetadataCore()
    core.add_record(codes[0], "甲", "jia", {"m": "x"})
    core.add_record_payload({"code": codes[1], "name": "乙", "market": "x"})
    core.add_record(codes[2], "丙", "", {"m": "x"})
    core.add_record_payload({"code": codes[3], "name": "丁", "market": "y"})
    core.build()
    some = core.filter({"m": "x"})
    first = core.filter({})
    assert first == ["A.1", "B.2", "C.3", "A.1"]
    assert [type(c) for c in first] == [str] * 4
    assert not any(c is given for c, given in zip(first, codes))  # the record's own, not the caller's
    assert first[0] is not first[3]  # one per doc id, also for a repeated code
    assert some[0] is first[0] and some[1] is first[2]
    for again in (core.filter({}), core.filter({"market": ["x", "y"]}), core.filter({"code": "C"})):
        assert all(any(c is mine for mine in first) for c in again)
    found = core.find("甲乙丙丁 jia C.3 B.2")
    assert found == ["A.1", "B.2", "C.3"]
    assert all(any(c is mine for mine in first) for c in found)


def test_strs_are_held_once_and_released_with_the_object():
    core = MetadataCore()
    for i in range(3):
        core.add_record(f"K.{i}", "n", "", {})
    core.build()
    held = core.filter({})
    counts = [sys.getrefcount(c) for c in held]
    for _ in range(3):
        core.filter({})
        core.filter({"code": "K"})
        core.find("K.0 K.2 n")
    assert [sys.getrefcount(c) for c in held] == counts
    del core
    gc.collect()
    assert [sys.getrefcount(c) for c in held] == [n - 1 for n in counts]


def catalogue(count=300):
    core = MetadataCore()
    for i in range(count):
        core.add_record(f"C{i:03d}", f"N{i:03d}", "", {"m": "odd" if i % 2 else "even"})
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
