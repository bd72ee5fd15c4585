"""A save killed at any moment: a child process saving a large engine is killed with SIGKILL
at moments spread over its save_snapshot call. Afterwards each target holds its previous
content byte for byte or the complete new file, never a torn one, and the files turn new
in the order they are written."""

import json
import os
import re
import signal
import time

import pytest

from snapshot_files import read_snapshot
from tovra_runtime import MetadataCore

NAMES = ["full", "index", "manifest"]
RECORDS = 12_000 if os.environ.get("TOVRA_SANITIZED") else 60_000
TEMPORARY = re.compile(r"^(full|index|manifest)\.tmp-[0-9A-Za-z]{6}$")


def large_engine(count):
    core = MetadataCore()
    for i in range(count):
        core.add_record_payload({
            "code": f"{i:07d}.SZ", "name": f"名称{i}", "pinyin": f"mc{i}|mingcheng{i}", "market": "SZ",
            "categories": {"industry": {"level1": f"L{i % 13}", "level2": f"L{i % 13}.{i % 7}"}},
            "attributes": {"tags": [f"t{i % 5}", f"t{i % 11}"], "pe": i / 7, "note": "x" * (i % 400)},
        })
    return core


def kill_during_save(core, paths, delay):
    """Forks a child that saves core to paths and kills it after delay seconds (never, for
    None); whether it had finished first."""
    child = os.fork()
    if child == 0:
        try:
            core.save_snapshot(paths["full"], paths["index"], paths["manifest"])
            os._exit(0)
        except BaseException:
            os._exit(1)
    if delay is not None:
        time.sleep(delay)
        os.kill(child, signal.SIGKILL)
    _, status = os.waitpid(child, 0)
    if os.WIFEXITED(status):
        assert os.WEXITSTATUS(status) == 0, "the save failed"
        return True
    assert os.WTERMSIG(status) == signal.SIGKILL
    return False


def without_time(manifest_text):
    manifest = json.loads(manifest_text)
    assert manifest.pop("created_at").isdigit()
    return manifest


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_killed_save_leaves_old_or_whole_new_files(tmp_path):
    core = large_engine(RECORDS)
    # The new content, from a save that nobody kills, and how long such a save takes.
    reference = {name: str(tmp_path / f"reference.{name}") for name in NAMES}
    start = time.perf_counter()
    core.save_snapshot(reference["full"], reference["index"], reference["manifest"])
    duration = time.perf_counter() - start
    new_payload = {name: read_snapshot(reference[name]).payload for name in ("full", "index")}
    new_manifest = without_time(open(reference["manifest"]).read())
    target_dir = tmp_path / "targets"
    target_dir.mkdir()
    paths = {name: str(target_dir / name) for name in NAMES}
    new_manifest.update(full_file=paths["full"], index_file=paths["index"])
    # The previous content: another engine's snapshot, and a manifest of any bytes.
    old_dir = tmp_path / "old"
    old_dir.mkdir()
    previous = large_engine(3)
    previous.save_snapshot(str(old_dir / "full"), str(old_dir / "index"))
    old = {"full": (old_dir / "full").read_bytes(), "index": (old_dir / "index").read_bytes(),
           "manifest": b'{"previous": true}'}
    # Kills spread over the time a save takes; where each lands depends on the machine's
    # load, and every outcome is checked the same way. The last save runs to its end.
    for fraction in [0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, None]:
        for name in NAMES:
            with open(paths[name], "wb") as f:
                f.write(old[name])
        finished = kill_during_save(core, paths, None if fraction is None else fraction * duration)

        state = {}
        for name in NAMES:
            with open(paths[name], "rb") as f:
                content = f.read()
            if content == old[name]:
                state[name] = "old"
                continue
            # Anything else must be the whole new file.
            if name == "manifest":
                assert without_time(content) == new_manifest
            else:
                assert read_snapshot(paths[name]).payload == new_payload[name], f"{name} torn at {fraction}"
            state[name] = "new"
        # Written one after the other: a later file is never newer than an earlier one.
        ranks = [state[name] == "new" for name in NAMES]
        assert ranks == sorted(ranks, reverse=True), state
        if finished:
            assert ranks == [True] * 3
        else:
            assert fraction is not None
        # Only temporary files of the kill may be left beside the targets.
        for entry in os.listdir(target_dir):
            if entry not in NAMES:
                assert TEMPORARY.match(entry), entry
                os.unlink(target_dir / entry)
