"""Calls of MetadataCore as a typed program makes them, checked by mypy against the stubs
the wheel installs (test_stubs.py); never run. Each `type: ignore[code]` marks a call the
stubs must reject: under --strict an ignore that silences nothing is itself an error."""

from typing import Any

from typing_extensions import assert_type

from tovra_runtime import MetadataCore


def feed_and_query(core: MetadataCore, counts: dict[str, int]) -> None:
    assert_type(core.add_record("600000.SH", "浦发银行", "pfyh|pufayinhang", {"market": "SH", "tags": ["a", 1]}), None)
    core.add_record(code="600001.SH", name="n", pinyin="p", fields=counts, payload={"pe": 5.5})
    core.add_record("600002.SH", "n", "p", {}, None)
    assert_type(core.add_record_payload({"code": "000001.SZ", "categories": {"industry": "银行"}}), None)
    core.add_record_payload(record={})
    assert_type(core.build(), None)

    assert_type(core.filter({"market": ["SH", "SZ"], "region__not": "HK"}), list[str])
    assert_type(core.filter(filters={}), list[str])
    assert_type(core.find("浦发银行"), list[str])
    assert_type(core.find(text=""), list[str])
    assert_type(core.get("600000.SH"), Any | None)
    assert_type(core.get(code="600000.SH"), Any | None)
    assert_type(core.get_many(["600000.SH", "000001.SZ"]), list[Any])
    assert_type(core.get_many(codes=("600000.SH",)), list[Any])

    assert_type(core.save_snapshot("full.snap", "index.snap"), None)
    core.save_snapshot(full_file_path="full.snap", index_file_path="index.snap", manifest_file_path="manifest.json")
    core.save_snapshot("full.snap", "index.snap", None)
    assert_type(core.load_snapshot(full_file_path="full.snap", index_file_path="index.snap"), None)


def rejected(core: MetadataCore) -> None:
    MetadataCore(1)  # type: ignore[call-arg]
    core.add_record("c", "n", "p")  # type: ignore[call-arg]
    core.add_record("c", "n", "p", {}, payload=[])  # type: ignore[arg-type]
    core.add_record_payload(["c"])  # type: ignore[arg-type]
    core.build(True)  # type: ignore[call-arg]
    core.filter(["market"])  # type: ignore[arg-type]
    core.filter({1: "SH"})  # type: ignore[dict-item]
    core.find(b"bytes")  # type: ignore[arg-type]
    core.get_many([1, 2])  # type: ignore[list-item]
    core.save_snapshot("full.snap")  # type: ignore[call-arg]
    core.load_snapshot("full.snap", "index.snap", "manifest.json")  # type: ignore[call-arg]
    count: int = core.find("x")  # type: ignore[assignment]
    del count


class Derived(MetadataCore):  # type: ignore[misc]
    pass
