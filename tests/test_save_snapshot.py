"""save_snapshot: the two snapshot files and the manifest, read back with zstandard, json
and hashlib as oracles; what failures leave on disk."""

import hashlib
import json
import os
import stat
import time

import pytest
import zstandard
from hypothesis import given, settings, strategies as st

from snapshot_files import read_snapshot
from tovra_runtime import MetadataCore


def compact(value):
    """The compact JSON text the engine writes, as Python's json writes it (the same for
    every value without floats)."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def byte_order(codes):
    return sorted(codes, key=lambda code: code.encode())


def saved(core, tmp_path, manifest=True):
    """(full payload text, index payload text, manifest text or None) of one save."""
    full, index, man = tmp_path / "full.snap", tmp_path / "index.snap", tmp_path / "manifest.json"
    core.save_snapshot(str(full), str(index), str(man) if manifest else None)
    texts = [read_snapshot(full).payload.decode(), read_snapshot(index).payload.decode()]
    return (*texts, man.read_text(encoding="utf-8") if manifest else None)


def engine(*records):
    core = MetadataCore()
    for record in records:
        if isinstance(record, dict):
            core.add_record_payload(record)
        else:
            core.add_record(*record)
    return core


def minimal(code, name, pinyin):
    return {"asset_type": "", "attributes": {}, "categories": {}, "code": code, "market": "", "name": name,
            "pinyin": pinyin, "region": ""}


# ---------------------------------------------------------------------------------------
# The envelope as written.

@pytest.mark.parametrize("which, magic", [("full.snap", b"METADATA"), ("index.snap", b"KRETIDX1")])
def test_header_fields_and_one_plain_frame(tmp_path, which, magic):
    core = engine(("A1", "甲", "jia", {"f": "x"}, {"v": 1}), ("B2", "乙", "yi", {}))
    core.save_snapshot(str(tmp_path / "full.snap"), str(tmp_path / "index.snap"))
    snap = read_snapshot(tmp_path / which)
    assert snap.magic == magic
    assert snap.version == 202603
    assert snap.flags == 1
    assert snap.raw_len == len(snap.payload)
    assert snap.reserved == bytes(96)
    params = zstandard.get_frame_parameters(snap.frame)
    assert not params.has_checksum
    assert params.content_size == zstandard.CONTENTSIZE_UNKNOWN  # streamed, not announced
    assert params.dict_id == 0
    # Level 3 with default parameters: the same frame as zstandard's own streaming writer.
    compressor = zstandard.ZstdCompressor(level=3, write_content_size=False).compressobj()
    assert compressor.compress(snap.payload) + compressor.flush() == snap.frame


# ---------------------------------------------------------------------------------------
# Payload texts byte for byte.

ESCAPED_CODE = 'q"\\/\x01\x1f\x7f\b\t\n\f\r'
CASES = [
    ("empty engine", [], "{}", "[]"),
    ("record without payload or fields", [("A", "名", "ming|m", {})],
     compact({"A": minimal("A", "名", "ming|m")}),
     '[{"code":"A","name":"名","pinyin":"ming|m","fields":{}}]'),
    ("repeated code: one payload, the newest; every record indexed",
     [("A", "first", "p1", {"f": ["x", "y", "x"]}, {"v": 1}), ("A", "second", "p2", {"g": "z"}, {"v": 2})],
     '{"A":{"v":2}}',
     '[{"code":"A","name":"first","pinyin":"p1","fields":{"f":"x|y"}},'
     '{"code":"A","name":"second","pinyin":"p2","fields":{"g":"z"}}]'),
    ("codes in byte order, a prefix first",
     [(c, "", "", {}, {"c": c}) for c in ["中", "b", "ab", "a", "Z", "é"]],
     "{" + ",".join(f'"{c}":{{"c":"{c}"}}' for c in ["Z", "a", "ab", "b", "é", "中"]) + "}",
     None),
    ("escapes and raw UTF-8",
     [(ESCAPED_CODE, "名\n称", '"p"', {'k"\\': "v\x00"}, {"t": "中文\u2028"})],
     '{"q\\"\\\\/\\u0001\\u001f\x7f\\b\\t\\n\\f\\r":{"t":"中文\u2028"}}',
     '[{"code":"q\\"\\\\/\\u0001\\u001f\x7f\\b\\t\\n\\f\\r","name":"名\\n称","pinyin":"\\"p\\"",'
     '"fields":{"k\\"\\\\":"v\\u0000"}}]'),
    ("numbers as the JSON writer writes them",
     [("N", "", "", {}, {"f": 1.0, "i": 1, "e": 1e16, "n": -2**63, "u": 2**63 - 1, "s": 1e-6, "m": -0.0, "h": 0.5})],
     '{"N":{"e":1e+16,"f":1.0,"h":0.5,"i":1,"m":-0.0,"n":-9223372036854775808,"s":1e-6,"u":9223372036854775807}}',
     '[{"code":"N","name":"","pinyin":"","fields":{}}]'),
    ("whole payloads keep every member; fields from flattening",
     [{"code": "P", "name": "n", "market": "SH", "other": [None, True, {"z": 1, "a": []}],
       "categories": {"industry": {"level1": "A"}}}],
     '{"P":{"categories":{"industry":{"level1":"A"}},"code":"P","market":"SH","name":"n",'
     '"other":[null,true,{"a":[],"z":1}]}}',
     None),
]


@pytest.mark.parametrize("records, full, index", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_payload_texts(tmp_path, records, full, index):
    full_text, index_text, _ = saved(engine(*records), tmp_path, manifest=False)
    assert full_text == full
    if index is not None:
        assert index_text == index
    # Every save's index is the compact text of what it holds, records in doc-id order.
    docs = json.loads(index_text)
    assert compact(docs) == index_text
    assert [list(doc) for doc in docs] == [["code", "name", "pinyin", "fields"]] * len(records)


def test_index_fields_are_the_joined_fields(tmp_path):
    record = {"code": "A1", "market": "SH", "categories": {"market": "SZ", "industry": {"level1": "A", "level2": "B"}},
              "attributes": {"tags": ["a", " a ", "", "b"], "pe": 12.5, "st": False, "shares": 100, "note": None}}
    core = engine(record, ("A2", "n", "p", {"x": ["1", 1, True], "y": "a|b", "z": None}))
    _, index_text, _ = saved(core, tmp_path, manifest=False)
    # The member order inside "fields" is the engine's own: compare as dicts.
    assert [doc["fields"] for doc in json.loads(index_text)] == [
        {"market": "SH|SZ", "industry.level1": "A", "industry.level2": "B", "tags": "a|b", "pe": "12.5",
         "st": "False", "shares": "100"},
        {"x": "1|True", "y": "a|b"},
    ]


record_text = st.text(st.characters(exclude_categories=["Cs"]), max_size=6)
json_leaf = st.none() | st.booleans() | st.integers(-2**63, 2**63 - 1) | record_text
json_payload = st.dictionaries(record_text, st.recursive(
    json_leaf, lambda inner: st.lists(inner, max_size=3) | st.dictionaries(record_text, inner, max_size=3),
    max_leaves=8), max_size=4)


@settings(max_examples=80, deadline=None)
@given(st.lists(st.tuples(record_text, record_text, record_text,
                          st.dictionaries(record_text, record_text | st.lists(record_text, max_size=3), max_size=3),
                          json_payload), max_size=8))
def test_payloads_match_json_of_what_get_returns(tmp_path_factory, records):
    core = engine(*records)
    full_text, index_text, _ = saved(core, tmp_path_factory.mktemp("save"), manifest=False)
    codes = byte_order({r[0] for r in records})
    assert full_text == "{" + ",".join(f"{compact(c)}:{compact(core.get(c))}" for c in codes) + "}"
    assert json.loads(full_text) == {c: core.get(c) for c in codes}
    docs = json.loads(index_text)
    assert compact(docs) == index_text
    assert [(d["code"], d["name"], d["pinyin"]) for d in docs] == [r[:3] for r in records]


# ---------------------------------------------------------------------------------------
# The manifest.

def sha256_of_codes(codes):
    return hashlib.sha256("|".join(byte_order(codes)).encode()).hexdigest()


def test_manifest_text(tmp_path):
    core = engine(("b", "", "", {}), ("a", "", "", {}), ("b", "", "", {}))
    full, index, man = tmp_path / "全.snap", tmp_path / "index.snap", tmp_path / "manifest.json"
    before = int(time.time())
    core.save_snapshot(str(full), index_file_path=str(index), manifest_file_path=str(man))
    after = int(time.time())
    text = man.read_bytes().decode()
    lines = text.split("\n")
    assert len(lines) == 9 and lines[0] == "{" and lines[-1] == "}"  # no final line feed
    manifest = json.loads(text)
    assert list(manifest) == ["created_at", "full_codes_sha256", "full_file", "index_codes_sha256", "index_file",
                              "record_count", "version"]
    assert before <= int(manifest["created_at"]) <= after and manifest["created_at"].isdigit()
    fingerprint = hashlib.sha256(b"a|b|b").hexdigest()
    assert manifest == {"created_at": manifest["created_at"], "full_codes_sha256": fingerprint,
                        "full_file": str(full), "index_codes_sha256": fingerprint, "index_file": str(index),
                        "record_count": 3, "version": 202603}
    assert text == json.dumps(manifest, indent=2, ensure_ascii=False)


@pytest.mark.parametrize("codes", [[], ["only"], ["b", "a", "b"], ["中", "a|b", "", "z" * 40000, "y" * 16383],
                                   [f"{i:05d}" for i in range(5000, 0, -1)]],
                         ids=["none", "one", "b,a,b", "odd codes, one longer than any buffer", "many"])
def test_fingerprint_is_sha256_of_the_sorted_joined_codes(tmp_path, codes):
    _, _, text = saved(engine(*[(c, "", "", {}) for c in codes]), tmp_path)
    manifest = json.loads(text)
    assert manifest["full_codes_sha256"] == manifest["index_codes_sha256"] == sha256_of_codes(codes)
    assert manifest["record_count"] == len(codes)


def test_saving_twice_gives_the_same_bytes_but_for_created_at(tmp_path):
    core = engine(*[(f"C{i % 7}", f"n{i}", "p", {"f": str(i), "g": ["a", "b"]}, {"i": i}) for i in range(50)])
    first, second = tmp_path / "1", tmp_path / "2"
    for folder in (first, second):
        folder.mkdir()
        core.save_snapshot(str(folder / "full"), str(folder / "index"), str(folder / "manifest"))
        time.sleep(0.01)
    for name in ("full", "index"):
        assert (first / name).read_bytes() == (second / name).read_bytes()

    def without_time(folder):
        manifest = json.loads((folder / "manifest").read_text())
        manifest.pop("created_at")
        return {k: v.replace(str(folder), "") if isinstance(v, str) else v for k, v in manifest.items()}
    assert without_time(first) == without_time(second)


@pytest.mark.parametrize("kwargs", [{}, {"manifest_file_path": None}], ids=["omitted", "None"])
def test_no_manifest_without_a_path(tmp_path, kwargs):
    engine(("A", "", "", {})).save_snapshot(str(tmp_path / "full"), str(tmp_path / "index"), **kwargs)
    assert sorted(os.listdir(tmp_path)) == ["full", "index"]


def test_the_same_path_twice_ends_as_the_index_file(tmp_path):
    engine(("A", "", "", {})).save_snapshot(str(tmp_path / "both"), str(tmp_path / "both"))
    assert read_snapshot(tmp_path / "both").magic == b"KRETIDX1"
    assert os.listdir(tmp_path) == ["both"]


def test_records_added_after_build_are_saved_and_the_state_is_unchanged(tmp_path):
    core = engine(("A", "甲", "", {}))
    core.build()
    core.add_record("B", "乙", "", {"f": "x"})
    full_text, index_text, _ = saved(core, tmp_path)
    assert list(json.loads(full_text)) == ["A", "B"] and len(json.loads(index_text)) == 2
    assert core.find("甲乙") == ["A"] and core.filter({"f": "x"}) == ["B"]


# ---------------------------------------------------------------------------------------
# Arguments and failures: what is left on disk.

@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "MetadataCore.save_snapshot() missing 2 required positional arguments: 'full_file_path' and "
             "'index_file_path'"),
    (("f",), {}, "MetadataCore.save_snapshot() missing 1 required positional argument: 'index_file_path'"),
    (("f", "i", "m", "x"), {}, "MetadataCore.save_snapshot() takes from 2 to 3 positional arguments but 4 were given"),
    (("f", "i"), {"manifest": "m"}, "MetadataCore.save_snapshot() got an unexpected keyword argument 'manifest'"),
    (("f", "i"), {"full_file_path": "f"}, "MetadataCore.save_snapshot() got multiple values for argument "
                                          "'full_file_path'"),
    ((1, "i"), {}, "argument 'full_file_path': 'int' object is not an instance of 'str'"),
    ((None, "i"), {}, "argument 'full_file_path': 'None' is not an instance of 'str'"),
    (("f", b"i"), {}, "argument 'index_file_path': 'bytes' object is not an instance of 'str'"),
    (("f", "i", 3), {}, "argument 'manifest_file_path': 'int' object is not an instance of 'str'"),
    (("f", "i"), {"manifest_file_path": os.curdir.encode()},
     "argument 'manifest_file_path': 'bytes' object is not an instance of 'str'"),
], ids=["none", "one", "four", "unknown keyword", "twice", "int", "None", "bytes", "int manifest", "bytes manifest"])
def test_argument_errors_write_nothing(tmp_path, monkeypatch, args, kwargs, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(TypeError) as error:
        engine(("A", "", "", {})).save_snapshot(*args, **kwargs)
    assert str(error.value) == message
    assert os.listdir(tmp_path) == []


def test_a_path_without_utf8_form_raises_the_interpreters_error(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(UnicodeEncodeError):
        engine().save_snapshot("full", "index", "\udc80")
    assert os.listdir(tmp_path) == []


OLD = {"full": b"old full", "index": b"old index", "manifest": b"old manifest"}
ENOENT, EISDIR, NUL = ("No such file or directory (os error 2)", "Is a directory (os error 21)",
                       "file name contained an unexpected NUL byte")


def bad_path(tmp_path, how):
    return {"missing directory": str(tmp_path / "missing" / "x"), "directory": str(tmp_path / "folder"),
            "NUL byte": str(tmp_path / "x\0y")}[how]


@pytest.mark.parametrize("failing", ["full", "index", "manifest"])
@pytest.mark.parametrize("how, message", [("missing directory", ENOENT), ("directory", EISDIR), ("NUL byte", NUL)])
def test_failed_write_leaves_earlier_files_new_and_the_rest_as_they_were(tmp_path, failing, how, message):
    (tmp_path / "folder").mkdir()
    for name, content in OLD.items():
        (tmp_path / name).write_bytes(content)
    paths = {name: str(tmp_path / name) for name in OLD}
    paths[failing] = bad_path(tmp_path, how)
    core = engine(("A", "", "", {}))
    with pytest.raises(ValueError) as error:
        core.save_snapshot(paths["full"], paths["index"], paths["manifest"])
    assert str(error.value) == message and type(error.value) is ValueError
    order = ["full", "index", "manifest"]
    for name in order:
        content = (tmp_path / name).read_bytes()
        if order.index(name) < order.index(failing):
            assert content != OLD[name], f"{name} should be new"
        else:
            assert content == OLD[name], f"{name} should be untouched"
    assert sorted(os.listdir(tmp_path)) == ["folder", "full", "index", "manifest"]  # no temporary file
    assert os.listdir(tmp_path / "folder") == []


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_a_device_is_written_in_place_and_its_write_error_raised(tmp_path):
    # /dev/full accepts the open and refuses every write; a device is never replaced.
    os.symlink("/dev/full", tmp_path / "index")
    (tmp_path / "full").write_bytes(b"old")
    with pytest.raises(ValueError, match=r"^No space left on device \(os error 28\)$"):
        engine(("A", "", "", {})).save_snapshot(str(tmp_path / "full"), str(tmp_path / "index"))
    assert read_snapshot(tmp_path / "full").magic == b"METADATA"
    assert stat.S_ISCHR(os.stat("/dev/full").st_mode)
    assert sorted(os.listdir(tmp_path)) == ["full", "index"]


@pytest.mark.parametrize("umask", [0o022, 0o077, 0o002])
def test_new_files_get_0666_less_the_umask(tmp_path, umask):
    old = os.umask(umask)
    try:
        engine().save_snapshot(str(tmp_path / "full"), str(tmp_path / "index"), str(tmp_path / "manifest"))
    finally:
        os.umask(old)
    for name in ("full", "index", "manifest"):
        assert stat.S_IMODE(os.stat(tmp_path / name).st_mode) == 0o666 & ~umask


@pytest.mark.parametrize("mode", [0o600, 0o640, 0o604, 0o777])
def test_existing_targets_keep_their_permission_bits(tmp_path, mode):
    for name in ("full", "index", "manifest"):
        (tmp_path / name).write_bytes(b"old")
        os.chmod(tmp_path / name, mode)
    engine(("A", "", "", {})).save_snapshot(str(tmp_path / "full"), str(tmp_path / "index"),
                                            str(tmp_path / "manifest"))
    for name in ("full", "index", "manifest"):
        assert stat.S_IMODE(os.stat(tmp_path / name).st_mode) == mode
        assert (tmp_path / name).read_bytes() != b"old"


def test_a_symbolic_link_keeps_pointing_at_the_new_file(tmp_path):
    (tmp_path / "real").mkdir()
    (tmp_path / "real" / "full").write_bytes(b"old")
    os.symlink("real/full", tmp_path / "full")  # relative, like most links
    os.symlink(tmp_path / "real" / "index", tmp_path / "index")  # dangling: made on save
    engine(("A", "", "", {})).save_snapshot(str(tmp_path / "full"), str(tmp_path / "index"))
    assert os.readlink(tmp_path / "full") == "real/full"
    assert read_snapshot(tmp_path / "real" / "full").magic == b"METADATA"
    assert read_snapshot(tmp_path / "real" / "index").magic == b"KRETIDX1"
    assert sorted(os.listdir(tmp_path / "real")) == ["full", "index"]
