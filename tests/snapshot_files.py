"""Snapshot files read back with the zstandard package alone: the test suite's oracle for
what save_snapshot writes."""

import struct
from dataclasses import dataclass

import zstandard

HEADER = struct.Struct("<8sIQIQ96s")  # magic, version, payload_len, flags, raw_len, reserved
assert HEADER.size == 128


@dataclass
class SnapshotFile:
    magic: bytes
    version: int
    payload_len: int
    flags: int
    raw_len: int
    reserved: bytes
    frame: bytes  # the stored payload bytes
    payload: bytes  # decompressed


def read_snapshot(path):
    """The header fields and the payload of the file at path. Fails unless the file is one
    whole zstd frame behind the header, with nothing after it."""
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) >= HEADER.size, f"{path}: {len(data)} bytes"
    magic, version, payload_len, flags, raw_len, reserved = HEADER.unpack_from(data)
    frame = data[HEADER.size:]
    assert payload_len == len(frame), (payload_len, len(frame))
    decompressor = zstandard.ZstdDecompressor().decompressobj()
    payload = decompressor.decompress(frame)
    assert decompressor.eof, "the frame is not complete"
    assert decompressor.unused_data == b"", "bytes after the frame"
    return SnapshotFile(magic, version, payload_len, flags, raw_len, reserved, frame, payload)
